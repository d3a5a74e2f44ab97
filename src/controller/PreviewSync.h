#pragma once

#include "controller/PageSeekPacer.h"
#include "model/Project.h"
#include "model/SceneElement.h"
#include "preview/SchemeReply.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

namespace kinora {

class ProjectController;

// Keeps the preview page in step with the model, for one window's controller:
//   - refresh(): the rebuild after structural edits (scenes added, removed, moved or
//     retimed, elements inserted or removed, undo of these): the engine changes only the
//     compositions that differ while its page is healthy, else loads it whole. One rebuild runs at a time; a
//     refresh asked for while one runs is run once after it, with the model as it is then,
//     resetting the filmstrips of every scene asked for meanwhile. During an export it only
//     records that a rebuild is owed (needsPostExportRefresh).
//   - narrow tasks after narrower edits: one element restyled, one scene's timeline
//     re-applied, a seek (paced while playing, see PageSeekPacer), a pre-roll;
//   - scheduleThumbnailRefresh(): a scene's filmstrip is emptied (and captured again) 0.4 s
//     after the last request; every scene that asked within that time is reset. After every
//     reset the slot under the playhead is taken from the view at once.
// Page calls never report failures here (the engine logs them). Main thread only.
class PreviewSync : public QObject
{
    Q_OBJECT
public:
    // Scenes whose filmstrips a rebuild resets; nothing: all scenes.
    using SceneList = std::optional<QList<ScenePtr>>;

    static constexpr int thumbnailDelayMs = 400;

    explicit PreviewSync(ProjectController &controller);
    ~PreviewSync() override;

    void refresh(const SceneList &scenes = std::nullopt);
    bool isRebuilding() const { return m_rebuilding; }
    bool hasQueuedRebuild() const { return m_queued.has_value(); }

    // The rebuild's steps, also used by the export when it loads and restores the page.
    void prepareSceneMedia(std::function<void()> done);
    void reselectElementInPreview(std::function<void()> done);
    // Makes the scene under the playhead ready for the view; run right after the page was sought
    // to the playhead, whose picture it leaves on the canvas.
    void warmUpSceneAtPlayhead(std::function<void()> done);

    // Gives the page the document's asset bytes by file name and, when the project has a
    // scene, rebuilds the page. The provider holds the document weakly; what it answers owns
    // its bytes.
    void attachAssetProvider();

    void scheduleThumbnailRefresh(const ScenePtr &scene);

    // Narrow synchronisation, each started and not awaited.
    void applyAnimation(const ScenePtr &scene, std::function<void()> done = {});
    void reapplyAnimation(const ScenePtr &scene);
    void restyle(const SceneElement &element, const ScenePtr &scene);
    void textEditReapply(const ScenePtr &scene, double localTime);
    void pageSeek(double globalTime, const std::optional<QUuid> &previousSceneID);
    void preroll(const QString &compositionID);
    // After a wake from sleep: the page shows the playhead's frame again.
    void resyncAfterWake();

    // Whether an entrance splits a text into words (its timeline follows the text).
    static bool isWordEntrance(const std::optional<SceneElement::EntranceEffect> &effect)
    {
        return effect == SceneElement::EntranceEffect::fadeUpWords || effect == SceneElement::EntranceEffect::blurInWords;
    }

    // Where "Recompile failed: ..." goes; standard output unless replaced.
    void setPrinter(preview::LinePrinter printer) { m_print = std::move(printer); }

signals:
    // A rebuild ended; `loaded` says whether its page load succeeded.
    void rebuildFinished(bool loaded);
    // Filmstrips of these scenes were reset by the delayed refresh.
    void thumbnailsReset(const QList<QUuid> &sceneIDs);

private:
    void refreshOnceReadyLate();
    struct MediaJob;
    void keepPlayheadInProject();
    void startRebuild(const SceneList &scenes);
    void afterLoad(const SceneList &scenes);
    void afterSeek(const SceneList &scenes);
    // The scene under the playhead (none or one), and the others in project order.
    std::pair<QList<ScenePtr>, QList<ScenePtr>> scenesByPlayhead() const;
    void finishRebuild(bool loaded);
    void prepareNext(QList<MediaJob> jobs, std::function<void()> done);
    void applyAnimations(QList<ScenePtr> scenes, qsizetype index, std::function<void()> done);
    void seekTimeline(const std::optional<QString> &compositionID, double time, std::function<void()> done);
    void sendPageSeek(const PageSeekPacer::Seek &seek);
    void rebuildKeyframeLayers();
    // The slot under the playhead is filled again from the view once a reset emptied it.
    void captureFilmstripAtPlayhead();
    static SceneList merged(const SceneList &a, const SceneList &b);

    ProjectController &m_controller;
    bool m_rebuilding = false;
    std::optional<SceneList> m_queued;
    QSet<QUuid> m_thumbnailScenes;
    PageSeekPacer m_seeks;
    preview::LinePrinter m_print;
};

} // namespace kinora
