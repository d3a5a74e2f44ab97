#pragma once

#include "library/OrganizerBucket.h"

#include <QObject>

#include <optional>

namespace kinora::app {

// What the document window hands its parts: the bucket the floating organizer card shows
// (none while it is closed), opened on Music by the scene strip and on Images by the
// timeline, and where the selected scene's tile sits so the timeline panel can point at it.
// Changes of the bucket carry the spring response the card animates with.
class OrganizerCardState : public QObject
{
    Q_OBJECT
public:
    static constexpr double kOpenResponse = 0.3;  // seconds
    static constexpr double kCloseResponse = 0.25;

    using QObject::QObject;

    const std::optional<library::OrganizerBucket> &bucket() const { return m_bucket; }
    // The organizer sidebar writes the bucket directly.
    void setBucket(std::optional<library::OrganizerBucket> bucket, double springResponse = kOpenResponse);

    // The scene strip's music shortcut, the timeline's images shortcut, the card's close.
    void openMusicBucket() { setBucket(library::OrganizerBucket::music, kOpenResponse); }
    void openImagesBucket() { setBucket(library::OrganizerBucket::images, kOpenResponse); }
    void closeCard() { setBucket(std::nullopt, kCloseResponse); }

    // The selected scene tile's horizontal centre in the timeline panel, as the strip reports
    // it; none when the strip shows no selected tile. Stored unchanged, without animation.
    const std::optional<double> &selectedSceneMidX() const { return m_selectedSceneMidX; }
    void sceneTileMoved(std::optional<double> midX);

signals:
    void bucketChanged(double springResponse);
    void selectedSceneMidXChanged();

private:
    std::optional<library::OrganizerBucket> m_bucket;
    std::optional<double> m_selectedSceneMidX;
};

} // namespace kinora::app
