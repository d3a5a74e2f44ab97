#pragma once

#include "media/CursorTrackFile.h"
#include "model/Keyframes.h"
#include "model/Project.h"
#include "model/SceneElement.h"
#include "model/ScreenContent.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Files entering an open project: the bytes become document assets (named by a new UUID and
// the lower-cased extension), videos get their frame sets with progress on the controller,
// and the result becomes a media element, a logo or a new scene. Failures the user must see
// land in the controller's mediaImportError; a refused import stores nothing.
namespace kinora {

class ProjectController;

// Long-edge limits of the frames extracted from an imported file and from a recording.
inline constexpr double kImportedVideoLongEdge = 1750.0;
inline constexpr double kRecordingLongEdge = 2500.0;

struct VideoImportOptions
{
    std::optional<media::CursorTrack> cursorTrack; // stored beside the video
    std::optional<QString> origin;                   // "record" for recordings
    std::optional<QString> name;                     // shown name; the file's own name when absent
    double longEdge = kImportedVideoLongEdge;
};

struct VideoImportRun;

// A video import under way. cancel() stops it (so does the controller's
// cancelMediaExtractions() while its frames are extracted): nothing is stored or added, the
// frames made so far are removed, no error is reported and `done` runs at once with
// nothing. Cancelling a finished import does nothing.
class VideoImportHandle
{
public:
    VideoImportHandle() = default;
    explicit VideoImportHandle(std::shared_ptr<VideoImportRun> run) : m_run(std::move(run)) {}
    void cancel() const;
    bool isRunning() const;

private:
    std::shared_ptr<VideoImportRun> m_run;
};

// Imports the movie at `path`: its bytes are opened off the main thread (large files stay
// on disk and are read from there), its frames extracted into the frame cache while
// isExtractingMedia is true, then the cursor sidecars and the video are stored in the
// document. `done` runs once on the main thread with the video's content, or nothing when
// the import failed (mediaImportError says why) or was cancelled; it does not run when the
// controller is destroyed first. Any number of imports may run at once.
VideoImportHandle importVideo(ProjectController &controller, const QString &path, const VideoImportOptions &options,
                              std::function<void(std::optional<ScreenContent>)> done = {});

// A chosen, dropped or pasted file: a movie (by its extension) is imported as a video, then
// added to the scene that takes new media and the playhead moved into that scene unless
// playing; anything else must be a picture and is added as a still (importImage). With
// `replacing`, the media of that element is replaced instead. The work continues after the
// call returns; `finished` runs once it ended, with the content added (or put in), or nothing
// when the import failed, was refused or cancelled. It does not run when the controller is
// destroyed first. The handle stops a video's import; it is empty for a still (the media
// overlay's Cancel stops a picture that takes long).
VideoImportHandle importFile(ProjectController &controller, const QString &path,
                const std::optional<SceneElement> &replacing = std::nullopt,
                std::function<void(std::optional<ScreenContent>)> finished = {});

// Reads the picture at `path` off the GUI thread, fitted to the size the project uses it at
// (PictureDecode.h), and stores it as an asset. `done` runs on the GUI thread with its content,
// or nothing (with mediaImportError set) when it cannot be read, is no picture or is too
// large, or when it was cancelled; not after the controller is destroyed.
void importImage(ProjectController &controller, const QString &path,
                 std::function<void(std::optional<ScreenContent>)> done);
// The same for a picture handed over as bytes (pasted image data), shown to the user as `name`
// and stored under `extension`; bytes of another format are stored as PNG when it is "png".
void importImageData(ProjectController &controller, const QByteArray &bytes, const QString &extension,
                     const QString &name, std::function<void(std::optional<ScreenContent>)> done);

// Stores bytes as an asset named by a new UUID and `extension` (lower case, no dot) and
// answers the picture content pointing at it (its size when the bytes are a picture). With
// no document nothing is stored.
ScreenContent registerAsset(ProjectController &controller, const QByteArray &bytes, const QString &extension,
                            const QString &name);

// The scene that receives new media, made to fit `duration` (rounded up to a quarter second,
// 0.25 s to 600 s): the selected scene unless it is missing or already shows media, in
// which case a new scene is added. None while edits are refused.
ScenePtr addMediaToScene(ProjectController &controller, std::optional<double> duration);
// Appends "Scene N" of the duration (3 s without one), selects it, sends "scene_added" and
// extends music that ran to the end of the project.
ScenePtr addMediaAsNewScene(ProjectController &controller, std::optional<double> duration);
// Adds a media element showing `content` to `scene` ("Add Media"): in a device frame whose
// screen matches the content's aspect, else in a flat frame with rounded corners; centred,
// shifted right for each media element already there.
void addMediaElement(ProjectController &controller, const ScreenContent &content, const ScenePtr &scene,
                     std::optional<double> cornerRadius = std::nullopt);

// The same for a logo: animated pictures are refused before anything is stored.
void importLogo(ProjectController &controller, const QString &path,
                std::function<void(std::optional<ScreenContent>)> done);
void importLogoData(ProjectController &controller, const QByteArray &bytes, const QString &extension,
                    const QString &name, std::function<void(std::optional<ScreenContent>)> done);
// Adds a logo to the selected scene ("Add Logo"), at most 15 % of the project width, in the
// bottom-right corner; nothing when no scene is selected or it already has a logo.
void addLogo(ProjectController &controller, const ScreenContent &content);
// Replaces a logo's picture ("Replace Image"), keeping its size and position; or, without a
// logo, adds one to the selected scene when it has none. The picture is read in the background
// (importLogo); without a logo it is added only while that scene is still selected and has none.
void replaceLogoImage(ProjectController &controller, const std::optional<SceneElement> &logo, const QString &path);

// Copies chosen files into the document as assets only (no scene, no undo, no preview).
// Files that cannot be read are named in mediaImportError; the others are imported. Answers
// the stored names of the assets added, in the order of `paths`.
QStringList importFiles(ProjectController &controller, const QStringList &paths);

// The transform properties of a new media element: position x, y, z, rotation x, y, z and
// scale x, y, z, with no keyframes.
AnimationProps mediaTransformAnimation(double x, double y);

} // namespace kinora
