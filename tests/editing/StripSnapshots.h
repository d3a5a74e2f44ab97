#pragma once

// The strip's snapshots of the view, answered by hand: each waits until the test answers it
// with a picture of one colour, standing for what the page showed at that moment. For the
// sheets that pose the page for a still.

#include "controller/ProjectController.h"
#include "model/VideoScene.h"
#include "preview/PreviewCapture.h"
#include "preview/ThumbnailGenerator.h"

#include <QImage>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kinora::testing {

class StripSnapshots
{
public:
    explicit StripSnapshots(ProjectController &controller)
    {
        controller.previewCapture().setSnapshotter(
            [waiting = m_waiting](std::function<void(QImage)> done) { waiting->push_back(std::move(done)); });
    }

    static QImage picture(Qt::GlobalColor colour)
    {
        QImage image(64, 36, QImage::Format_ARGB32_Premultiplied);
        image.fill(colour);
        return image;
    }

    std::size_t waiting() const { return m_waiting->size(); }

    // Answers every snapshot waiting now.
    void answer(Qt::GlobalColor colour) const
    {
        for (auto &done : std::exchange(*m_waiting, {}))
            done(picture(colour));
    }

    // Empties the strips of `scene`, its composition warmed up for the view: the slot of `time`.
    static int freshSlot(ProjectController &controller, const ScenePtr &scene, double time)
    {
        preview::ThumbnailGenerator &thumbs = controller.thumbnailGenerator();
        thumbs.resetFilmstrips({scene});
        thumbs.noteWarmedUp(*scene->compositionID());
        return *preview::ThumbnailGenerator::slotFor(time);
    }

private:
    std::shared_ptr<std::vector<std::function<void(QImage)>>> m_waiting =
        std::make_shared<std::vector<std::function<void(QImage)>>>();
};

} // namespace kinora::testing
