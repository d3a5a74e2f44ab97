#pragma once

#include "controller/ControllerTypes.h"
#include "controller/ExportNotice.h"
#include "controller/FrameSets.h"
#include "controller/SelectedItem.h"
#include "controller/UndoManager.h"
#include "document/ProjectDocument.h"
#include "model/Framing.h"
#include "model/MusicTrack.h"
#include "model/Project.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace kinora {

// The processing title while a stopped take's movie is still being written.
inline constexpr QLatin1StringView kFinishingRecordingTitle{"Finishing Recording"};

class PreviewSync;

namespace platform {
class ProgressIndicator;
class WakeSource;
} // namespace platform

namespace preview {
class PreviewCapture;
class PreviewEngine;
class ThumbnailGenerator;
} // namespace preview

// What the window's controller uses of the desktop and the preview; tests pass fakes.
struct ControllerServices
{
    // Makes the window's preview engine; empty: the engine on a real web view.
    std::function<std::unique_ptr<preview::PreviewEngine>()> makeEngine;
    // The launcher icon's progress indicator; none: no indicator.
    std::shared_ptr<platform::ProgressIndicator> dockProgress;
    // Tells when the computer woke from sleep; none: never.
    QPointer<platform::WakeSource> wake;
    // Shows a file in the file manager, or at least opens its folder; answers whether
    // anything could. Empty: nothing is shown.
    std::function<bool(const QString &filePath)> revealFile;
    // The video frame sets of media elements; empty: the shared frame cache.
    FrameSets frames;

    // The desktop's own services (launcher progress, the login manager's wake signal,
    // the file manager).
    static ControllerServices desktop();
};

// Where scene editing places new media: the solved framing and the position on the world
// plane of content in a frame laid out by a spec, and the height of the scene's visible plane.
struct MediaPlacement
{
    FramingState framing;
    double x = 0;
    double y = 0;
    double visibleHeight = 0;
};

// The controller of one open project window: its editing state (selection, export and
// media-import progress, music preview, pickers, caches), its preview engine and the link
// to the document. Main thread only.
//
// This class holds state, its change signals and the window's lifecycle, nothing more.
// Every operation lives in its own file and acts on the controller from outside:
//   - Selection.h, Playhead.h: what is selected and where the playhead stands;
//   - PreviewSync.h: rebuilding and synchronising the preview page (controller.previewSync());
//   - PageEvents.h: what the page reports (installed by the constructor);
//   - SceneUndo.h, ElementUndo.h: the undo steps of whole scenes and element lists.
// A new operation goes into a file of its concern (scene edits, element styles, media
// import, ...) as functions taking `ProjectController &`, and registers its undo through
// the controller's undoManager() following UndoManager.h. Extensions that other libraries
// provide (scene animation, music) are reached through the hooks below.
//
// Observed properties: each has one change signal, emitted only when a write changes the
// value; `document`, the picker contexts and `keyframeLayers` notify on every write.
class ProjectController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isExporting READ isExporting WRITE setIsExporting NOTIFY isExportingChanged)
    Q_PROPERTY(double exportProgress READ exportProgress WRITE setExportProgress NOTIFY exportProgressChanged)
    Q_PROPERTY(bool exportCompleted READ exportCompleted WRITE setExportCompleted NOTIFY exportCompletedChanged)
    Q_PROPERTY(bool isExtractingMedia READ isExtractingMedia WRITE setIsExtractingMedia NOTIFY isExtractingMediaChanged)

public:
    // Features of other libraries that the controller's operations call. The controller
    // fills the ones it carries out itself (duplicateElement, deleteElement); a window
    // installs the others and checks with missing() that none is left out. Tests of one
    // operation may leave the hooks it does not reach empty: an absent hook does nothing.
    struct Hooks
    {
        // Rebuilds a scene's animation timeline in the page, then calls `done` (never empty).
        std::function<void(const ScenePtr &scene, std::function<void()> done)> applyAnimation;
        // Seeks one composition's page timeline (all when absent), then calls `done` (never empty).
        std::function<void(const std::optional<QString> &compositionID, double time, std::function<void()> done)>
            seekTimeline;
        // Rebuilds keyframeLayers from the selected scene.
        std::function<void()> rebuildKeyframeLayers;
        // Keeps the music player in step with the playhead (seconds).
        std::function<void(double globalTime)> syncMusicPlayer;
        // Element operations the page's context menu and drags use.
        std::function<void(const SceneElement &)> duplicateElement;
        std::function<void(const SceneElement &)> deleteElement;
        std::function<void(const SceneElement &replacing)> presentAddMediaPanel;
        std::function<void(const SceneElement &logo)> replaceImage;
        std::function<void()> cancelLayoutDrag;
        // Scene editing's camera and layout repairs after an element or size edit; each
        // registers its own undo steps under `actionName` (rebuilding a preset names its own
        // step) and does not rebuild the page.
        std::function<void(const ScenePtr &scene, const QString &actionName)> setCameraMotion;
        std::function<void(const ScenePtr &scene, const QString &presetID)> rebuildCameraMotion;
        std::function<void(const ScenePtr &scene, const QString &actionName)> changeCameraMotion;
        std::function<void(const ScenePtr &scene)> recenterMedia;
        std::function<void(int oldWidth, int oldHeight)> relayoutForAspectRatio;
        // Scene editing's text placement around the scene's media laid out with `spec`:
        // rewrites the width and place of the scene's texts.
        std::function<void(const ScenePtr &scene, const FramingSpec &spec)> applyTextPlacements;
        // The music library's undoable replacement of the music track.
        std::function<void(const MusicTrack &track, const QString &actionName)> registerMusicUndo;
        // The organizer's process-wide caches (video scrub strips, the audio preview) let go
        // of an asset file the project no longer lists.
        std::function<void(const QString &filename)> forgetOrganizerAsset;
        // Scene editing's placement of new media in a scene (media import).
        std::function<MediaPlacement(const VideoScene &scene, const ScreenContent &content,
                                     const FrameDescriptor &frame, const FramingSpec &spec)>
            placeMedia;
        // Scene editing's undoable "Replace Media" of a media element.
        std::function<void(const SceneElement &media, const ScreenContent &content)> replaceMedia;

        // The names of the hooks that are not installed. forgetOrganizerAsset is not
        // counted: without process-wide organizer caches there is nothing to forget.
        QStringList missing() const;
    };

    // The project must outlive the controller (the window owns both and drops the
    // controller first); the document is held weakly.
    ProjectController(Project &project, ProjectDocument *document, ControllerServices services = {},
                      QObject *parent = nullptr);
    ~ProjectController() override;

    Hooks &hooks() { return m_hooks; }

    // ---- State, in declaration order ----
    Project &project() const { return m_project; }
    preview::PreviewEngine &engine() const { return *m_engine; }

    ProjectDocument *document() const { return m_document.data(); }
    void setDocument(ProjectDocument *document);

    UndoManager *undoManager() const { return m_undoManager.data(); }
    void setUndoManager(UndoManager *undoManager);

    bool isExporting() const { return m_isExporting; }
    void setIsExporting(bool value);
    // Edits of the project are refused while an export reads it: they change nothing, file
    // no undo step and send the page nothing. The stores every edit goes through ask this
    // (insertElement and mutateElement, the scene list and scene values, the zoom, camera
    // and callout stores, the music track, the document's assets), and the undo manager
    // is locked meanwhile. An operation that talks to the page before it reaches a store
    // asks first.
    bool refusesEdits() const { return m_isExporting; }
    // The window is busy while an export runs or its completion notice shows, or while
    // media is being extracted: commands that start an edit (the action bar, paste, the clip
    // speed menu, the edit menu's items) are disabled or refused meanwhile.
    bool isBusy() const { return isExportingOrExtracting() || m_exportCompleted; }
    // The narrower rule of cutting, retiming and fitting clips: only a running export or
    // extraction stops them (the completion notice covers the window, so nothing reaches them).
    bool isExportingOrExtracting() const { return m_isExporting || m_isExtractingMedia; }
    double exportProgress() const { return m_exportProgress; }
    void setExportProgress(double value);
    bool exportCompleted() const { return m_exportCompleted; }
    void setExportCompleted(bool value);
    const std::optional<QString> &webEmbedSnippet() const { return m_webEmbedSnippet; }
    void setWebEmbedSnippet(const std::optional<QString> &value);
    const std::optional<QString> &exportFailureMessage() const { return m_exportFailureMessage; }
    void setExportFailureMessage(const std::optional<QString> &value);
    const TaskHandle &exportTask() const { return m_exportTask; }
    void setExportTask(const TaskHandle &task);
    // The file the last export wrote (a local path).
    const std::optional<QString> &exportedFilePath() const { return m_exportedFilePath; }
    void setExportedFilePath(const std::optional<QString> &path);
    // What the user should know of a finished export beside its success (media it drew empty).
    const std::optional<ExportNotice> &exportNotice() const { return m_exportNotice; }
    void setExportNotice(const std::optional<ExportNotice> &value);
    bool needsPostExportRefresh() const { return m_needsPostExportRefresh; }
    void setNeedsPostExportRefresh(bool value);

    // The window's one selection; setSelection is the only way to change it (Selection.h has
    // the operations that also mirror it in the page).
    const SelectedItem &selection() const { return m_selection; }
    void setSelection(const SelectedItem &item);
    std::optional<QUuid> selectedElementID() const { return m_selection.idOf(SelectedItem::Kind::element); }
    std::optional<QUuid> selectedZoomSegmentID() const { return m_selection.idOf(SelectedItem::Kind::zoomSegment); }
    std::optional<QUuid> selectedCalloutSegmentID() const
    {
        return m_selection.idOf(SelectedItem::Kind::calloutSegment);
    }
    bool isMusicTrackSelected() const { return m_selection.kind == SelectedItem::Kind::music; }

    // Not observed: driven by the music code.
    const std::shared_ptr<library::MusicPlayer> &musicPlayer() const { return m_musicPlayer; }
    void setMusicPlayer(std::shared_ptr<library::MusicPlayer> player) { m_musicPlayer = std::move(player); }
    const std::optional<QString> &musicPlayerFilename() const { return m_musicPlayerFilename; }
    void setMusicPlayerFilename(const std::optional<QString> &name) { m_musicPlayerFilename = name; }

    const std::optional<MusicTrack> &musicAdjustmentPreview() const { return m_musicAdjustmentPreview; }
    void setMusicAdjustmentPreview(const std::optional<MusicTrack> &value);
    const std::optional<QList<float>> &musicPeaks() const { return m_musicPeaks; }
    void setMusicPeaks(const std::optional<QList<float>> &value);
    const std::optional<QString> &musicPeaksFilename() const { return m_musicPeaksFilename; }
    void setMusicPeaksFilename(const std::optional<QString> &name) { m_musicPeaksFilename = name; }
    const TaskHandle &musicPeaksTask() const { return m_musicPeaksTask; }
    void setMusicPeaksTask(TaskHandle task) { m_musicPeaksTask = std::move(task); }
    const std::optional<QString> &musicImportError() const { return m_musicImportError; }
    void setMusicImportError(const std::optional<QString> &value);

    const std::shared_ptr<const ZoomTargetPickerContext> &zoomTargetPicker() const { return m_zoomTargetPicker; }
    void setZoomTargetPicker(std::shared_ptr<const ZoomTargetPickerContext> context);
    const std::shared_ptr<const CalloutRegionPickerContext> &calloutRegionPicker() const { return m_calloutRegionPicker; }
    void setCalloutRegionPicker(std::shared_ptr<const CalloutRegionPickerContext> context);

    bool isExtractingMedia() const { return m_isExtractingMedia; }
    void setIsExtractingMedia(bool value);
    double mediaExtractionProgress() const { return m_mediaExtractionProgress; }
    void setMediaExtractionProgress(double value);
    const QString &mediaProcessingTitle() const { return m_mediaProcessingTitle; }
    void setMediaProcessingTitle(const QString &value);
    // Frame extractions of media imports in flight, each by its ticket: isExtractingMedia is
    // true while any runs, and mediaExtractionProgress is the share done of all that ran since
    // the first of them started (each finished one counting whole), kept below 1. An
    // extraction begun with `cancel` can be stopped: cancelMediaExtraction() drops its ticket
    // as if it had never run (the others' progress goes on without it) and then calls
    // `cancel`, which stops the work and must not end the ticket again.
    int beginMediaExtraction(std::function<void()> cancel = {});
    void reportMediaExtraction(int ticket, double fraction);
    void endMediaExtraction(int ticket);
    void cancelMediaExtraction(int ticket);
    // Stops every running extraction that can be stopped.
    void cancelMediaExtractions();
    bool canCancelMediaExtraction() const { return !m_mediaExtractionCancels.isEmpty(); }
    // Gives a running extraction begun without a way to stop it one, named `label` on the
    // processing cards (a take whose movie stopped making progress offers "Discard"); an empty
    // `cancel` takes the offer back.
    void offerMediaExtractionCancel(int ticket, const QString &label, std::function<void()> cancel);
    // The name an offer gave the way to stop; none for the plain "Cancel" of an import.
    std::optional<QString> mediaExtractionCancelLabel() const;
    const std::optional<QString> &mediaImportError() const { return m_mediaImportError; }
    void setMediaImportError(const std::optional<QString> &value);
    const std::optional<QString> &backgroundImportError() const { return m_backgroundImportError; }
    void setBackgroundImportError(const std::optional<QString> &value);

    // Press times of a cursor track, with the track's bytes they were read from (none when
    // the document had no such file).
    struct ClickDowns
    {
        QList<double> times;
        std::optional<AssetBytes> source;
    };

    // Caches kept for the life of the window; not observed.
    QHash<QString, ClickDowns> &clickDownsCache() { return m_clickDownsCache; }
    QHash<QString, QString> &organizerHashCache() { return m_organizerHashCache; }
    QHash<QString, QImage> &organizerThumbCache() { return m_organizerThumbCache; }
    // Forgets the hashes and thumbnails of these assets and announces it, so that whatever
    // shows them asks again.
    void evictOrganizerCaches(const QStringList &fileNames);

    const std::shared_ptr<LayoutDragSession> &layoutDrag() const { return m_layoutDrag; }
    void setLayoutDrag(std::shared_ptr<LayoutDragSession> drag) { m_layoutDrag = std::move(drag); }

    int layoutHintPulse() const { return m_layoutHintPulse; }
    void setLayoutHintPulse(int value);

    const TaskHandle &thumbnailRefreshTask() const { return m_thumbnailRefreshTask; }
    void setThumbnailRefreshTask(const TaskHandle &task);

    // The window's filmstrip filler, made on first use (with the capture it snapshots through).
    preview::ThumbnailGenerator &thumbnailGenerator();
    bool hasThumbnailGenerator() const { return m_thumbnailGenerator != nullptr; }
    preview::PreviewCapture &previewCapture();

    // True while a seek brings the selection, the music and the page to a new playhead: a
    // change of the playhead seen meanwhile is the seek's own. Set by seek() only.
    bool isSeeking() const { return m_seeking; }
    void setSeeking(bool seeking) { m_seeking = seeking; }

    // Flips and answers the value it had (the pre-roll check runs on every second call).
    bool flipPrerollParity();
    bool prerollParity() const { return m_prerollParity; }

    const QList<KeyframeLayer> &keyframeLayers() const { return m_keyframeLayers; }
    void setKeyframeLayers(const QList<KeyframeLayer> &layers);

    QSet<QUuid> &pendingBackgroundPushes() { return m_pendingBackgroundPushes; }

    const FrameSets &frameSets() const { return m_services.frames; }

    // ---- Lifecycle ----
    // Shows the exported file in the file manager (when there is one) and clears the export
    // result.
    void dismissExportResult();
    // Clears the export result without showing anything: the overlay's "Done".
    void clearExportResult();
    // The overlay's "Show in Folder": shows the exported file (or the web set's folder) in the
    // file manager; false when there is none or nothing on this desktop could show it.
    bool revealExportedFile() const;

    // The document's change mark for an edit made while no undo manager is attached (with
    // one, the undo manager marks the document itself).
    void markDocumentEdited();

    // The preview page's rebuild and synchronisation.
    PreviewSync &previewSync() { return *m_previewSync; }

signals:
    void documentChanged();
    void undoManagerChanged();
    void isExportingChanged();
    void exportProgressChanged();
    void exportCompletedChanged();
    void webEmbedSnippetChanged();
    void exportFailureMessageChanged();
    void exportTaskChanged();
    void exportedFilePathChanged();
    void exportNoticeChanged();
    void needsPostExportRefreshChanged();
    void selectionChanged();
    void musicAdjustmentPreviewChanged();
    void musicPeaksChanged();
    void musicImportErrorChanged();
    void zoomTargetPickerChanged();
    void calloutRegionPickerChanged();
    void isExtractingMediaChanged();
    void mediaExtractionProgressChanged();
    // An extraction began, ended or was cancelled.
    void mediaExtractionsChanged();
    void mediaProcessingTitleChanged();
    void mediaImportErrorChanged();
    void backgroundImportErrorChanged();
    void layoutHintPulseChanged();
    void thumbnailRefreshTaskChanged();
    void thumbnailGeneratorChanged();
    void keyframeLayersChanged();
    void organizerCachesEvicted(const QStringList &fileNames);

private:
    template <typename T>
    void assign(T &field, const T &value, void (ProjectController::*changed)());
    void widenTextsWithoutMedia();
    void connectUndoEdits();
    void updateMediaExtractionProgress();

    Project &m_project;
    std::unique_ptr<preview::PreviewEngine> m_engine;
    QPointer<ProjectDocument> m_document;
    QPointer<UndoManager> m_undoManager;
    bool m_isExporting = false;
    double m_exportProgress = 0;
    bool m_exportCompleted = false;
    std::optional<QString> m_webEmbedSnippet;
    std::optional<QString> m_exportFailureMessage;
    TaskHandle m_exportTask;
    std::optional<QString> m_exportedFilePath;
    std::optional<ExportNotice> m_exportNotice;
    bool m_needsPostExportRefresh = false;
    SelectedItem m_selection;
    std::shared_ptr<library::MusicPlayer> m_musicPlayer;
    std::optional<QString> m_musicPlayerFilename;
    std::optional<MusicTrack> m_musicAdjustmentPreview;
    std::optional<QList<float>> m_musicPeaks;
    std::optional<QString> m_musicPeaksFilename;
    TaskHandle m_musicPeaksTask;
    std::optional<QString> m_musicImportError;
    std::shared_ptr<const ZoomTargetPickerContext> m_zoomTargetPicker;
    std::shared_ptr<const CalloutRegionPickerContext> m_calloutRegionPicker;
    bool m_isExtractingMedia = false;
    double m_mediaExtractionProgress = 0;
    QString m_mediaProcessingTitle = QStringLiteral("Processing Video");
    std::optional<QString> m_mediaImportError;
    QHash<int, double> m_mediaExtractions; // running, by ticket: the fraction done
    int m_finishedMediaExtractions = 0;    // finished while others still ran
    int m_lastMediaExtractionTicket = 0;
    QHash<int, std::function<void()>> m_mediaExtractionCancels; // of the running ones that can stop
    QHash<int, QString> m_mediaExtractionCancelLabels;          // of those offered under a name
    std::optional<QString> m_backgroundImportError;
    QMetaObject::Connection m_wakeConnection;
    QHash<QString, ClickDowns> m_clickDownsCache;
    QHash<QString, QString> m_organizerHashCache;
    QHash<QString, QImage> m_organizerThumbCache;
    std::shared_ptr<LayoutDragSession> m_layoutDrag;
    int m_layoutHintPulse = 0;
    TaskHandle m_thumbnailRefreshTask;
    std::unique_ptr<preview::PreviewCapture> m_previewCapture;
    std::unique_ptr<preview::ThumbnailGenerator> m_thumbnailGenerator;
    bool m_prerollParity = false;
    bool m_seeking = false;
    QList<KeyframeLayer> m_keyframeLayers;
    QSet<QUuid> m_pendingBackgroundPushes;

    ControllerServices m_services;
    Hooks m_hooks;
    QMetaObject::Connection m_undoEdits;
    std::unique_ptr<PreviewSync> m_previewSync;
};

} // namespace kinora
