/*
 * Brings the user's videos and pictures into the project: stores the bytes as an asset under a
 * fresh name, describes them in a ScreenContent and hands that to the caller's callback.
 * importFile() tells by content which way a file goes, then swaps the media of an existing element
 * or finds a scene and adds an element. A video passes two background stages, opening and frame
 * extraction, tied together by one VideoImportRun; pictures and logos share importPicture(). The
 * controller, the document and the permission to edit can all change while a worker runs, so the
 * finishing steps check them again before storing.
 */
#include "controller/MediaImport.h"

#include "controller/ControllerText.h"
#include "controller/ElementStyles.h"
#include "controller/ElementUndo.h"
#include "controller/MediaProbe.h"
#include "controller/PictureImport.h"
#include "controller/Playhead.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "controller/SceneEdits.h"
#include "controller/SceneUndo.h"
#include "document/AssetBytes.h"
#include "document/FileNames.h"
#include "document/MimeTypes.h"
#include "document/ProjectDocument.h"
#include "model/ElementHelpers.h"
#include "model/FrameCatalog.h"
#include "model/Framing.h"
#include "platform/analytics/UsageAnalytics.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kinora {

// What an import's steps on the main thread and its cancellation share.
struct VideoImportRun
{
    QPointer<ProjectController> controller;
    // Created with the run and never null, so the run can read and raise it without a check; the
    // extraction worker shares it.
    ExtractionCancel cancel = std::make_shared<std::atomic_bool>(false);
    int ticket = 0; // while the frames are extracted
    std::function<void(std::optional<ScreenContent>)> done;
    QString storedExtension; // of the asset: what the content is, once the file was opened
    // Set once by finish(). Steps that arrive later, such as a worker's result after a
    // cancellation, look at it and do nothing.
    bool over = false;

    bool cancelled() const { return cancel->load(); }
    // Calls `done` the first time only.
    void finish(const std::optional<ScreenContent> &content)
    {
        if (over)
            return;
        // Marked over and emptied before the call: the callback may cancel this same run again,
        // and must then find it finished. Clearing `done` also releases whatever the callback
        // captured, though handles may keep the run alive.
        over = true;
        const auto answer = std::move(done);
        done = nullptr;
        if (answer)
            answer(content);
    }
    void stop()
    {
        if (over)
            return;
        // Raised before the caller is answered, so the worker is already being told to stop when
        // the callback runs.
        cancel->store(true);
        finish(std::nullopt);
    }
};

void VideoImportHandle::cancel() const
{
    // A handle without a run is normal: importFile() returns one for pictures and refused files,
    // and cancelling it does nothing.
    if (!m_run || m_run->over)
        return;
    // The controller drops the ticket first, so the overlay follows the imports that remain.
    if (m_run->ticket && m_run->controller)
        m_run->controller->cancelMediaExtraction(m_run->ticket);
    // Covers a run still being opened, which has no ticket yet. If the controller's cancellation
    // already reached stop() through the callback it was given, `over` makes this call do nothing.
    m_run->stop();
}

bool VideoImportHandle::isRunning() const
{
    return m_run && !m_run->over;
}

namespace {

// Frames per second, the upper limit handed to the extractor.
constexpr double kMaximumExtractionRate = 60.0;
// Seconds, like the next three: a video's scene length is rounded up to a multiple of this step
// and kept between the shortest and the longest.
constexpr double kDurationStep = 0.25;
constexpr double kShortestMedia = 0.25;
constexpr double kLongestMedia = 600.0;
constexpr double kStillSceneDuration = 3.0;
// How far a picture's width divided by its height may lie from a device's and still get that
// device's frame.
constexpr double kDeviceAspectTolerance = 0.02;
constexpr double kFlatCornerRadius = 0.1;
constexpr double kLargestCornerRadius = 0.5;
// A share of the visible height, by which each further media in a scene is shifted sideways.
constexpr double kMediaOffsetPerElement = 0.1;
// The logo's greatest width as a share of the project's width; the margin below is a share of its
// height and serves both edges.
constexpr double kLogoWidthShare = 0.15;
constexpr double kLogoMarginShare = 0.05;

using AssetEntry = ProjectManifest::AssetEntry;

QString assetURL(const QString &fileName)
{
    return kAssetUrlPrefix + fileName;
}

QString newStem()
{
    // A random UUID for each stored file, so two imports of the same file, or of two files with
    // one name, do not overwrite each other.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString lowerExtensionOf(const QString &path)
{
    return pathExtension(fileNameOf(path)).toLower();
}

QString quoted(const QString &name)
{
    return QStringLiteral("\u201C%1\u201D").arg(name);
}

AssetEntry entryFor(const QString &fileName, const QString &originalName, const QString &mediaType)
{
    AssetEntry entry;
    entry.filename = fileName;
    entry.originalName = originalName;
    entry.mediaType = mediaType;
    entry.addedAt = QDateTime::currentDateTimeUtc();
    return entry;
}

// The file itself (links resolved): large files stay on disk and are read when needed.
Result<AssetBytes, QString> openFileBytes(const QString &path)
{
    // Empty for a missing file and for a link whose target is gone, so both are reported as not
    // existing.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return Err(QStringLiteral("%1 does not exist").arg(path));
    return AssetBytes::fromFile(target);
}

void printLine(const QString &line)
{
    // Written with fputs, so a percent sign in a file name is not taken for a format. The flush
    // makes the line appear at once even when the output goes to a pipe.
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QString unreadableImageMessage(const QString &name)
{
    return QStringLiteral("Couldn't read the image %1.").arg(quoted(name));
}

// A file whose name is not valid UTF-8 reaches us with the bad bytes replaced, under a name
// no file has.
QString undecodableNameMessage(const QString &name)
{
    return QStringLiteral("%1 can't be opened because its name is not valid UTF-8 text. Rename the file, then "
                          "import it again.")
        .arg(quoted(name));
}

QString unprocessableVideoMessage(const QString &name)
{
    return QStringLiteral("Couldn't process the video %1. It may use an unsupported format.").arg(quoted(name));
}

// The size is used only for a picture that is too large; for other refusals callers pass an empty
// one.
QString refusalMessage(const ImageRefusal &refusal, const QString &name)
{
    if (refusal.kind == ImageRefusal::Kind::tooLarge)
        return QStringLiteral("The picture %1 is too large to import: %2 \u00D7 %3 pixels, at most %4 on a side.")
            .arg(quoted(name))
            .arg(refusal.size.width())
            .arg(refusal.size.height())
            .arg(kLargestImportedSide);
    return QStringLiteral("%1 isn't a picture or a video that can be imported.").arg(quoted(name));
}

// "“a”", "“a” and “b”", "“a”, “b” and “c”".
QString listOfNames(const QStringList &names)
{
    QStringList shown;
    for (const QString &name : names)
        shown << quoted(name);
    // Covers no name and one name, neither of which needs a comma or an "and".
    if (shown.size() < 2)
        return shown.join(QString());
    const QString last = shown.takeLast();
    return shown.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// False when the element is gone (deleted while its new video was processed) or edits are
// refused: nothing was replaced.
bool replaceMediaOf(ProjectController &controller, const QUuid &elementID, const ScreenContent &content)
{
    if (!controller.hooks().replaceMedia || controller.refusesEdits())
        return false;
    // Looked up anew by id, because the element may have been edited or moved while the file was
    // processed; the hook gets its present state.
    const std::optional<LocatedElement> found = locateElement(controller.project(), elementID);
    if (!found)
        return false;
    controller.hooks().replaceMedia(found->element, content);
    return true;
}

// The extension a movie is stored under: its name's when that names a movie, else the one of
// what its first bytes say it is (an .mp4 renamed .png is stored as .mp4, typed video/mp4).
QString movieExtensionOf(const QString &path)
{
    const QString named = lowerExtensionOf(path);
    if (isMovieFileName(fileNameOf(path)))
        return named;
    // Created once and shared by later calls; QMimeDatabase may be used from several threads, and
    // this runs on a worker.
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchContent);
    // The default type means that the content was not recognised, so the name's own extension is
    // kept, even an empty one.
    if (!type.isValid() || type.isDefault())
        return named;
    // Tested before the preferred suffix, so that types derived from QuickTime are stored as mov
    // as well.
    if (type.inherits(QStringLiteral("video/quicktime")))
        return QStringLiteral("mov");
    const QString suffix = type.preferredSuffix().toLower();
    return suffix.isEmpty() ? named : suffix;
}

// What the worker learns about a movie before its frames are extracted.
struct OpenedVideo
{
    QString storedExtension;
    std::optional<AssetBytes> bytes;
    QString readError;
    std::optional<VideoProbe> probe;
    QString probeError;
};

// Works from the path alone and touches neither controller nor document, so it can run off the
// main thread.
OpenedVideo openVideo(const QString &path)
{
    OpenedVideo opened;
    opened.storedExtension = movieExtensionOf(path);
    auto bytes = openFileBytes(path);
    if (!bytes) {
        opened.readError = bytes.error();
        return opened;
    }
    opened.bytes = *bytes;
    // The probe gets the resolved path too, so it looks at the file whose bytes were opened and
    // not at a link to it.
    auto probe = probeVideoFile(QFileInfo(path).canonicalFilePath());
    if (probe)
        opened.probe = *probe;
    else
        opened.probeError = probe.error();
    return opened;
}

struct StoredCursor
{
    QString cursorSrc;
    CursorSettings settings;
};

// The cursor sidecars of a recording under a new stem, before the video. A track that cannot
// be stored whole (an image id that is no file name, a number JSON cannot hold) stores
// nothing: the video comes without a cursor.
std::optional<StoredCursor> storeCursorTrack(ProjectDocument &document, const media::CursorTrack &track)
{
    const QString stem = newStem();
    const auto sidecars = track.sidecars(stem);
    if (!sidecars)
        return std::nullopt;
    const QString documentName = media::CursorTrackFile::documentName(stem);
    // All names are checked in a pass of their own before the first asset is added, so a bad name
    // in the last sidecar cannot leave the earlier ones behind in the document.
    for (const media::CursorTrack::Sidecar &sidecar : *sidecars) {
        if (!files::isSingleFileName(sidecar.name))
            return std::nullopt;
    }
    for (const media::CursorTrack::Sidecar &sidecar : *sidecars) {
        // One sidecar is the track's JSON document, recognised by its name; the others are stored
        // as PNG images of the cursor.
        const bool isTrack = sidecar.name == documentName;
        const AssetEntry entry = entryFor(sidecar.name, sidecar.name,
                                          isTrack ? QStringLiteral("application/json") : QStringLiteral("image/png"));
        (void)document.addAsset(entry, AssetBytes(sidecar.bytes));
    }
    // The style is left open, which lets addMediaElement() fill in the one a device frame prefers.
    return StoredCursor{assetURL(documentName), CursorSettings{true, 1.0, 0.65, std::nullopt}};
}

// The notice for a movie whose frames ran out well before the length its header gives (a
// file cut short); nothing when they cover it.
std::optional<QString> endedEarlyNotice(const QString &shownName, double probedSeconds, const FrameSetInfo &frames)
{
    // Written as negated comparisons so that NaN leaves here too, along with zero and negative
    // values; no division by a zero rate follows.
    if (!(probedSeconds > 0) || !(frames.extractFps > 0))
        return std::nullopt;
    const double decoded = double(frames.frameCount) / frames.extractFps;
    // The slack is two frames or 5 % of the length, whichever is more. At 30 frames per second,
    // 1500 frames of a 60 s video give 50 s; with 3 s of slack that is 53 and the notice appears.
    // For a 1 s video the two frames, about 0.07 s, decide.
    const double slack = std::max(2.0 / frames.extractFps, 0.05 * probedSeconds);
    if (decoded + slack >= probedSeconds)
        return std::nullopt;
    return QStringLiteral("The video %1 ended early: only %2 s of its %3 s could be read, and only that much was "
                          "imported.")
        .arg(quoted(shownName), QString::number(decoded, 'f', 1), QString::number(probedSeconds, 'f', 1));
}

// The last step of a video import, on the main thread. Past the check for a finished run, every
// way out ends the extraction ticket and then finishes the run, so the overlay does not stay up
// and the caller is answered once.
void finishVideoImport(ProjectController &controller, VideoImportRun &run, const AssetBytes &bytes,
                       const VideoImportOptions &options, const QString &shownName,
                       double probedSeconds, const Result<FrameSetInfo, QString> &extracted)
{
    // Cancelled: the ticket is gone and `done` has run; a set finished meanwhile stays in
    // the cache, which keeps nothing it must.
    if (run.over)
        return;
    const int ticket = run.ticket;
    // The message is set before the caller is answered, so a callback that looks at the controller
    // finds the reason already there.
    const auto fail = [&](const QString &message) {
        controller.setMediaImportError(message);
        controller.endMediaExtraction(ticket);
        run.finish(std::nullopt);
    };
    if (!extracted) {
        printLine(QStringLiteral("Media video extraction failed: ") + extracted.error());
        return fail(unprocessableVideoMessage(shownName));
    }
    ProjectDocument *document = controller.document();
    if (!document)
        return fail(QStringLiteral("The project window closed before the video could be imported."));
    // An export began meanwhile: nothing is stored; the caller learns the video was not added.
    if (controller.refusesEdits()) {
        controller.endMediaExtraction(ticket);
        return run.finish(std::nullopt);
    }

    const QString fileName = newStem() + QLatin1Char('.') + run.storedExtension;
    // The extension can come from the user's file name, so the whole name is checked before it
    // becomes an asset.
    if (!files::isSingleFileName(fileName))
        return fail(unprocessableVideoMessage(shownName));

    std::optional<StoredCursor> cursor;
    if (options.cursorTrack)
        cursor = storeCursorTrack(*document, *options.cursorTrack);

    // The media type follows the stored extension, not the original name, so a movie with a
    // misleading name is still typed as what it is. The original name is kept for display.
    AssetEntry entry = entryFor(fileName, shownName, mimeTypeForPathExtension(run.storedExtension));
    // The reason the sidecars are stored first: the video's entry has to name the cursor document.
    if (cursor)
        entry.cursorSrc = cursor->cursorSrc;
    entry.origin = options.origin;
    (void)document->addAsset(entry, bytes);

    // Points to two things: `src` to the stored movie, and `framesKey` with its count and rate to
    // the extracted frames in the cache. Width and height are those of the frames.
    ScreenContent content;
    content.type = ScreenContent::Kind::video;
    content.src = assetURL(fileName);
    content.framesKey = extracted->framesKey;
    content.frameCount = extracted->frameCount;
    content.extractFps = extracted->extractFps;
    content.width = extracted->width;
    content.height = extracted->height;
    content.originalName = shownName;
    content.extractLongEdge = options.longEdge;
    if (cursor) {
        content.cursorSrc = cursor->cursorSrc;
        content.cursor = cursor->settings;
    }
    controller.endMediaExtraction(ticket);
    // Not a failure: the message is shown, and the caller still gets the content with the frames
    // that could be read.
    if (const std::optional<QString> notice = endedEarlyNotice(shownName, probedSeconds, *extracted))
        controller.setMediaImportError(notice);
    run.finish(content);
}

} // namespace

// Gives a new media element all nine transform properties at rest: position at x and y, no depth
// or rotation, and a scale of 1. Each property gets its own new id, so two elements do not share
// any.
AnimationProps mediaTransformAnimation(double x, double y)
{
    AnimationProps animation;
    const std::pair<const char *, double> properties[] = {
        {"position.x", x}, {"position.y", y}, {"position.z", 0}, {"rotation.x", 0}, {"rotation.y", 0},
        {"rotation.z", 0}, {"scale.x", 1},    {"scale.y", 1},    {"scale.z", 1},
    };
    for (const auto &[name, value] : properties)
        animation.properties.append(AnimatedProperty{QUuid::createUuid(), QString::fromLatin1(name), value, {}});
    return animation;
}

// Opens and probes the file on one worker, then extracts frames on another, with steps on the main
// thread between and after. `done` does not run before this returns, so the caller can keep the
// handle first. If the controller is destroyed meanwhile, `done` is not called.
VideoImportHandle importVideo(ProjectController &controller, const QString &path, const VideoImportOptions &options,
                              std::function<void(std::optional<ScreenContent>)> done)
{
    // Clears the message of an earlier import, so an error found afterwards belongs to this one.
    controller.setMediaImportError(std::nullopt);
    const QString shownName = options.name.value_or(fileNameOf(path));
    // Shared by the returned handle and the callbacks of both stages; it lives as long as one of
    // them does.
    auto run = std::make_shared<VideoImportRun>();
    run->controller = &controller;
    run->done = std::move(done);
    if (controller.refusesEdits()) {
        // Answered later, as an import that ran would be.
        QMetaObject::invokeMethod(&controller, [run] { run->finish(std::nullopt); }, Qt::QueuedConnection);
        return VideoImportHandle(run);
    }

    // The watcher belongs to the controller: nothing continues once the window is gone.
    auto *watcher = new QFutureWatcher<OpenedVideo>(&controller);
    QObject::connect(watcher, &QFutureWatcherBase::finished, &controller, [watcher, &controller, path, options,
                                                                           shownName, run] {
        const OpenedVideo opened = watcher->result();
        watcher->deleteLater();
        // Cancelled while the file was being opened: `done` has run and there is no ticket to end.
        if (run->over)
            return;
        run->storedExtension = opened.storedExtension;
        if (!opened.bytes) {
            controller.setMediaImportError(QStringLiteral("Couldn't read the video %1.").arg(quoted(shownName)));
            return run->finish(std::nullopt);
        }
        if (!opened.probe) {
            printLine(QStringLiteral("Media video extraction failed: ") + opened.probeError);
            controller.setMediaImportError(unprocessableVideoMessage(shownName));
            return run->finish(std::nullopt);
        }
        // The ticket is taken only now, so a file that cannot be opened or probed fails without
        // extraction progress. The callback lets the controller stop this run when the
        // cancellation starts on its side.
        run->ticket = controller.beginMediaExtraction([run] { run->stop(); });
        // Cancelled by someone watching the overlay come up.
        if (run->over)
            return controller.cancelMediaExtraction(run->ticket);
        const AssetBytes bytes = *opened.bytes;
        // The extraction's callbacks hold the controller weakly, since the function that runs them
        // is replaceable and may call late.
        QPointer<ProjectController> guard(&controller);
        const int ticket = run->ticket;
        // The bytes opened for the extraction are also the ones stored as the asset later, so the
        // file is not looked up by its path a second time.
        controller.frameSets().extractWithProgress(
            bytes, options.longEdge, kMaximumExtractionRate, &controller,
            [guard, ticket](double fraction) {
                if (guard)
                    guard->reportMediaExtraction(ticket, fraction);
            },
            [guard, run, path, bytes, options, shownName,
             probedSeconds = opened.probe->duration](const Result<FrameSetInfo, QString> &extracted) {
                if (guard)
                    finishVideoImport(*guard, *run, bytes, options, shownName, probedSeconds, extracted);
            },
            run->cancel);
    });
    // Started after the connection is made, so the result cannot arrive before something listens.
    // The worker gets its own copy of the path.
    watcher->setFuture(QtConcurrent::run([path] { return openVideo(path); }));
    return VideoImportHandle(run);
}

// Stores picture bytes under a new name and describes them. importPicture() calls it after
// checking that there is a document and that edits are allowed.
ScreenContent registerAsset(ProjectController &controller, const QByteArray &bytes, const QString &extension,
                            const QString &name)
{
    const QString fileName = newStem() + QLatin1Char('.') + extension;
    if (ProjectDocument *document = controller.document())
        (void)document->addAsset(entryFor(fileName, name, mimeTypeForPathExtension(extension)), AssetBytes(bytes));
    ScreenContent content;
    content.type = ScreenContent::Kind::image;
    content.src = assetURL(fileName);
    // Measured from the stored bytes, which may be smaller than the user's file. If they give no
    // size, width and height stay unset and addMediaElement() keeps the flat frame.
    if (const std::optional<QSize> size = imagePixelSize(bytes)) {
        content.width = size->width();
        content.height = size->height();
    }
    content.originalName = name;
    return content;
}

namespace {

// Decides whether animation is accepted: media may move, a logo has to be a single still.
enum class PictureUse { media, logo };

// The one road of a user's picture into the document: prepared off the GUI thread at the size
// the project uses it at, then stored as an asset on the GUI thread.
void importPicture(ProjectController &controller, PictureRequest request, const QString &name, PictureUse use,
                   std::function<void(std::optional<ScreenContent>)> done)
{
    controller.setMediaImportError(std::nullopt);
    // Read from the project here, before the background work starts, so the worker needs no access
    // to it.
    request.useSide = pictureUseSide(controller.project().width(), controller.project().height());
    if (use == PictureUse::logo)
        request.frames = PictureFrames::stillOnly;
    QPointer<ProjectController> guard(&controller);
    preparePictureInBackground(controller, std::move(request), [guard, name, done](const PictureOutcome &outcome) {
        const auto answer = [&done](const std::optional<ScreenContent> &content) {
            if (done)
                done(content);
        };
        // With the controller gone nobody is answered; in every other case below `done` runs once,
        // with content or with nothing.
        if (!guard)
            return;
        ProjectController &c = *guard;
        if (!outcome.picture) {
            switch (outcome.problem.kind) {
            // The user's own wish, so no message is set, but the caller still gets its answer.
            case PictureProblem::Kind::cancelled: break;
            case PictureProblem::Kind::unreadable: c.setMediaImportError(unreadableImageMessage(name)); break;
            case PictureProblem::Kind::animated:
                c.setMediaImportError(QStringLiteral("That image is animated. Logos must be a single still frame."));
                break;
            case PictureProblem::Kind::tooLarge:
                c.setMediaImportError(refusalMessage({ImageRefusal::Kind::tooLarge, outcome.problem.size}, name));
                break;
            case PictureProblem::Kind::notAPicture:
                c.setMediaImportError(refusalMessage({ImageRefusal::Kind::notAnImage, {}}, name));
                break;
            }
            return answer(std::nullopt);
        }
        // An element whose picture was never stored would show nothing in a project that is
        // no longer anyone's document.
        if (!c.document() || c.refusesEdits())
            return answer(std::nullopt);
        answer(registerAsset(c, outcome.picture->bytes, outcome.picture->extension, name));
    });
}

// Only the path is passed, so the file is not read here on the main thread.
PictureRequest pictureFileRequest(const QString &path)
{
    PictureRequest request;
    request.path = path;
    request.extension = lowerExtensionOf(path);
    return request;
}

PictureRequest pictureDataRequest(const QByteArray &bytes, const QString &extension)
{
    PictureRequest request;
    request.bytes = bytes;
    request.extension = extension;
    // Bytes to be stored as PNG that hold another format (pasted JPEG or TIFF) are redrawn.
    if (extension == QLatin1String("png"))
        request.encoding = PictureEncoding::png;
    return request;
}

} // namespace

void importImage(ProjectController &controller, const QString &path,
                 std::function<void(std::optional<ScreenContent>)> done)
{
    importPicture(controller, pictureFileRequest(path), fileNameOf(path), PictureUse::media, std::move(done));
}

void importImageData(ProjectController &controller, const QByteArray &bytes, const QString &extension,
                     const QString &name, std::function<void(std::optional<ScreenContent>)> done)
{
    importPicture(controller, pictureDataRequest(bytes, extension), name, PictureUse::media, std::move(done));
}

namespace {

// The last two are both refused by importFile() but with different messages: `neither` was opened
// and not recognised, `unreadable` could not be opened.
enum class ImportKind { picture, video, neither, unreadable };

// What the file holds, told from its first bytes (never the whole file): a picture, a movie
// or neither. Only a file whose content no format claims counts as a movie by its name, for
// containers without a signature; the movie import then probes it. A file that cannot be
// opened goes by its name, to be reported by the import of that kind.
ImportKind importKindOf(const QString &path)
{
    QFile file(path);
    // A missing clip.mp4 counts as a video, so the video import reports it. A missing photo.png,
    // or a movie name with a replacement character in it, is unreadable and gets its message from
    // importFile().
    if (!file.open(QIODevice::ReadOnly))
        return isMovieFileName(fileNameOf(path)) && !path.contains(QChar::ReplacementCharacter) ? ImportKind::video
                                                                                                 : ImportKind::unreadable;
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForData(&file);
    // Looks at the ancestors too, because a type can belong to a family by descent although its
    // own name starts otherwise.
    const auto isOf = [&type](QLatin1StringView family) {
        if (type.name().startsWith(family))
            return true;
        const QStringList ancestors = type.allAncestors();
        return std::any_of(ancestors.begin(), ancestors.end(),
                           [family](const QString &name) { return name.startsWith(family); });
    };
    if (isOf(QLatin1StringView("video/")))
        return ImportKind::video;
    if (isOf(QLatin1StringView("image/")))
        return ImportKind::picture;
    // The type lookup read from the file, so the position is set back before Qt's image readers
    // look for a signature at the start. They may know formats that the MIME database does not
    // place among images.
    file.seek(0);
    if (!QImageReader::imageFormat(&file).isEmpty())
        return ImportKind::picture;
    if (type.isDefault() && isMovieFileName(fileNameOf(path)))
        return ImportKind::video;
    return ImportKind::neither;
}

} // namespace

// Only a video gives a handle that can cancel something. A refused file calls `finished` before
// this returns; an accepted one calls it later, unless the controller is gone by then.
VideoImportHandle importFile(ProjectController &controller, const QString &path,
                             const std::optional<SceneElement> &replacing,
                             std::function<void(std::optional<ScreenContent>)> finished)
{
    const auto report = [&finished](const std::optional<ScreenContent> &content) {
        if (finished)
            finished(content);
        return VideoImportHandle();
    };
    // Without scene editing's replacement the file would only become an unused asset.
    if (replacing && !controller.hooks().replaceMedia)
        return report(std::nullopt);
    QPointer<ProjectController> guard(&controller);
    const ImportKind kind = importKindOf(path);
    if (kind == ImportKind::unreadable || kind == ImportKind::neither) {
        // Refused at once: a large file of another kind is never read whole.
        const QString name = fileNameOf(path);
        // The general message, replaced just below when the file could not even be opened.
        QString message = refusalMessage(ImageRefusal{ImageRefusal::Kind::notAnImage, {}}, name);
        if (kind == ImportKind::unreadable)
            message = name.contains(QChar::ReplacementCharacter) ? undecodableNameMessage(name)
                                                                 : unreadableImageMessage(name);
        controller.setMediaImportError(message);
        return report(std::nullopt);
    }
    if (kind == ImportKind::video) {
        if (replacing) {
            // Only the id is kept: the element passed in may be out of date when the extraction
            // ends.
            const QUuid id = replacing->id;
            return importVideo(controller, path, {}, [guard, id, finished](std::optional<ScreenContent> content) {
                if (!guard)
                    return;
                // The caller hears of success only when the element really took the video, not
                // merely because the file was imported.
                const bool replaced = content && replaceMediaOf(*guard, id, *content);
                if (finished)
                    finished(replaced ? content : std::nullopt);
            });
        }
        controller.setMediaProcessingTitle(QStringLiteral("Processing Video"));
        return importVideo(controller, path, {}, [guard, finished](std::optional<ScreenContent> content) {
            if (!guard)
                return;
            if (!content) {
                if (finished)
                    finished(std::nullopt);
                return;
            }
            ProjectController &c = *guard;
            // The scene is chosen after the extraction, when the length is known, so it depends on
            // the selection at that moment and not at the start of the import.
            const ScenePtr scene = addMediaToScene(c, content->videoDuration());
            addMediaElement(c, *content, scene);
            seekIntoSceneWithNewMedia(c, scene);
            if (finished)
                finished(content);
        });
    }

    std::optional<QUuid> replacingID;
    if (replacing)
        replacingID = replacing->id;
    importImage(controller, path, [guard, replacingID, finished](std::optional<ScreenContent> content) {
        if (!guard)
            return;
        ProjectController &c = *guard;
        if (content && replacingID) {
            // Without a replacement the caller is told that nothing came of it, as for a picture
            // that could not be read.
            if (!replaceMediaOf(c, *replacingID, *content))
                content.reset();
        } else if (content) {
            // A picture has no length of its own: an existing scene keeps its duration, and a new
            // one gets the length for stills.
            const ScenePtr scene = addMediaToScene(c, std::nullopt);
            addMediaElement(c, *content, scene);
            bringSceneWithNewMediaIntoView(c, scene);
        }
        if (finished)
            finished(content);
    });
    return VideoImportHandle();
}

// Finds the scene for new media: the selected one if it has no media yet, else a new one. Null
// when edits are refused, which addMediaElement() accepts and ignores.
ScenePtr addMediaToScene(ProjectController &controller, std::optional<double> duration)
{
    if (controller.refusesEdits())
        return nullptr;
    std::optional<double> d;
    // Rounded up so that the end of the video is not cut: 7.3 s becomes 7.5. Then limited: 0.1 s
    // gives 0.25 and 900 s gives 600.
    if (duration)
        d = std::clamp(std::ceil(*duration / kDurationStep) * kDurationStep, kShortestMedia, kLongestMedia);
    const ScenePtr scene = controller.project().selectedScene();
    if (!scene || scene->elementCount(SceneElement::Kind::media) > 0)
        return addMediaAsNewScene(controller, d);
    if (!d)
        return scene;
    // A scene that already holds something, such as text, is only ever lengthened: at 5 s it stays
    // 5 for a 3 s video. An empty scene takes the video's length, even if that is shorter.
    if (!scene->elements().isEmpty() && scene->duration() >= *d)
        return scene;
    // No refresh here, because the preview is refreshed when the element is inserted.
    setSceneDuration(controller, scene, *d, SceneRefresh::none);
    return scene;
}

// The length is used as given; addMediaToScene() has already rounded and limited it. Without one
// the scene lasts 3 s.
ScenePtr addMediaAsNewScene(ProjectController &controller, std::optional<double> duration)
{
    if (controller.refusesEdits())
        return nullptr;
    Project &project = controller.project();
    // Has to be read before the scene is added, since the music is extended afterwards in relation
    // to where it ended in the old project.
    const double before = musicEndMark(project);
    selectAdded(controller, {});
    const ScenePtr scene = project.addScene(newSceneLabel(project), duration.value_or(kStillSceneDuration));
    project.setSelectedSceneID(scene->id());
    // The new scene and the longer music are registered under this one name, the same one the
    // element's insertion uses.
    const QString name = ControllerText::tr("Add Media");
    registerSceneInsertUndo(controller, scene->id(), name);
    analytics::trackEvent(QStringLiteral("scene_added"), {{QStringLiteral("method"), QStringLiteral("media")}});
    extendMusicToProjectEnd(controller, before, name);
    return scene;
}

// Chooses a frame from the picture's proportions, asks the placement hook where it goes, and
// inserts the element as an undoable step. A given corner radius counts only for the flat frame.
void addMediaElement(ProjectController &controller, const ScreenContent &content, const ScenePtr &scene,
                     std::optional<double> cornerRadius)
{
    if (!scene || controller.refusesEdits())
        return;
    // Counted before the insertion, so it is the number of media already there: the first gets no
    // shift and, without an original name, is called "Media 1".
    const int n = scene->elementCount(SceneElement::Kind::media);
    // A copy, because the cursor style may be filled in below.
    ScreenContent shown = content;

    std::optional<FrameDescriptor> frame = FrameCatalog::descriptor(QStringLiteral("flat"));
    bool inDevice = false;
    // Both sides must be known and positive before one is divided by the other; otherwise the flat
    // frame stays.
    if (content.width && content.height && *content.width > 0 && *content.height > 0) {
        const double aspect = double(*content.width) / double(*content.height);
        if (const auto entry = FrameCatalog::deviceEntry(aspect, kDeviceAspectTolerance)) {
            if (auto device = FrameCatalog::descriptor(entry->id)) {
                frame = std::move(device);
                inDevice = true;
                // Fills a gap only: a cursor that already has a style keeps it.
                if (entry->preferredCursorStyle && shown.cursor && !shown.cursor->style)
                    shown.cursor->style = entry->preferredCursorStyle;
            }
        }
    }
    if (!inDevice && frame) {
        // No radius given means 0.1, and 0.8 is cut to 0.5. Zero or less leaves the radius that
        // the catalogue gives the flat frame.
        const double r = cornerRadius.value_or(kFlatCornerRadius);
        if (r > 0)
            frame->cornerRadius = std::min(r, kLargestCornerRadius);
    }

    FramingSpec spec;
    if (const auto centered = PlacementPreset::preset(QStringLiteral("centered")))
        spec = centered->spec;
    spec.presetID = QStringLiteral("centered");

    std::optional<MediaPlacement> placement;
    // Asked after the frame and its corners are settled, since the placement depends on them.
    // Without the hook or a placement the element sits at the origin with no framing set.
    if (controller.hooks().placeMedia && frame)
        placement = controller.hooks().placeMedia(*scene, shown, *frame, spec);
    // With a visible height of 4 and two media already present, the new one moves by 0.1 × 4 × 2 =
    // 0.8, so it does not cover them exactly.
    const double x = placement ? placement->x + kMediaOffsetPerElement * placement->visibleHeight * n : 0.0;
    const double y = placement ? placement->y : 0.0;

    SceneElement element;
    element.id = QUuid::createUuid();
    element.kind = SceneElement::Kind::media;
    element.key = makeObjectKey(SceneElement::Kind::media);
    element.name = shown.originalName.value_or(QStringLiteral("Media %1").arg(n + 1));
    element.isAuthored = false;
    // The position is stored twice, here as animated properties and below in the element's own x
    // and y; both come from the same values and have to agree.
    element.animation = mediaTransformAnimation(x, y);
    element.content = shown;
    element.frame = frame;
    if (placement)
        element.framing = placement->framing;
    element.x = x;
    element.y = y;
    element.z = 0;
    // Selected only after the insertion succeeded, so the selection cannot name an element that is
    // in no scene.
    if (insertElement(controller, element, scene, ControllerText::tr("Add Media")))
        selectAdded(controller, SelectedItem::element(element.id));
}

void importLogo(ProjectController &controller, const QString &path,
                std::function<void(std::optional<ScreenContent>)> done)
{
    importPicture(controller, pictureFileRequest(path), fileNameOf(path), PictureUse::logo, std::move(done));
}

void importLogoData(ProjectController &controller, const QByteArray &bytes, const QString &extension,
                    const QString &name, std::function<void(std::optional<ScreenContent>)> done)
{
    importPicture(controller, pictureDataRequest(bytes, extension), name, PictureUse::logo, std::move(done));
}

// Puts a logo into the lower right corner of the selected scene. A scene takes one logo; with one
// present, or no scene selected, nothing happens.
void addLogo(ProjectController &controller, const ScreenContent &content)
{
    const Project &project = controller.project();
    const ScenePtr scene = project.selectedScene();
    if (!scene || scene->elementCount(SceneElement::Kind::logo) > 0)
        return;
    const double W = std::max(project.width(), 1);
    const double H = std::max(project.height(), 1);
    const double w0 = content.width ? double(*content.width) : 0.0;
    const double h0 = content.height ? double(*content.height) : 0.0;
    // In a 1920 × 1080 project the limit is 288. A 600 × 300 logo becomes 288 × 144, a 100 × 50
    // one keeps its size, and one of unknown size gets a square of 288.
    const double limit = kLogoWidthShare * W;
    double width = limit;
    double height = limit;
    if (w0 > 0) {
        width = std::min(limit, w0);
        height = h0 > 0 ? width * h0 / w0 : width;
    }
    // Taken from the height for both edges, so the gaps at the right and the bottom are equal: 54
    // in a project 1080 high.
    const double margin = kLogoMarginShare * H;

    SceneElement element;
    element.id = QUuid::createUuid();
    element.kind = SceneElement::Kind::logo;
    element.key = makeObjectKey(SceneElement::Kind::logo);
    element.name = QStringLiteral("Logo %1").arg(scene->elementCount(SceneElement::Kind::logo) + 1);
    element.isAuthored = false;
    AnimationProps animation;
    // Unlike media, a logo's animated x and y start at 0, while its place is held by the element's
    // own x and y below.
    const std::pair<const char *, double> properties[] = {
        {"opacity", 1}, {"x", 0}, {"y", 0}, {"scale", 1}, {"rotation", 0}};
    for (const auto &[name, value] : properties)
        animation.properties.append(AnimatedProperty{QUuid::createUuid(), QString::fromLatin1(name), value, {}});
    element.animation = animation;
    element.content = content;
    element.logoWidth = width;
    // Measured to the logo's top left corner: the 288 × 144 logo of the example lands at 1920 −
    // 288 − 54 = 1578 and 1080 − 144 − 54 = 882.
    element.x = W - width - margin;
    element.y = H - height - margin;
    if (insertElement(controller, element, scene, ControllerText::tr("Add Logo")))
        selectAdded(controller, SelectedItem::element(element.id));
}

// With a logo given, its image is swapped once the new one is ready; without one, a logo is added
// to the selected scene.
void replaceLogoImage(ProjectController &controller, const std::optional<SceneElement> &logo, const QString &path)
{
    QPointer<ProjectController> guard(&controller);
    if (logo) {
        // The logo is remembered by id, because the copy passed in may be out of date when the
        // picture has been prepared.
        importLogo(controller, path, [guard, id = logo->id](const std::optional<ScreenContent> &content) {
            if (guard && content)
                setLogoImage(*guard, id, *content);
        });
        return;
    }
    const auto takesLogo = [](const ScenePtr &scene) {
        return scene && scene->elementCount(SceneElement::Kind::logo) == 0;
    };
    const ScenePtr scene = controller.project().selectedScene();
    // Checked before the picture is prepared, to spare the work, and again in the callback,
    // because the user may have chosen another scene or added a logo meanwhile.
    if (!takesLogo(scene))
        return;
    importLogo(controller, path, [guard, takesLogo, sceneID = scene->id()](const std::optional<ScreenContent> &content) {
        // The logo goes to the scene it was chosen for, while it still takes one.
        if (!guard || !content || !guard->project().selectedScene()
            || guard->project().selectedScene()->id() != sceneID || !takesLogo(guard->project().selectedScene()))
            return;
        addLogo(*guard, *content);
    });
}

// Stores files as assets without making elements of them, before it returns. One that cannot be
// opened does not stop the others. The result holds the stored names, not the original ones, of
// the files the document accepted.
QStringList importFiles(ProjectController &controller, const QStringList &paths)
{
    controller.setMediaImportError(std::nullopt);
    QStringList unreadable;
    QStringList added;
    for (const QString &path : paths) {
        const auto bytes = openFileBytes(path);
        if (!bytes) {
            unreadable << fileNameOf(path);
            continue;
        }
        ProjectDocument *document = controller.document();
        if (!document)
            continue;
        const QString extension = lowerExtensionOf(path);
        const QString fileName = newStem() + QLatin1Char('.') + extension;
        // The original name comes from the path as given, even when that is a link and the bytes
        // come from its target.
        if (document->addAsset(entryFor(fileName, fileNameOf(path), mimeTypeForPathExtension(extension)), *bytes))
            added << fileName;
    }
    // One message names all the files that failed, since setting one for each would leave only the
    // last to be seen.
    if (!unreadable.isEmpty())
        controller.setMediaImportError(QStringLiteral("Couldn't read %1.").arg(listOfNames(unreadable)));
    return added;
}

} // namespace kinora
