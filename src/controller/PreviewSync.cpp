/*
 * Brings the preview page in line with the project. A full rebuild is a chain of asynchronous
 * steps: extract missing video frames, load the page, apply the timelines, seek, restore the
 * selection, then warm up and capture thumbnails. One rebuild runs at a time, and requests made
 * meanwhile merge into one that follows it. Smaller edits skip the rebuild and only reapply an
 * animation, restyle an element or seek. Callbacks hold a QPointer to this object and stop when it
 * is gone, and they read the project again because it may have changed while the page worked.
 */
#include "controller/PreviewSync.h"

#include "controller/Playhead.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "preview/AssetSchemeHandler.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/ThumbnailGenerator.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace kinora {

namespace {

// Steps may be given no callback, and calling an empty std::function throws.
void finish(const std::function<void()> &done)
{
    if (done)
        done();
}

} // namespace

// Holds ids rather than pointers, since the scene or element can be removed while earlier jobs are
// being extracted.
struct PreviewSync::MediaJob
{
    QUuid sceneID;
    QUuid elementID;
};

PreviewSync::PreviewSync(ProjectController &controller) : m_controller(controller), m_print(preview::printToStdout) {}

PreviewSync::~PreviewSync() = default;

// ---- Full rebuild ----

PreviewSync::SceneList PreviewSync::merged(const SceneList &a, const SceneList &b)
{
    // A missing list stands for all scenes, so it absorbs any other list. Two real lists join by
    // scene id: A, B with B, C gives A, B, C.
    if (!a || !b)
        return std::nullopt;
    QList<ScenePtr> all = *a;
    for (const ScenePtr &scene : *b) {
        const bool known = std::any_of(all.begin(), all.end(), [&](const ScenePtr &s) { return s->id() == scene->id(); });
        if (!known)
            all.append(scene);
    }
    return all;
}

void PreviewSync::refresh(const SceneList &scenes)
{
    if (m_controller.isExporting()) {
        // An export drives the page itself, so the request is only remembered as a flag on the
        // controller.
        m_controller.setNeedsPostExportRefresh(true);
        return;
    }
    keepPlayheadInProject();
    if (m_rebuilding) {
        // The queue has two levels of empty: no entry means nothing waits, while an entry without
        // a list means a rebuild for all scenes waits. Merging keeps a single follow-up however
        // many requests arrive.
        m_queued = m_queued ? merged(*m_queued, scenes) : scenes;
        return;
    }
    startRebuild(scenes);
}

void PreviewSync::keepPlayheadInProject()
{
    // A structural edit can leave the playhead past the end (the last scene removed or made
    // shorter); the page shows nothing there, so it goes back onto the last frame.
    const Project &project = m_controller.project();
    if (project.scenes().isEmpty())
        return;
    const double end = project.totalDuration();
    if (project.globalTime() > end)
        seek(m_controller, end);
}

void PreviewSync::startRebuild(const SceneList &scenes)
{
    m_rebuilding = true;
    QPointer<PreviewSync> self(this);
    prepareSceneMedia([self, scenes] {
        if (!self)
            return;
        const Project &project = self->m_controller.project();
        // The project is read here, after the media step, so the page is built with the frame keys
        // and sizes that step wrote and with edits made in the meantime.
        self->m_controller.engine().updateProject(project.scenes(), project.width(), project.height(), false,
                                                [self, scenes](const preview::LoadResult &result) {
                                                    if (!self)
                                                        return;
                                                    if (!result.ok()) {
                                                        self->m_print(QStringLiteral("Recompile failed: ")
                                                                      + preview::describe(result.error()));
                                                        if (result.error().kind == preview::LoadError::Kind::notReady)
                                                            self->refreshOnceReadyLate();
                                                        // A failed load must also end the rebuild; otherwise
                                                        // the flag would stay set and every later refresh
                                                        // would only be queued.
                                                        self->finishRebuild(false);
                                                        return;
                                                    }
                                                    self->afterLoad(scenes);
                                                });
    });
}

void PreviewSync::refreshOnceReadyLate()
{
    // The page shows the project once it gets there: its timelines, the playhead and the
    // selection are then brought to it as after any load, and it counts as the project's page.
    QPointer<PreviewSync> self(this);
    m_controller.engine().whenLateReady([self](bool ready) {
        if (self && ready)
            self->refresh();
    });
}

void PreviewSync::afterLoad(const SceneList &scenes)
{
    QPointer<PreviewSync> self(this);
    // The scene list is read again now: it may have changed while the page loaded. The scene
    // under the playhead gets its timeline first and the page is sought to show it; the other
    // scenes' timelines follow, instead of a page call per scene of the project holding the
    // picture back.
    auto [shown, hidden] = scenesByPlayhead();
    applyAnimations(std::move(shown), 0, [self, scenes, hidden = std::move(hidden)] {
        if (!self)
            return;
        // The playhead is read at the moment of the seek, so a move made while the timeline was
        // being applied is respected.
        self->m_controller.engine().seekProject(self->m_controller.project().globalTime(), [self, scenes, hidden] {
            if (!self)
                return;
            self->applyAnimations(hidden, 0, [self, scenes] {
                if (self)
                    self->afterSeek(scenes);
            });
        });
    });
}

std::pair<QList<ScenePtr>, QList<ScenePtr>> PreviewSync::scenesByPlayhead() const
{
    const Project &project = m_controller.project();
    const std::optional<SceneTime> under = project.sceneAtGlobalTime(project.globalTime());
    QList<ScenePtr> shown;
    QList<ScenePtr> hidden;
    // Both lists keep the project's order. With no scene under the playhead the first list is
    // empty, and its pass completes at once.
    for (const ScenePtr &scene : project.scenes())
        (under && under->scene->id() == scene->id() ? shown : hidden).append(scene);
    return {shown, hidden};
}

void PreviewSync::afterSeek(const SceneList &scenes)
{
    QPointer<PreviewSync> self(this);
    // The order matters: the filmstrips are reset before the capture at the end, which would
    // otherwise be thrown away, and the capture waits until the scene is warmed up. The rebuild
    // counts as finished only after that.
    reselectElementInPreview([self, scenes] {
        if (!self)
            return;
        self->rebuildKeyframeLayers();
        self->m_controller.thumbnailGenerator().resetFilmstrips(scenes ? *scenes : self->m_controller.project().scenes());
        self->warmUpSceneAtPlayhead([self] {
            if (!self)
                return;
            self->captureFilmstripAtPlayhead();
            self->finishRebuild(true);
        });
    });
}

void PreviewSync::finishRebuild(bool loaded)
{
    // Cleared before the signal and the queued refresh, because refresh() would put the request
    // straight back into the queue while the flag is set.
    m_rebuilding = false;
    emit rebuildFinished(loaded);
    if (!m_queued)
        return;
    // Copied and emptied before the call, so requests that arrive during the next rebuild start a
    // fresh queue instead of merging with the one being served.
    const SceneList next = *m_queued;
    m_queued.reset();
    refresh(next);
}

// Handles the scene at the index and continues with the next one from its callback, so one scene
// is worked on at a time. Past the end of the list it reports completion, which also covers an
// empty list.
void PreviewSync::applyAnimations(QList<ScenePtr> scenes, qsizetype index, std::function<void()> done)
{
    if (index >= scenes.size()) {
        finish(done);
        return;
    }
    QPointer<PreviewSync> self(this);
    // Taken out first, because the list itself is moved into the callback below.
    const ScenePtr scene = scenes.at(index);
    applyAnimation(scene, [self, scenes = std::move(scenes), index, done = std::move(done)]() mutable {
        if (self)
            self->applyAnimations(std::move(scenes), index + 1, std::move(done));
    });
}

void PreviewSync::prepareSceneMedia(std::function<void()> done)
{
    QList<MediaJob> jobs;
    for (const ScenePtr &scene : m_controller.project().scenes()) {
        for (const SceneElement &element : scene->elements()) {
            // Only elements whose media is a video have frames to extract.
            if (element.kind == SceneElement::Kind::media && element.content
                && element.content->type == ScreenContent::Kind::video)
                jobs.append({scene->id(), element.id});
        }
    }
    prepareNext(std::move(jobs), std::move(done));
}

void PreviewSync::prepareNext(QList<MediaJob> jobs, std::function<void()> done)
{
    // Passes over jobs that need no work and stops at the first one that does. That extraction's
    // callback calls this method again with the remaining jobs, so videos are extracted one after
    // another, and the final callback runs when the list is used up.
    while (!jobs.isEmpty()) {
        const MediaJob job = jobs.takeFirst();
        // Looked up again by id: the user may have changed the scene since the rebuild began.
        const ScenePtr scene = sceneWithID(m_controller.project(), job.sceneID);
        if (!scene)
            continue;
        const auto found = std::find_if(scene->elements().begin(), scene->elements().end(),
                                        [&](const SceneElement &e) { return e.id == job.elementID; });
        if (found == scene->elements().end() || !found->content)
            continue;
        const ScreenContent content = *found->content;
        if (!content.framesKey || !content.frameCount || !content.src)
            continue;
        // Frames that are still there for this key and count are used again, which keeps repeated
        // rebuilds from extracting the same video.
        if (m_controller.frameSets().reusable(*content.framesKey, *content.frameCount))
            continue;
        ProjectDocument *document = m_controller.document();
        if (!document)
            continue;
        // Assets are keyed by bare file name, while the source carries the URL prefix.
        QString fileName = *content.src;
        fileName.remove(kAssetUrlPrefix);
        const auto asset = document->assets().constFind(fileName);
        if (asset == document->assets().constEnd())
            continue;

        QPointer<PreviewSync> self(this);
        m_controller.frameSets().extract(
            asset.value(), content.extractLongEdge.value_or(1400), 60, this,
            [self, job, jobs = std::move(jobs), done = std::move(done)](std::optional<FrameSetInfo> result) mutable {
                if (!self)
                    return;
                // A failed extraction changes nothing in the scene and does not hold up the
                // rebuild: the remaining jobs go on below.
                if (result) {
                    const ScenePtr target = sceneWithID(self->m_controller.project(), job.sceneID);
                    // The extraction took time, so the scene is looked up once more. If it was
                    // removed, the empty list makes the search below find nothing.
                    const QList<SceneElement> elements = target ? target->elements() : QList<SceneElement>{};
                    const auto at = std::find_if(elements.begin(), elements.end(),
                                                 [&](const SceneElement &e) { return e.id == job.elementID; });
                    // The element is written only when the key or the frame count differs, so an
                    // identical result causes no model change.
                    if (at != elements.end() && at->content
                        && (at->content->framesKey != result->framesKey || at->content->frameCount != result->frameCount)) {
                        target->updateElements([&](QList<SceneElement> &list) {
                            for (SceneElement &e : list) {
                                if (e.id != job.elementID || !e.content)
                                    continue;
                                e.content->framesKey = result->framesKey;
                                e.content->frameCount = int(result->frameCount);
                                e.content->extractFps = result->extractFps;
                                e.content->width = int(result->width);
                                e.content->height = int(result->height);
                                break;
                            }
                        });
                    }
                }
                self->prepareNext(std::move(jobs), std::move(done));
            });
        return;
    }
    finish(done);
}

void PreviewSync::reselectElementInPreview(std::function<void()> done)
{
    const std::optional<SceneElement> element = selectedElement(m_controller);
    // Only text and logo elements are selected again in the page; for any other selection the step
    // completes at once.
    if (!element || (element->kind != SceneElement::Kind::text && element->kind != SceneElement::Kind::logo)) {
        finish(done);
        return;
    }
    const Project &project = m_controller.project();
    const ScenePtr selected = project.selectedScene();
    const std::optional<SceneTime> under = project.sceneAtGlobalTime(project.globalTime());
    // The element is selected only when its scene is the one under the playhead, the scene the
    // page is showing.
    if (!selected || !under || under->scene->id() != selected->id()) {
        finish(done);
        return;
    }
    m_controller.engine().selectBySelector(QStringLiteral("#") + element->key, selected->compositionID(),
                                           std::move(done));
}

void PreviewSync::warmUpSceneAtPlayhead(std::function<void()> done)
{
    const Project &project = m_controller.project();
    const std::optional<SceneTime> under = project.sceneAtGlobalTime(project.globalTime());
    if (!under || !under->scene->compositionID()) {
        finish(done);
        return;
    }
    // Both callers seek the page to the playhead right before: the warm-up for the view leaves
    // that picture on the canvas (drawn by the seek, or by the warm-up itself), so no seek follows
    // it. One more would only queue another full draw of the same picture, which in software GL
    // holds the user's next edit back by as long.
    QPointer<PreviewSync> self(this);
    // A copy, so the callback can report the same composition even if the scene has changed or
    // gone by then.
    const QString id = *under->scene->compositionID();
    m_controller.previewCapture().warmupComposition(id, preview::WarmUpFor::view, [self, id, done = std::move(done)] {
        if (!self)
            return;
        self->m_controller.thumbnailGenerator().noteWarmedUp(id);
        finish(done);
    });
}

// ---- Assets ----

void PreviewSync::attachAssetProvider()
{
    // The provider is bound to this document and not to whichever one the controller has later, so
    // it must be attached again after a change of document. Once the document is destroyed it
    // answers with nothing.
    QPointer<ProjectDocument> document = m_controller.document();
    m_controller.engine().assetSchemeHandler().setProvider([document](const QString &fileName) -> std::optional<QByteArray> {
        if (!document)
            return std::nullopt;
        const auto it = preview::findAssetIgnoringCase(document->assets(), fileName);
        if (it == document->assets().constEnd())
            return std::nullopt;
        // An array that owns its bytes: the page may read it after the document let go.
        const Result<QByteArray, QString> bytes = it.value().readAll();
        if (!bytes.ok())
            return std::nullopt;
        return *bytes;
    });
    // Another document may name other bytes by the same file names: its page is loaded whole.
    m_controller.engine().forgetLoadedPage();
    // Comes after the loaded page is forgotten, so the rebuild does not build on the old
    // document's page.
    if (!m_controller.project().scenes().isEmpty())
        refresh();
}

// ---- Delayed filmstrip refresh ----

void PreviewSync::scheduleThumbnailRefresh(const ScenePtr &scene)
{
    if (!scene)
        return;
    // Scene ids collect here across calls. Each call cancels the earlier timer, but its scenes
    // stay in the set, so a burst of edits to A and then B ends in one reset of both.
    m_thumbnailScenes.insert(scene->id());
    if (const TaskHandle &previous = m_controller.thumbnailRefreshTask())
        previous->cancel();

    QPointer<QTimer> timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5% early
    auto task = std::make_shared<CancellableTask>([timer] {
        if (timer)
            timer->deleteLater();
    });
    // Weak, so the connection does not keep a replaced task alive. A task that is gone or
    // cancelled by the time the timer fires means this run was superseded.
    std::weak_ptr<CancellableTask> weakTask = task;
    connect(timer, &QTimer::timeout, this, [this, timer, weakTask] {
        if (timer)
            timer->deleteLater();
        const TaskHandle task = weakTask.lock();
        if (!task || task->isCancelled())
            return;
        QList<ScenePtr> scenes;
        QList<QUuid> ids;
        // Going through the project's list drops scenes removed during the delay and reports the
        // rest in project order.
        for (const ScenePtr &s : m_controller.project().scenes()) {
            if (m_thumbnailScenes.contains(s->id())) {
                scenes.append(s);
                ids.append(s->id());
            }
        }
        m_thumbnailScenes.clear();
        m_controller.thumbnailGenerator().resetFilmstrips(scenes);
        emit thumbnailsReset(ids);
        captureFilmstripAtPlayhead();
    });
    timer->start(thumbnailDelayMs);
    // The controller has to hold the task: the timeout handler has only a weak reference and does
    // nothing if the task has been released.
    m_controller.setThumbnailRefreshTask(task);
}

void PreviewSync::captureFilmstripAtPlayhead()
{
    const Project &project = m_controller.project();
    if (const auto under = project.sceneAtGlobalTime(project.globalTime()))
        m_controller.thumbnailGenerator().captureFilmstripFrameIfNeeded(under->scene, under->localTime);
}

// ---- Narrow synchronisation ----

void PreviewSync::applyAnimation(const ScenePtr &scene, std::function<void()> done)
{
    // Without a hook or a scene the callback still runs, because the rebuild chain waits for it.
    // The hook is given a do-nothing function in place of an empty callback, so it can call it
    // without checking.
    if (m_controller.hooks().applyAnimation && scene)
        m_controller.hooks().applyAnimation(scene, done ? std::move(done) : [] {});
    else
        finish(done);
}

void PreviewSync::seekTimeline(const std::optional<QString> &compositionID, double time, std::function<void()> done)
{
    if (m_controller.hooks().seekTimeline)
        m_controller.hooks().seekTimeline(compositionID, time, done ? std::move(done) : [] {});
    else
        finish(done);
}

void PreviewSync::rebuildKeyframeLayers()
{
    if (m_controller.hooks().rebuildKeyframeLayers)
        m_controller.hooks().rebuildKeyframeLayers();
}

void PreviewSync::reapplyAnimation(const ScenePtr &scene)
{
    QPointer<PreviewSync> self(this);
    // The layers are rebuilt from the callback, so they follow the newly applied animation.
    applyAnimation(scene, [self] {
        if (self)
            self->rebuildKeyframeLayers();
    });
}

void PreviewSync::restyle(const SceneElement &element, const ScenePtr &scene)
{
    QPointer<PreviewSync> self(this);
    const bool words = PreviewSync::isWordEntrance(element.entranceEffect);
    m_controller.engine().restyleElement(element, [self, scene, words] {
        // For other entrances the restyle is enough. A word entrance has its animation applied
        // again, and the timeline is then put back at the playhead.
        if (!self || !words)
            return;
        self->applyAnimation(scene, [self, scene] {
            if (self)
                self->seekTimeline(scene ? scene->compositionID() : std::nullopt, self->m_controller.project().playheadInSelectedScene(), {});
        });
    });
}

void PreviewSync::textEditReapply(const ScenePtr &scene, double localTime)
{
    QPointer<PreviewSync> self(this);
    applyAnimation(scene, [self, scene, localTime] {
        // Uses the time the caller passed in, whereas restyle() reads the playhead when the page
        // answers.
        if (self)
            self->seekTimeline(scene ? scene->compositionID() : std::nullopt, localTime, {});
    });
}

void PreviewSync::pageSeek(double globalTime, const std::optional<QUuid> &previousSceneID)
{
    // Past the page's end but within the project (a scene added there that the rebuild has not
    // brought yet) the page would show nothing until the rebuild seeks there: it keeps its
    // picture meanwhile.
    QPointer<PreviewSync> self(this);
    const std::optional<double> pageEnd = m_controller.engine().loadedPageEnd();
    // With a page ending at 10 s and a project of 14 s, a seek to 12 s leaves the page alone. A
    // seek to 15 s lies beyond the project too and goes on as usual.
    if (pageEnd && globalTime > *pageEnd && globalTime <= m_controller.project().totalDuration()) {
        // The page is not sought, so no seek callback will rebuild the layers for the newly
        // selected scene. The call is queued to run after the current seek has finished.
        if (m_controller.project().selectedSceneID() != previousSceneID)
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (self)
                        self->rebuildKeyframeLayers();
                },
                Qt::QueuedConnection);
        return;
    }
    const bool playing = m_controller.project().playbackState() == Project::PlaybackState::playing;
    // The pacer decides whether this seek goes out now. One that does not may still be sent later,
    // when the running seek is answered.
    if (const auto seek = m_seeks.ask({globalTime, previousSceneID}, playing))
        sendPageSeek(*seek);
}

void PreviewSync::sendPageSeek(const PageSeekPacer::Seek &seek)
{
    QPointer<PreviewSync> self(this);
    m_controller.engine().seekProject(seek.time, [self, seek] {
        if (!self)
            return;
        ProjectController &controller = self->m_controller;
        // The frame belongs to the time that was sought; the playhead may have moved on since.
        if (const auto under = controller.project().sceneAtGlobalTime(seek.time))
            controller.thumbnailGenerator().captureFilmstripFrameIfNeeded(under->scene, under->localTime);
        // Compared with the selection from before the seek, so the layers are rebuilt when the
        // seek led into another scene and left alone within the same one.
        if (controller.project().selectedSceneID() != seek.previousSceneID)
            self->rebuildKeyframeLayers();
        // A page being rebuilt is sought by its rebuild, and an export drives the page itself.
        if (controller.isExporting() || !controller.engine().isProjectLoaded())
            self->m_seeks.dropWaiting();
        // Every answer is reported to the pacer, which may hand back a waiting seek to send next.
        // Waiting seeks are dropped above first, so none goes to a page that is being rebuilt or
        // exported.
        if (const auto next = self->m_seeks.answered())
            self->sendPageSeek(*next);
    });
}

void PreviewSync::preroll(const QString &compositionID)
{
    m_controller.previewCapture().prerollComposition(compositionID);
}

void PreviewSync::resyncAfterWake()
{
    if (!m_controller.engine().isProjectLoaded())
        return;
    // Sent directly rather than through the pacer, with the model's playhead as the time to return
    // to.
    m_controller.engine().seekProject(m_controller.project().globalTime());
}

} // namespace kinora
