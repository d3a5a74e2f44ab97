#include "export/ExportRun.h"

#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "export/EmptyMediaNotice.h"
#include "export/ExportFiles.h"
#include "export/FrameAssembly.h"
#include "export/FrameComposition.h"
#include "export/SnapshotReuse.h"
#include "library/MusicSession.h"
#include "media/VideoEncoding.h"
#include "media/VideoWriter.h"
#include "preview/FrameBuffer.h"
#include "preview/FramePipeline.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/ThumbnailGenerator.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QFile>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>

namespace kinora::exporting {

namespace {

constexpr QLatin1StringView kFirstExportKey{"analytics.firstExportCompleted"};
// Frames that may wait for assembly or the writer while the page draws the next one.
constexpr std::int64_t kFramesAhead = 2;

QString sceneLabel(qsizetype index, const VideoScene &scene)
{
    return QStringLiteral("scene %1 (\"%2\")").arg(index + 1).arg(scene.label());
}

// Why a writer could not be set up, as the user is told.
ExportFailureKind setUpFailureOf(media::VideoWriterError::Kind kind)
{
    switch (kind) {
    case media::VideoWriterError::Kind::unsupportedFormat: return ExportFailureKind::formatRefused;
    case media::VideoWriterError::Kind::frameRateRefused: return ExportFailureKind::frameRateRefused;
    case media::VideoWriterError::Kind::musicUnreadable: return ExportFailureKind::musicUnreadable;
    default: return ExportFailureKind::fileNotCreated;
    }
}

} // namespace

ExportServices ExportServices::standard()
{
    ExportServices services;
    services.track = [](const QString &event, const analytics::EventProperties &properties) {
        analytics::trackEvent(event, properties);
    };
    services.print = preview::printToStdout;
    return services;
}

bool canExport(ExportPreset preset)
{
    return media::encoderFor(media::codec(videoFormat(preset))).has_value();
}

// One export, from its start to the restored preview. Lives as a child of the controller, so
// a window that closes mid-export takes it (and its unfinished files) along. Every step
// runs on the main thread but the frames' assembly (decoding, composing), which the run's
// FrameAssembly does on its own thread; page calls and the writer answer through callbacks
// that hold the run weakly.
class ExportRun : public QObject
{
public:
    ExportRun(ProjectController &controller, ExportPlan plan, ExportServices services)
        : QObject(&controller), m_controller(controller), m_plan(std::move(plan)), m_services(std::move(services)),
          m_files(m_plan)
    {
    }

    ~ExportRun() override
    {
        if (m_writer)
            m_writer->cancel();
        m_files.discard();
        removeMusicFile();
    }

    void start(TaskHandle task, const std::optional<PlanRefusal> &planError)
    {
        m_task = std::move(task);
        m_controller.setIsExporting(true);
        m_controller.setExportProgress(0);
        if (planError)
            return fail(planError->kind, QStringLiteral("Couldn't start the export"), planError->detail);
        media::VideoWriter::Config config;
        config.outputPath = m_files.stagedVideo();
        config.width = int(m_plan.writerSize.width);
        config.height = int(m_plan.writerSize.height);
        config.fps = m_plan.fps;
        config.format = m_plan.format;
        config.includesAudio = m_plan.includesAudio;
        m_writer = std::make_unique<media::VideoWriter>(config);
        // The one way out of a wait for the encoder; `ready` may come when nothing waits.
        // Queued, so that a run that fails meanwhile never drops the writer inside its signal.
        connect(m_writer.get(), &media::VideoWriter::ready, this, [this] { wakeFromWriterWait(); }, Qt::QueuedConnection);

        Project &project = m_controller.project();
        if (project.playbackState() == Project::PlaybackState::playing)
            project.setPlaybackState(Project::PlaybackState::stopped);
        library::MusicSession::of(m_controller).playback().pause();

        if (m_plan.isWeb()) {
            if (auto made = m_files.makeFolder(); !made)
                return fail(ExportFailureKind::folderNotMade, QStringLiteral("Couldn't create the export folder"),
                            made.error());
        }
        if (auto started = m_writer->start(); !started)
            return fail(setUpFailureOf(started.error().kind), QStringLiteral("Couldn't set up the video file"),
                        started.error().describe());
        if (m_plan.includesAudio) {
            auto music = library::prepareMusicForExport(m_controller, *m_writer);
            if (!music)
                return fail(ExportFailureKind::musicUnreadable, QStringLiteral("Couldn't prepare the music"),
                            music.error());
            m_musicFile = *music;
            m_musicGaveNoSamples = m_writer->musicGaveNoSamples();
        }
        QPointer<ExportRun> self(this);
        m_controller.previewSync().prepareSceneMedia([self] {
            if (self)
                self->beginScenes();
        });
    }

    // The task was cancelled: a wait that only the writer would end ends now, and so does
    // the writer's finish (the movie is then never moved into place).
    void cancelRequested()
    {
        if (m_writer && m_writer->isFinishing())
            return stopCancelled();
        if (m_waitingForWriter)
            QMetaObject::invokeMethod(this, [this] { wakeFromWriterWait(); }, Qt::QueuedConnection);
        if (m_waitingForPage)
            QMetaObject::invokeMethod(this, [this] { stopCancelled(); }, Qt::QueuedConnection);
    }

private:
    bool cancelled() const { return m_task && m_task->isCancelled(); }
    preview::PreviewEngine &engine() { return m_controller.engine(); }
    preview::PreviewCapture &capture() { return m_controller.previewCapture(); }

    // ---- Scenes ----

    void beginScenes()
    {
        m_scenes = m_controller.project().scenes();
        m_sceneIndex = -1;
        nextScene();
    }

    void nextScene()
    {
        ++m_sceneIndex;
        if (cancelled())
            return stopCancelled();
        if (m_sceneIndex >= m_scenes.size())
            return finishWriter();
        const ScenePtr scene = m_scenes.at(m_sceneIndex);
        const Project &project = m_controller.project();
        QPointer<ExportRun> self(this);
        engine().loadProject({scene}, project.width(), project.height(), m_plan.transparent,
                             [self, scene](const preview::LoadResult &loaded) {
                                 if (!self)
                                     return;
                                 if (!loaded.ok() && loaded.error().kind == preview::LoadError::Kind::notReady)
                                     return self->awaitSlowPage(scene, loaded.error());
                                 if (!loaded.ok())
                                     return self->sceneNotLoaded(scene, loaded.error());
                                 self->sceneLoaded(scene);
                             });
    }

    void sceneNotLoaded(const ScenePtr &scene, const preview::LoadError &error)
    {
        fail(ExportFailureKind::sceneNotLoaded,
             QStringLiteral("Couldn't load %1 into the preview").arg(sceneLabel(m_sceneIndex, *scene)),
             preview::describe(error), {.scene = sceneLabel(m_sceneIndex, *scene)});
    }

    // A loaded machine may keep the scene's page from being ready in time; it is used as soon
    // as it is, and the run ends only when it never can be (or the user cancels meanwhile).
    void awaitSlowPage(const ScenePtr &scene, const preview::LoadError &error)
    {
        m_waitingForPage = true;
        QPointer<ExportRun> self(this);
        engine().whenLateReady([self, scene, error](bool ready) {
            if (!self || !self->m_waitingForPage)
                return;
            self->m_waitingForPage = false;
            if (self->m_stopping)
                return;
            if (!ready)
                return self->sceneNotLoaded(scene, error);
            self->sceneLoaded(scene);
        });
    }

    void sceneLoaded(const ScenePtr &scene)
    {
        const std::optional<QString> id = scene->compositionID();
        // Skipping the scene would leave a hole in the movie while the music runs on.
        if (!id)
            return fail(ExportFailureKind::sceneNotLoaded,
                        QStringLiteral("Couldn't prepare %1 for export").arg(sceneLabel(m_sceneIndex, *scene)),
                        QStringLiteral("the preview page has no composition for it"),
                        {.scene = sceneLabel(m_sceneIndex, *scene)});
        m_compositionID = *id;
        m_sceneFirstFrame = m_frameCounter;
        m_framesInScene = sceneFrameCount(scene->duration(), m_plan.fps);
        QPointer<ExportRun> self(this);
        m_controller.previewSync().applyAnimation(scene, [self] {
            if (!self)
                return;
            self->seekTimeline(0, [self] {
                if (!self)
                    return;
                self->capture().warmupComposition(self->m_compositionID, preview::WarmUpFor::captures, [self] {
                    if (!self)
                        return;
                    self->capture().setCaptureMode(true, [self] {
                        if (!self)
                            return;
                        self->capture().beginDomCapture([self] {
                            if (self && !self->m_stopping)
                                self->startFrames();
                        });
                    });
                });
            });
        });
    }

    void endScene()
    {
        QPointer<ExportRun> self(this);
        capture().endDomCapture([self] {
            if (!self)
                return;
            self->capture().setCaptureMode(false, [self] {
                if (self)
                    self->nextScene();
            });
        });
    }

    void seekTimeline(double time, std::function<void()> done)
    {
        if (const auto &hook = m_controller.hooks().seekTimeline)
            return hook(m_compositionID, time, std::move(done));
        // Without scene animation the page's own timeline is sought; the page holds this
        // scene alone, from time 0.
        engine().seekProject(time, std::move(done));
    }

    // ---- Frames ----

    // The scene's frames, the page drawing the next one while this one travels, and frames
    // before it are assembled on the assembly's thread and written.
    void startFrames()
    {
        preview::FramePipeline::Steps steps;
        QPointer<ExportRun> self(this);
        steps.prepare = [self](std::int64_t index, std::function<void()> ready) {
            if (self)
                self->prepareFrame(index, std::move(ready));
        };
        steps.consume = [self](std::int64_t index, Result<preview::PageFrame, preview::CaptureError> page,
                               const preview::CaptureTiming &captured, std::function<void()> next) {
            if (self)
                self->frameArrived(index, std::move(page), captured, std::move(next));
        };
        steps.cancelled = [self] { return !self || self->cancelled(); };
        steps.finished = [self](preview::FramePipeline::Outcome outcome) {
            if (!self)
                return;
            if (outcome == preview::FramePipeline::Outcome::cancelled)
                return self->stopCancelled();
            // The scene ends once its last frames are assembled and written.
            self->m_allFramesHandedOn = true;
            self->appendReady();
        };
        m_allFramesHandedOn = false;
        m_timings.clear();
        m_snapshots.clear();
        m_snapshotReuse.clear();
        m_lastAppend.start();
        m_pipeline = std::make_unique<preview::FramePipeline>(capture(), m_compositionID,
                                                              preview::FrameProcessing::processed, m_framesInScene,
                                                              std::move(steps), m_services.frameReuse);
        m_pipeline->start();
    }

    // The frame's number over the whole export, from 1.
    std::int64_t frameNumber(std::int64_t indexInScene) const { return m_sceneFirstFrame + indexInScene + 1; }
    // The scene time a frame shows, in seconds.
    double frameTime(std::int64_t indexInScene) const { return double(indexInScene) / double(m_plan.fps); }

    // Why the page's frame is not the picture of the time sought for it, if it is not: a page
    // that drew another moment (a seek that went nowhere, a timeline not yet in place) would
    // otherwise fill the movie with stills and still report success. Seeks land exactly; the
    // slack, a quarter of a frame, only takes the rounding of the page's numbers.
    std::optional<QString> wrongMoment(std::int64_t index, const std::optional<double> &drawn) const
    {
        const double asked = frameTime(index);
        const QString scene = sceneLabel(m_sceneIndex, *m_scenes.at(m_sceneIndex));
        const auto seconds = [](double time) { return QString::number(time, 'f', 3) + QStringLiteral(" s"); };
        if (!drawn)
            return QStringLiteral("the preview did not say which moment of %1 it drew for %2").arg(scene, seconds(asked));
        if (std::abs(*drawn - asked) <= 0.25 / double(m_plan.fps))
            return std::nullopt;
        return QStringLiteral("the preview drew %1 at %2, not at %3").arg(scene, seconds(*drawn), seconds(asked));
    }

    // The page is gone: the run ends at the first frame not yet written, however far the page
    // had got ahead of the writer.
    void pageStopped()
    {
        fail(ExportFailureKind::previewStopped, QStringLiteral("The preview stopped at frame %1").arg(m_frameCounter + 1),
             QStringLiteral("the page's web content process ended"), {.frame = m_frameCounter + 1});
    }

    // Seeks the page to the frame and pictures its page elements.
    void prepareFrame(std::int64_t index, std::function<void()> ready)
    {
        if (!engine().isProjectLoaded())
            return pageStopped();
        FrameClock &clock = m_timings[index];
        clock.started.start();
        clock.step.start();
        QPointer<ExportRun> self(this);
        seekTimeline(frameTime(index), [self, index, ready = std::move(ready)]() mutable {
            if (!self || self->m_stopping)
                return;
            self->m_timings[index].timing.seek = self->m_timings[index].lap();
            self->pictureElements(index, std::move(ready));
        });
    }

    // The page elements of the frame the page stands at: the snapshot taken before, while they
    // look the same, else a new one.
    void pictureElements(std::int64_t index, std::function<void()> ready)
    {
        QPointer<ExportRun> self(this);
        capture().pageElementsState([self, index, ready = std::move(ready)](std::optional<QString> state) mutable {
            if (!self || self->m_stopping)
                return;
            if (auto kept = self->m_snapshotReuse.reusable(state)) {
                self->m_timings[index].timing.snapshot = self->m_timings[index].lap();
                self->m_snapshots.insert(index, std::move(*kept));
                return ready();
            }
            self->capture().takeSnapshot(
                [self, index, state = std::move(state), ready = std::move(ready)](std::optional<QImage> snapshot) {
                    if (!self || self->m_stopping)
                        return;
                    self->m_timings[index].timing.snapshot = self->m_timings[index].lap();
                    if (!snapshot)
                        return self->fail(ExportFailureKind::frameNotCaptured,
                                          QStringLiteral("Couldn't capture frame %1").arg(self->frameNumber(index)),
                                          QStringLiteral("the preview gave no snapshot"),
                                          {.frame = self->frameNumber(index)});
                    self->m_snapshotReuse.taken(state, *snapshot);
                    self->m_snapshots.insert(index, std::move(*snapshot));
                    ready();
                });
        });
    }

    void frameArrived(std::int64_t index, Result<preview::PageFrame, preview::CaptureError> page,
                      const preview::CaptureTiming &captured, std::function<void()> next)
    {
        FrameClock &clock = m_timings[index];
        const double spent = clock.lap();
        Underway underway;
        underway.timing = clock.timing;
        underway.started = clock.started;
        underway.step.start();
        underway.timing.render = std::max(captured.render, 0.0);
        underway.timing.readBack = std::max(captured.readBack, 0.0);
        underway.timing.rendered = !captured.unchangedSince;
        // The rest of the capture's time, as far as it lay on this frame's way.
        underway.timing.transport = std::max(spent - underway.timing.render, 0.0);
        m_timings.remove(index);
        if (!engine().isProjectLoaded())
            return pageStopped();
        // Only a page that has nothing to draw leaves the layer out; a frame the page failed
        // to deliver would be written without its scene.
        if (!page && page.error().kind != preview::CaptureError::Kind::noFrame)
            return fail(ExportFailureKind::frameNotCaptured, QStringLiteral("Couldn't capture frame %1").arg(frameNumber(index)),
                        page.error().detail, {.frame = frameNumber(index)});
        if (page) {
            if (const auto wrong = wrongMoment(index, captured.sceneTime))
                return fail(ExportFailureKind::frameNotCaptured,
                            QStringLiteral("Couldn't capture frame %1").arg(frameNumber(index)), *wrong,
                            {.frame = frameNumber(index)});
        }
        AssemblyJob job;
        job.frame = frameNumber(index) - 1;
        if (page)
            job.page = std::move(*page);
        job.snapshot = m_snapshots.take(index);
        job.outputSize = QSize(int(m_plan.output.width), int(m_plan.output.height));
        job.background = m_plan.transparent ? Background::transparent : Background::opaque;
        job.stackMatte = m_plan.isWeb();
        job.keepColour = m_plan.isWeb() && job.frame == m_plan.posterIndex;
        m_underway.push_back(std::move(underway));
        m_assembly.submit(std::move(job));
        m_nextFrame = std::move(next);
        handOnNext();
    }

    // Lets the pipeline hand on its next frame while fewer than `kFramesAhead` frames wait
    // to be assembled or written.
    void handOnNext()
    {
        if (m_nextFrame && std::int64_t(m_underway.size() + m_ready.size()) < kFramesAhead)
            std::exchange(m_nextFrame, {})();
    }

    void frameAssembled(Assembled assembled)
    {
        if (m_stopping)
            return;
        if (!assembled)
            return fail(assembled.error().kind, assembled.error().step, assembled.error().detail,
                        {.frame = assembled.error().frame + 1});
        Ready ready{std::move(assembled->image), std::move(m_underway.front())};
        m_underway.pop_front();
        ready.underway.timing.decode = assembled->decode;
        ready.underway.timing.compose = assembled->compose;
        ready.underway.timing.assembly = double(ready.underway.step.nsecsElapsed()) / 1e6;
        if (!assembled->colour.isNull()) {
            if (auto written = writePoster(assembled->colour, m_files.stagedPoster()); !written)
                return fail(ExportFailureKind::posterNotWritten, QStringLiteral("Couldn't write the poster"),
                            written.error());
            m_files.notePoster();
        }
        ready.underway.step.start();
        m_ready.push_back(std::move(ready));
        if (!m_waitingForWriter)
            appendReady();
    }

    // Ends a wait for the encoder, if one is under way: every wake-up comes through here, so
    // a late or repeated one finds nothing waiting and cannot offer a frame twice.
    void wakeFromWriterWait()
    {
        if (!m_waitingForWriter)
            return;
        m_waitingForWriter = false;
        appendReady();
    }

    // Offers the assembled frames to the writer in order; while the encoder is behind, waits
    // for its `ready` (which follows every refusal). Ends the scene once its last frame is
    // written.
    void appendReady()
    {
        while (!m_ready.empty()) {
            if (cancelled())
                return stopCancelled();
            Ready &ready = m_ready.front();
            // The writer shares the picture until it has converted it.
            auto kept = std::make_shared<const QImage>(ready.image);
            auto appended = m_writer->append(bgraView(*kept), kept);
            if (!appended && appended.error().kind == media::VideoWriterError::Kind::notReady) {
                m_waitingForWriter = true;
                if (m_services.writerBehind)
                    m_services.writerBehind(*m_writer);
                return;
            }
            if (!appended && appended.error().kind == media::VideoWriterError::Kind::musicUnreadable)
                return fail(ExportFailureKind::musicUnreadable, QStringLiteral("Couldn't read the music"),
                            appended.error().describe());
            if (!appended)
                return fail(ExportFailureKind::frameNotWritten, QStringLiteral("Couldn't write frame %1").arg(m_frameCounter + 1),
                            appended.error().describe(), {.frame = m_frameCounter + 1});
            if (m_services.frameAppended)
                m_services.frameAppended(*kept);
            if (m_services.frameTimed) {
                ExportFrameTiming timing = ready.underway.timing;
                timing.append = double(ready.underway.step.nsecsElapsed()) / 1e6;
                timing.total = double(ready.underway.started.nsecsElapsed()) / 1e6;
                timing.interval = double(m_lastAppend.nsecsElapsed()) / 1e6;
                m_services.frameTimed(timing);
            }
            m_ready.pop_front();
            m_lastAppend.start();
            ++m_frameCounter;
            m_controller.setExportProgress(double(m_frameCounter) / double(m_plan.frameBudget));
            if (m_stopping)
                return;
        }
        if (cancelled())
            return stopCancelled();
        handOnNext();
        if (m_allFramesHandedOn && m_underway.empty() && m_ready.empty() && !m_stopping) {
            m_allFramesHandedOn = false;
            endScene();
        }
    }

    // ---- Completion ----

    void finishWriter()
    {
        QPointer<ExportRun> self(this);
        m_writer->finish([self](const media::VideoWriterStatus &finished) {
            if (!self)
                return;
            if (!finished && finished.error().kind == media::VideoWriterError::Kind::musicUnreadable)
                return self->fail(ExportFailureKind::musicUnreadable, QStringLiteral("Couldn't read the music"),
                                  finished.error().describe());
            if (!finished)
                return self->fail(ExportFailureKind::videoNotFinished, QStringLiteral("Couldn't finish the video file"),
                                  finished.error().describe());
            self->m_musicDamage = self->m_writer->musicDamage();
            self->writeSet();
        });
    }

    void writeSet()
    {
        std::optional<QString> snippet;
        if (m_plan.isWeb()) {
            snippet = embedSnippet(m_plan.baseName, m_plan.output.width, m_plan.output.height, kStackGap);
            if (auto written = m_files.writeStagedEmbed(*snippet); !written)
                return fail(ExportFailureKind::embedNotWritten, QStringLiteral("Couldn't write the embed code"),
                            written.error());
        }
        if (auto placed = m_files.commit(); !placed)
            return fail(ExportFailureKind::notMovedIntoPlace, QStringLiteral("Couldn't move the export into place"),
                        placed.error());
        m_writer.reset();
        if (snippet)
            m_controller.setWebEmbedSnippet(snippet);
        removeMusicFile();
        restore(true);
    }

    // ---- Failure and cancellation ----

    // The user is told `kind` in words, with the step and its detail on a second line; the
    // console gets the step and its detail.
    void fail(ExportFailureKind kind, const QString &step, const QString &detail, ExportFailureFacts facts = {})
    {
        if (m_stopping)
            return;
        m_stopping = true;
        const QString technical = detail.isEmpty() ? step : step + QStringLiteral(": ") + detail;
        if (m_services.print)
            m_services.print(QStringLiteral("Export failed: ") + technical);
        discardOutput();
        facts.format = encodingName(m_plan.format);
        facts.width = int(m_plan.output.width);
        facts.height = int(m_plan.output.height);
        facts.fps = m_plan.fps;
        facts.place = placeOf(kind);
        facts.reload = engine().needsManualReload() ? ReloadOffer::shown : ReloadOffer::hidden;
        m_controller.setExportFailureMessage(exportFailureMessage(kind, facts, technical));
        restore(false);
    }

    // The file or folder a failure of `kind` is about.
    QString placeOf(ExportFailureKind kind) const
    {
        switch (kind) {
        case ExportFailureKind::folderNotMade: return m_plan.folder;
        case ExportFailureKind::posterNotWritten: return m_plan.posterPath;
        case ExportFailureKind::embedNotWritten: return m_plan.embedPath;
        case ExportFailureKind::fileNotCreated:
        case ExportFailureKind::videoNotFinished: return m_plan.videoPath;
        case ExportFailureKind::musicUnreadable: return musicName();
        default: return m_plan.destination;
        }
    }

    void stopCancelled()
    {
        if (m_stopping)
            return;
        m_stopping = true;
        discardOutput();
        restore(false);
    }

    void discardOutput()
    {
        if (m_pipeline)
            m_pipeline->stop();
        m_assembly.stop();
        m_nextFrame = {};
        m_waitingForWriter = false;
        m_waitingForPage = false;
        removeMusicFile();
        if (m_writer)
            m_writer->cancel();
        m_writer.reset();
        m_files.discard();
    }

    void removeMusicFile()
    {
        if (m_musicFile) {
            QFile::remove(*m_musicFile);
            m_musicFile.reset();
        }
    }

    // ---- The editing preview back ----

    void restore(bool succeeded)
    {
        m_succeeded = succeeded;
        const Project &project = m_controller.project();
        if (project.scenes().isEmpty())
            return settle();
        QPointer<ExportRun> self(this);
        engine().loadProject(project.scenes(), project.width(), project.height(), false,
                             [self](const preview::LoadResult &loaded) {
                                 if (!self)
                                     return;
                                 if (!loaded.ok()) {
                                     if (self->m_services.print)
                                         self->m_services.print(QStringLiteral("Preview restore after export failed: ")
                                                                + preview::describe(loaded.error()));
                                     return self->settle();
                                 }
                                 self->restoreTimelines(self->m_controller.project().scenes(), 0);
                             });
    }

    void restoreTimelines(QList<ScenePtr> scenes, qsizetype index)
    {
        QPointer<ExportRun> self(this);
        if (index < scenes.size()) {
            const ScenePtr scene = scenes.at(index);
            return m_controller.previewSync().applyAnimation(scene, [self, scenes = std::move(scenes), index] {
                if (self)
                    self->restoreTimelines(scenes, index + 1);
            });
        }
        engine().seekProject(m_controller.project().globalTime(), [self] {
            if (!self)
                return;
            self->m_controller.previewSync().reselectElementInPreview([self] {
                if (!self)
                    return;
                ProjectController &controller = self->m_controller;
                if (controller.needsPostExportRefresh()) {
                    controller.setNeedsPostExportRefresh(false);
                    if (controller.hooks().rebuildKeyframeLayers)
                        controller.hooks().rebuildKeyframeLayers();
                    controller.thumbnailGenerator().resetFilmstrips(controller.project().scenes());
                }
                controller.previewSync().warmUpSceneAtPlayhead([self] {
                    if (self)
                        self->settle();
                });
            });
        });
    }

    void settle()
    {
        ProjectController &controller = m_controller;
        controller.setIsExporting(false);
        if (!controller.engine().isProjectLoaded()) {
            controller.setNeedsPostExportRefresh(false);
            controller.previewSync().refresh();
        }
        if (m_succeeded) {
            controller.setExportProgress(1);
            controller.setExportCompleted(true);
            controller.setExportedFilePath(m_plan.destination);
            controller.setExportNotice(emptyMediaNotice(controller, controller.project().scenes(),
                                                        ExportNotice::Output::video, heardMusic(),
                                                        m_musicGaveNoSamples ? heardMusic() : std::nullopt,
                                                        m_musicDamage));
            reportCompletion();
        }
        if (controller.exportTask() == m_task)
            controller.setExportTask(nullptr);
        deleteLater();
    }

    // The music as the user knows it.
    QString musicName() const
    {
        const std::optional<MusicTrack> music = m_controller.project().musicTrack();
        if (!music)
            return {};
        return music->originalName.isEmpty() ? music->assetFilename : music->originalName;
    }

    // The music asset the video plays: none for a format without sound.
    std::optional<QString> heardMusic() const
    {
        const std::optional<MusicTrack> music = m_controller.project().musicTrack();
        if (!music || !carriesMusic(m_plan.preset))
            return std::nullopt;
        return music->assetFilename;
    }

    void reportCompletion()
    {
        if (!m_services.track)
            return;
        const Project &project = m_controller.project();
        m_services.track(QStringLiteral("Export.completed"),
                         {{QStringLiteral("format"), rawValue(m_plan.preset)},
                          {QStringLiteral("scene_count"), QString::number(project.scenes().size())},
                          {QStringLiteral("duration_s"), durationText(project.totalDuration())},
                          {QStringLiteral("destination"), QStringLiteral("local")}});
        QSettings settings;
        if (!settings.value(kFirstExportKey, false).toBool()) {
            settings.setValue(kFirstExportKey, true);
            m_services.track(QStringLiteral("first_export_completed"), {});
        }
    }

    ProjectController &m_controller;
    ExportPlan m_plan;
    ExportServices m_services;
    ExportFiles m_files;
    TaskHandle m_task;
    std::unique_ptr<media::VideoWriter> m_writer;
    std::optional<QString> m_musicFile;
    bool m_musicGaveNoSamples = false; // the video goes without its music
    std::optional<media::AudioDamage> m_musicDamage; // where the music's file is damaged
    QList<ScenePtr> m_scenes;
    qsizetype m_sceneIndex = -1;
    QString m_compositionID;
    std::int64_t m_framesInScene = 0;
    std::int64_t m_sceneFirstFrame = 0;
    std::int64_t m_frameCounter = 0;
    std::unique_ptr<preview::FramePipeline> m_pipeline;
    // Hands the pipeline its next frame; held while kFramesAhead frames wait for assembly or
    // the writer.
    std::function<void()> m_nextFrame;
    bool m_allFramesHandedOn = false; // the pipeline has handed on the scene's last frame
    QHash<std::int64_t, QImage> m_snapshots;
    SnapshotReuse m_snapshotReuse; // of the scene under way
    // A frame's clocks from its seek on, while it is under way.
    struct FrameClock
    {
        ExportFrameTiming timing;
        QElapsedTimer started;
        QElapsedTimer step;
        double lap()
        {
            const double ms = double(step.nsecsElapsed()) / 1e6;
            step.restart();
            return ms;
        }
    };
    QHash<std::int64_t, FrameClock> m_timings;
    // A frame handed to the assembly, in order, and the time it has taken so far.
    struct Underway
    {
        ExportFrameTiming timing;
        QElapsedTimer started; // at its seek
        QElapsedTimer step;    // since its last step
    };
    std::deque<Underway> m_underway;
    // Assembled frames not yet taken by the writer, in order.
    struct Ready
    {
        QImage image;
        Underway underway;
    };
    std::deque<Ready> m_ready;
    QElapsedTimer m_lastAppend;
    bool m_waitingForWriter = false; // the first ready frame was refused; the writer's `ready` resumes
    bool m_waitingForPage = false;   // a scene's page was not ready in time; its readiness resumes
    bool m_succeeded = false;
    bool m_stopping = false;
    // Last, so that it is gone (and delivers nothing) before the rest of the run.
    FrameAssembly m_assembly{[this](Assembled assembled) { frameAssembled(std::move(assembled)); }};
};

bool startExport(ProjectController &controller, const ExportRequest &request, ExportServices services)
{
    if (controller.exportTask())
        return false;
    const Project &project = controller.project();
    QList<double> durations;
    for (const ScenePtr &scene : project.scenes())
        durations << scene->duration();
    const double total = project.totalDuration();
    if (services.track)
        services.track(QStringLiteral("export_started"),
                       {{QStringLiteral("format"), rawValue(request.preset)},
                        {QStringLiteral("scene_count"), QString::number(durations.size())},
                        {QStringLiteral("duration_s"), durationText(total)},
                        {QStringLiteral("transparent"), request.transparent ? QStringLiteral("true") : QStringLiteral("false")}});

    ExportSource source{project.width(), project.height(), project.fps(), durations, project.globalTime(),
                        library::musicTimeline(controller).has_value()};
    const auto plan = planExport(request, source);
    auto *run = new ExportRun(controller, plan ? *plan : ExportPlan{}, std::move(services));
    QPointer<ExportRun> guard(run);
    auto task = std::make_shared<CancellableTask>([guard] {
        if (guard)
            guard->cancelRequested();
    });
    controller.setExportTask(task);
    // The task begins once the caller has returned, as a started task does; a plan that
    // cannot be made is reported like any failed export.
    const std::optional<PlanRefusal> planError = plan ? std::nullopt : std::optional<PlanRefusal>(plan.error());
    QMetaObject::invokeMethod(run, [run, task, planError] { run->start(task, planError); }, Qt::QueuedConnection);
    return true;
}

} // namespace kinora::exporting
