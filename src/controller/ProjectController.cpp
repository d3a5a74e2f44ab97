/*
 * Holds the editing, export, import and selection state of one window and announces its changes
 * through signals. Most setters pass through assign(), which stores and emits only on a real
 * difference. The constructor builds the engine first and then the preview sync on top of it,
 * while the capture and the thumbnail generator are made on first use; the destructor empties the
 * engine's callbacks before it drops these helpers. Undo manager and document assets are locked
 * together around an export, and swapping either object carries the lock over. Media imports run
 * as numbered tickets whose fractions add up to one overall progress.
 */
#include "controller/ProjectController.h"

#include "controller/ElementEdits.h"
#include "controller/ElementUndo.h"
#include "controller/PageEvents.h"
#include "controller/PreviewSync.h"
#include "controller/Selection.h"
#include "document/ProjectDocument.h"
#include "model/JsonCoding.h"
#include "platform/desktop/DesktopProgress.h"
#include "platform/desktop/FileReveal.h"
#include "platform/desktop/SystemWake.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/ThumbnailGenerator.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace kinora {

// Building the services creates no engine: makeEngine is a factory that the controller's
// constructor calls. Each call makes its own dock progress object, while the wake monitor is
// shared.
ControllerServices ControllerServices::desktop()
{
    // One login-manager listener serves every window of the process.
    static QPointer<platform::LogindWakeMonitor> monitor;
    // The QPointer turns null when the monitor is destroyed, so a later call makes a new one
    // instead of handing out a dangling pointer. The application object has to exist before the
    // first call, since qApp is null without it.
    if (!monitor)
        monitor = new platform::LogindWakeMonitor(qApp);
    ControllerServices services;
    services.dockProgress = std::make_shared<platform::LauncherEntryProgress>();
    services.wake = monitor.data();
    services.revealFile = [](const QString &path) { return platform::revealInFileManager(path); };
    // The window shows before the web engine sets its view up; its preview panel asks for
    // the view once the window has been drawn.
    services.makeEngine = [] { return preview::PreviewEngine::withDeferredView(); };
    return services;
}

// The initializer of m_engine reads the parameter `services`, which the initializer of m_services
// moves from. Members are initialised in the order of their declaration, so m_engine has to stay
// declared before m_services. Without a makeEngine function a plain PreviewEngine is made.
ProjectController::ProjectController(Project &project, ProjectDocument *document, ControllerServices services,
                                     QObject *parent)
    : QObject(parent),
      m_project(project),
      m_engine(services.makeEngine ? services.makeEngine() : std::make_unique<preview::PreviewEngine>()),
      m_services(std::move(services))
{
    // If either function is missing the whole set is replaced, so `exists` and `extract` never
    // answer for two different stores.
    if (!m_services.frames.exists || !m_services.frames.extract)
        m_services.frames = FrameSets::frameCache();
    m_previewSync = std::make_unique<PreviewSync>(*this);
    setDocument(document);
    widenTextsWithoutMedia();
    // The element operations the page's context menu and the window's keys reach.
    m_hooks.duplicateElement = [this](const SceneElement &element) { kinora::duplicateElement(*this, element); };
    m_hooks.deleteElement = [this](const SceneElement &element) { kinora::deleteElement(*this, element); };
    installPageEvents(*this);
    keepSelectionToWhatExists(*this);
    // The handler dereferences m_previewSync, so it is connected after that member is created, and
    // the destructor cuts the connection before resetting it. Without a wake source nothing is
    // connected.
    if (m_services.wake) {
        m_wakeConnection = connect(m_services.wake.data(), &platform::WakeSource::didWake, this,
                                   [this] { m_previewSync->resyncAfterWake(); });
    }
}

ProjectController::~ProjectController()
{
    // The history outlives this controller and drops its steps when the controller is
    // destroyed; its listeners (the selection upkeep among this controller's children) read
    // the controller, so the steps go while every member is still alive.
    if (m_undoManager) {
        m_undoManager->removeAllActions(this);
        // A window may close during an export; the history lives on and would otherwise stay
        // locked with nobody left to unlock it. The document's assets are released below for the
        // same reason.
        m_undoManager->setLocked(false);
    }
    if (m_document)
        m_document->setAssetsLocked(false);
    // QObject drops connections by itself only in its base destructor, which runs after
    // m_previewSync is gone. Disconnecting here keeps a wake signal from reaching a null sync.
    disconnect(m_wakeConnection);
    // Callbacks stored in the engine refer to this controller; the engine may still deliver
    // events while it is torn down below.
    m_engine->onTextEditBegan = {};
    m_engine->onTextEditComplete = {};
    m_engine->onSelectionChanged = {};
    m_engine->onDeselected = {};
    m_engine->onTextEditEnded = {};
    m_engine->onElementMoved = {};
    m_engine->onOverlayPressBegan = {};
    m_engine->onContextDuplicate = {};
    m_engine->onContextDelete = {};
    m_engine->onContextReplace = {};
    m_engine->canContextReplace = {};
    m_engine->canContextDuplicate = {};
    m_engine->onWebContentProcessTerminated = {};
    m_engine->onEngineFatal = {};
    // The generator was built with references to the engine and the capture, so it goes before the
    // capture. The engine is a member and outlives this whole body.
    m_previewSync.reset();
    m_thumbnailGenerator.reset();
    m_previewCapture.reset();
}

// Returns the names of the listed hooks that are unset, in the order of the checks; an empty list
// means all of them are set. A new hook is reported only once it has a line here.
// forgetOrganizerAsset has none, because evictOrganizerCaches tests it before the call.
QStringList ProjectController::Hooks::missing() const
{
    QStringList names;
    const auto check = [&names](const auto &hook, const char *name) {
        if (!hook)
            names << QLatin1String(name);
    };
    check(applyAnimation, "applyAnimation");
    check(seekTimeline, "seekTimeline");
    check(rebuildKeyframeLayers, "rebuildKeyframeLayers");
    check(syncMusicPlayer, "syncMusicPlayer");
    check(duplicateElement, "duplicateElement");
    check(deleteElement, "deleteElement");
    check(presentAddMediaPanel, "presentAddMediaPanel");
    check(replaceImage, "replaceImage");
    check(cancelLayoutDrag, "cancelLayoutDrag");
    check(setCameraMotion, "setCameraMotion");
    check(rebuildCameraMotion, "rebuildCameraMotion");
    check(changeCameraMotion, "changeCameraMotion");
    check(recenterMedia, "recenterMedia");
    check(relayoutForAspectRatio, "relayoutForAspectRatio");
    check(applyTextPlacements, "applyTextPlacements");
    check(registerMusicUndo, "registerMusicUndo");
    check(placeMedia, "placeMedia");
    check(replaceMedia, "replaceMedia");
    return names;
}

// The value is stored before the signal goes out, so a listener that reads the field sees the new
// one. An equal value ends the call without a signal, which also stops a listener that sets the
// same value again from looping.
template <typename T>
void ProjectController::assign(T &field, const T &value, void (ProjectController::*changed)())
{
    if (field == value)
        return;
    field = value;
    emit(this->*changed)();
}

void ProjectController::widenTextsWithoutMedia()
{
    for (const ScenePtr &scene : m_project.scenes())
        widenTextWithoutMedia(m_project, *scene);
}

// Null is accepted and leaves the controller without a document. The old document is unlocked only
// if it is a different one, so setting the same document again during an export does not open its
// assets for a moment. documentChanged is emitted even then.
void ProjectController::setDocument(ProjectDocument *document)
{
    if (m_document && m_document != document)
        m_document->setAssetsLocked(false);
    m_document = document;
    if (m_document)
        m_document->setAssetsLocked(refusesEdits());
    emit documentChanged();
}

// The old manager is unlocked and the new one takes the current lock state, so a manager handed
// over during an export starts locked. The edit connection is moved before the signal, so
// listeners already find it in place.
void ProjectController::setUndoManager(UndoManager *undoManager)
{
    if (m_undoManager == undoManager)
        return;
    if (m_undoManager)
        m_undoManager->setLocked(false);
    m_undoManager = undoManager;
    if (m_undoManager)
        m_undoManager->setLocked(refusesEdits());
    connectUndoEdits();
    emit undoManagerChanged();
}

void ProjectController::connectUndoEdits()
{
    // Cutting the former connection first keeps edits in a replaced history from marking this
    // document. The handler reads m_document when an edit arrives, so a change of document needs
    // no new connection.
    disconnect(m_undoEdits);
    if (!m_undoManager)
        return;
    // Every closed group, undo and redo is an edit of the project.
    m_undoEdits = connect(m_undoManager.data(), &UndoManager::edited, this, [this] {
        if (m_document)
            m_document->noteEdited();
    });
}

// For edits made while there is no undo manager. With one, its `edited` signal already notes the
// edit, and noting it here too would count it twice.
void ProjectController::markDocumentEdited()
{
    if (!m_undoManager && m_document)
        m_document->noteEdited();
}

void ProjectController::setIsExporting(bool value)
{
    // Locked before anyone hears of the export, so that nothing can undo under it.
    if (m_undoManager)
        m_undoManager->setLocked(value);
    // Both locks take `value` itself because m_isExporting is stored only in the next step.
    if (m_document)
        m_document->setAssetsLocked(value);
    assign(m_isExporting, value, &ProjectController::isExportingChanged);
    // Runs on every call with false, including one that changes nothing.
    if (!value && m_services.dockProgress)
        m_services.dockProgress->reset();
}

void ProjectController::setExportProgress(double value)
{
    assign(m_exportProgress, value, &ProjectController::exportProgressChanged);
    // The launcher gets progress only while m_isExporting is true, so an export has to call
    // setIsExporting(true) before its first report. A value that arrives after the end changes the
    // field but not the launcher.
    if (m_isExporting && m_services.dockProgress)
        m_services.dockProgress->setProgress(value);
}

void ProjectController::setExportCompleted(bool value)
{
    assign(m_exportCompleted, value, &ProjectController::exportCompletedChanged);
}

void ProjectController::setWebEmbedSnippet(const std::optional<QString> &value)
{
    assign(m_webEmbedSnippet, value, &ProjectController::webEmbedSnippetChanged);
}

void ProjectController::setExportFailureMessage(const std::optional<QString> &value)
{
    assign(m_exportFailureMessage, value, &ProjectController::exportFailureMessageChanged);
}

void ProjectController::setExportTask(const TaskHandle &task)
{
    assign(m_exportTask, task, &ProjectController::exportTaskChanged);
}

void ProjectController::setExportedFilePath(const std::optional<QString> &path)
{
    assign(m_exportedFilePath, path, &ProjectController::exportedFilePathChanged);
}

void ProjectController::setExportNotice(const std::optional<ExportNotice> &value)
{
    assign(m_exportNotice, value, &ProjectController::exportNoticeChanged);
}

void ProjectController::setNeedsPostExportRefresh(bool value)
{
    assign(m_needsPostExportRefresh, value, &ProjectController::needsPostExportRefreshChanged);
}

void ProjectController::setSelection(const SelectedItem &item)
{
    assign(m_selection, item, &ProjectController::selectionChanged);
}

void ProjectController::setMusicAdjustmentPreview(const std::optional<MusicTrack> &value)
{
    assign(m_musicAdjustmentPreview, value, &ProjectController::musicAdjustmentPreviewChanged);
}

void ProjectController::setMusicPeaks(const std::optional<QList<float>> &value)
{
    assign(m_musicPeaks, value, &ProjectController::musicPeaksChanged);
}

void ProjectController::setMusicImportError(const std::optional<QString> &value)
{
    assign(m_musicImportError, value, &ProjectController::musicImportErrorChanged);
}

// Does not go through assign(): every call emits, even with the context already held.
void ProjectController::setZoomTargetPicker(std::shared_ptr<const ZoomTargetPickerContext> context)
{
    m_zoomTargetPicker = std::move(context);
    emit zoomTargetPickerChanged();
}

void ProjectController::setCalloutRegionPicker(std::shared_ptr<const CalloutRegionPickerContext> context)
{
    m_calloutRegionPicker = std::move(context);
    emit calloutRegionPickerChanged();
}

void ProjectController::setIsExtractingMedia(bool value)
{
    assign(m_isExtractingMedia, value, &ProjectController::isExtractingMediaChanged);
}

void ProjectController::setMediaExtractionProgress(double value)
{
    assign(m_mediaExtractionProgress, value, &ProjectController::mediaExtractionProgressChanged);
}

void ProjectController::setMediaProcessingTitle(const QString &value)
{
    assign(m_mediaProcessingTitle, value, &ProjectController::mediaProcessingTitleChanged);
}

// Registers a running import at 0 and returns its ticket, which is needed to report, end or cancel
// it. Ticket numbers keep rising and are not reused, so a late call for an old import cannot hit a
// newer one. `cancel` may be empty; the import then cannot be cancelled until
// offerMediaExtractionCancel supplies a callback.
int ProjectController::beginMediaExtraction(std::function<void()> cancel)
{
    // Nothing running means a new batch, so earlier finished imports stop counting. An import that
    // joins a running batch lowers the total: one at 0.5 shows 0.5, and with a second at 0 it
    // shows 0.25.
    if (m_mediaExtractions.isEmpty())
        m_finishedMediaExtractions = 0;
    const int ticket = ++m_lastMediaExtractionTicket;
    m_mediaExtractions.insert(ticket, 0.0);
    if (cancel)
        m_mediaExtractionCancels.insert(ticket, std::move(cancel));
    setIsExtractingMedia(true);
    updateMediaExtractionProgress();
    emit mediaExtractionsChanged();
    return ticket;
}

void ProjectController::reportMediaExtraction(int ticket, double fraction)
{
    const auto running = m_mediaExtractions.find(ticket);
    // Reports for ended or cancelled tickets are dropped, and a fraction never moves back: after
    // 0.4, a report of 0.3 is ignored. The negated comparison also rejects NaN, which a plain `<=`
    // would let through.
    if (running == m_mediaExtractions.end() || !(fraction > running.value()))
        return;
    running.value() = std::min(fraction, 1.0);
    updateMediaExtractionProgress();
}

void ProjectController::endMediaExtraction(int ticket)
{
    // A second end, or an end after a cancel, finds no ticket and changes nothing.
    if (!m_mediaExtractions.remove(ticket))
        return;
    m_mediaExtractionCancels.remove(ticket);
    m_mediaExtractionCancelLabels.remove(ticket);
    if (m_mediaExtractions.isEmpty()) {
        // The progress keeps its last value; the next extraction starts it at 0 again.
        setIsExtractingMedia(false);
    } else {
        // The ended import goes on counting as a whole one while others run. With two at 0.5 and
        // 0.2 the total is 0.35; when the first ends it becomes (1 + 0.2) / 2 = 0.6.
        ++m_finishedMediaExtractions;
        updateMediaExtractionProgress();
    }
    emit mediaExtractionsChanged();
}

void ProjectController::cancelMediaExtraction(int ticket)
{
    // Taking the callback out of the map means it can run only once. A ticket without a callback
    // yields an empty function, and its import stays registered.
    const std::function<void()> cancel = m_mediaExtractionCancels.take(ticket);
    m_mediaExtractionCancelLabels.remove(ticket);
    if (!cancel || !m_mediaExtractions.remove(ticket))
        return;
    // A cancelled import is not counted as finished, so the total may fall: of two at 0.5 and 0.2,
    // cancelling the first leaves 0.2.
    if (m_mediaExtractions.isEmpty())
        setIsExtractingMedia(false);
    else
        updateMediaExtractionProgress();
    emit mediaExtractionsChanged();
    // Called last, when the ticket is gone and listeners have been told. If the callback ends the
    // same ticket nothing happens, and if it starts a new import it finds the state settled.
    cancel();
}

// Replaces the way a running import is cancelled, or withdraws it when `cancel` is empty. Callback
// and label are set and removed together; a callback given to beginMediaExtraction has no label.
void ProjectController::offerMediaExtractionCancel(int ticket, const QString &label, std::function<void()> cancel)
{
    // A callback stored for an ended ticket would stay behind, since endMediaExtraction returns
    // early for it.
    if (!m_mediaExtractions.contains(ticket))
        return;
    if (cancel) {
        m_mediaExtractionCancels.insert(ticket, std::move(cancel));
        m_mediaExtractionCancelLabels.insert(ticket, label);
    } else {
        m_mediaExtractionCancels.remove(ticket);
        m_mediaExtractionCancelLabels.remove(ticket);
    }
    emit mediaExtractionsChanged();
}

std::optional<QString> ProjectController::mediaExtractionCancelLabel() const
{
    // Empty labels are skipped, so an import offered without a text does not hide the label of
    // another.
    for (auto it = m_mediaExtractionCancelLabels.cbegin(); it != m_mediaExtractionCancelLabels.cend(); ++it) {
        if (!it.value().isEmpty())
            return it.value();
    }
    return std::nullopt;
}

void ProjectController::cancelMediaExtractions()
{
    // A cancelled import's callback may start or cancel others: take the tickets first.
    QList<int> tickets = m_mediaExtractionCancels.keys();
    // Ticket numbers rise, so sorting cancels the oldest import first. A ticket that an earlier
    // callback has already cancelled has no callback left and is passed over.
    std::sort(tickets.begin(), tickets.end());
    for (const int ticket : std::as_const(tickets))
        cancelMediaExtraction(ticket);
}

// The total is the finished imports plus the running fractions, divided by the number of both. One
// finished and two running at 0.5 and 0.1 give 1.6 / 3, about 0.53. The cap keeps it below 1 while
// an import is still registered, even if each has reported 1.0.
void ProjectController::updateMediaExtractionProgress()
{
    double done = m_finishedMediaExtractions;
    for (const double fraction : std::as_const(m_mediaExtractions))
        done += fraction;
    const double all = double(m_finishedMediaExtractions + m_mediaExtractions.size());
    constexpr double kBelowOne = 0.999;
    setMediaExtractionProgress(all > 0 ? std::min(done / all, kBelowOne) : 0.0);
}

void ProjectController::setMediaImportError(const std::optional<QString> &value)
{
    assign(m_mediaImportError, value, &ProjectController::mediaImportErrorChanged);
}

void ProjectController::setBackgroundImportError(const std::optional<QString> &value)
{
    assign(m_backgroundImportError, value, &ProjectController::backgroundImportErrorChanged);
}

// The hook is told about each name, while the signal goes out once with the whole list, after both
// caches have dropped every name.
void ProjectController::evictOrganizerCaches(const QStringList &fileNames)
{
    for (const QString &name : fileNames) {
        m_organizerHashCache.remove(name);
        m_organizerThumbCache.remove(name);
        if (m_hooks.forgetOrganizerAsset)
            m_hooks.forgetOrganizerAsset(name);
    }
    emit organizerCachesEvicted(fileNames);
}

void ProjectController::setLayoutHintPulse(int value)
{
    assign(m_layoutHintPulse, value, &ProjectController::layoutHintPulseChanged);
}

void ProjectController::setThumbnailRefreshTask(const TaskHandle &task)
{
    assign(m_thumbnailRefreshTask, task, &ProjectController::thumbnailRefreshTaskChanged);
}

// Made on first use and bound to the engine; the reference stays valid until the destructor resets
// it.
preview::PreviewCapture &ProjectController::previewCapture()
{
    if (!m_previewCapture)
        m_previewCapture = std::make_unique<preview::PreviewCapture>(*m_engine);
    return *m_previewCapture;
}

namespace {

// What makes a scene look different: the stored scene without its name and the names of its
// parts (ids, element keys, composition), which a duplicate renews and the picture does not
// show.
QJsonValue withoutNames(const QJsonValue &value)
{
    // These keys are dropped at every depth, so a value that affects the picture must not be
    // stored under one of them. A stored field that does not affect the picture belongs in this
    // set, or scenes that look alike get different keys.
    static const QSet<QString> names{QStringLiteral("id"), QStringLiteral("key"), QStringLiteral("label"),
                                     QStringLiteral("compositionID"), QStringLiteral("sliceGroupID")};
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &item : value.toArray())
            out.append(withoutNames(item));
        return out;
    }
    if (!value.isObject())
        return value;
    QJsonObject out;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!names.contains(it.key()))
            out.insert(it.key(), withoutNames(it.value()));
    }
    return out;
}

} // namespace

// Made on first use, which also makes the capture. The signal is emitted from this getter once the
// member and its key function are set, so a listener that calls back gets the same generator.
preview::ThumbnailGenerator &ProjectController::thumbnailGenerator()
{
    if (!m_thumbnailGenerator) {
        m_thumbnailGenerator = std::make_unique<preview::ThumbnailGenerator>(*m_engine, previewCapture());
        m_thumbnailGenerator->setPictureKey([this](const VideoScene &scene) {
            QJsonObject look = withoutNames(json::toJsonObject(ProjectDocument::sceneEntry(scene))).toObject();
            // The project size is read each time a key is made, so resizing the project changes
            // the keys of all scenes although their own entries stay the same.
            look.insert(QStringLiteral("projectSize"), QJsonArray{m_project.width(), m_project.height()});
            return QCryptographicHash::hash(json::compactText(look), QCryptographicHash::Sha256);
        });
        emit thumbnailGeneratorChanged();
    }
    return *m_thumbnailGenerator;
}

// Returns the value from before the flip, so successive calls alternate: with false stored, the
// first returns false and the next true.
bool ProjectController::flipPrerollParity()
{
    const bool was = m_prerollParity;
    m_prerollParity = !m_prerollParity;
    return was;
}

void ProjectController::setKeyframeLayers(const QList<KeyframeLayer> &layers)
{
    m_keyframeLayers = layers;
    emit keyframeLayersChanged();
}

void ProjectController::dismissExportResult()
{
    // Has to come before the clearing, which erases the path it needs. Its result is ignored, so
    // the export result goes away even if the file cannot be shown.
    revealExportedFile();
    clearExportResult();
}

// Each field is cleared with its own signal, and only if it held something. A listener to an early
// signal can still see the later fields filled.
void ProjectController::clearExportResult()
{
    setExportedFilePath(std::nullopt);
    setExportNotice(std::nullopt);
    setExportCompleted(false);
    setWebEmbedSnippet(std::nullopt);
    setExportFailureMessage(std::nullopt);
}

// False when there is no exported file, no reveal service, or the service itself fails.
bool ProjectController::revealExportedFile() const
{
    return m_exportedFilePath && m_services.revealFile && m_services.revealFile(*m_exportedFilePath);
}

} // namespace kinora
