/*
 * Turns a library item into the content of a media element or a logo. Pictures are answered
 * straight from the document's bytes. A video first tries the frames of an element that already
 * shows it, then joins an extraction running for the same file name, and only then starts one. The
 * waiting callbacks live in a child object of the controller; when an extraction finishes they are
 * taken out, one result is built and each of them gets it. The asset's presence is checked both
 * before an extraction and after it, since the project can change in between.
 */
#include "library/AssetContent.h"

#include "controller/ImageProbe.h"
#include "controller/ProjectController.h"
#include "document/ProjectDocument.h"
#include "library/AssetQueries.h"

#include <QHash>
#include <QPointer>

namespace kinora::library {
namespace {

using Done = std::function<void(std::optional<ScreenContent>)>;

const CursorSettings kDefaultCursor{true, 1.0, 0.65, std::nullopt};

// The extractions of library videos running for one controller, by asset file name, with
// everyone waiting for each. Owned by the controller, so nothing is answered once it is gone.
class AssetExtractions : public QObject
{
public:
    // Finds the controller's instance by object name among its direct children, or makes it on
    // first use. The class has no Q_OBJECT, so the downcast is a plain static_cast, which relies
    // on no other direct child carrying this name.
    static AssetExtractions &of(ProjectController &controller)
    {
        static const QString name = QStringLiteral("assetExtractions");
        if (auto *found = controller.findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
            return *static_cast<AssetExtractions *>(found);
        auto *made = new AssetExtractions(&controller);
        made->setObjectName(name);
        return *made;
    }

    // Whether an extraction of the asset runs; `done` then waits for it.
    bool join(const QString &filename, Done &done)
    {
        const auto running = m_waiting.find(filename);
        if (running == m_waiting.end())
            return false;
        // The callback is moved from only on this path; when the answer is false the caller still
        // holds it and can pass it to start().
        running->append(std::move(done));
        return true;
    }
    // Replaces a list already stored under the name, so call it only after join() has answered
    // false; otherwise the earlier waiters would be dropped unanswered.
    void start(const QString &filename, Done done) { m_waiting.insert(filename, {std::move(done)}); }
    // Removes the key together with its list, so a later request starts a new extraction instead
    // of joining one that has ended.
    QList<Done> finish(const QString &filename) { return m_waiting.take(filename); }

private:
    explicit AssetExtractions(QObject *parent)
        : QObject(parent)
    {
    }
    // A key is present from start() to finish(), and its list holds at least the callback that
    // started the extraction.
    QHash<QString, QList<Done>> m_waiting;
};

// Whether the asset is still listed and its bytes are held.
bool assetPresent(const ProjectDocument &document, const QString &filename)
{
    // Both halves are needed: an asset can lose its listing while the document still holds its
    // bytes, as deletion through the manifest does.
    return organizerItem(document, filename).has_value() && document.assets().contains(filename);
}

// Decides the cursor settings from cursorSrc alone: with a cursor track the defaults replace
// whatever the content brought along from another element, and without one the settings are
// emptied.
ScreenContent withDefaultCursor(ScreenContent content)
{
    content.cursor = content.cursorSrc ? std::optional(kDefaultCursor) : std::nullopt;
    return content;
}

void finishExtraction(ProjectController &controller, const OrganizerItem &item, int ticket, double longEdge,
                      const Result<FrameSetInfo, QString> &extracted)
{
    // Taken out before the outcome is looked at, so the waiters are answered on failure and
    // deletion too, then with an empty content.
    const QList<Done> waiting = AssetExtractions::of(controller).finish(item.filename);
    std::optional<ScreenContent> content;
    const ProjectDocument *document = controller.document();
    if (!extracted) {
        controller.setMediaImportError(
            QStringLiteral("Couldn't process that video. It may use an unsupported format."));
    } else if (!document || !assetPresent(*document, item.filename)) {
        // Deleted while its frames were made: an element would show a file the project lacks.
        if (document)
            controller.setMediaImportError(assetGoneMessage(item));
    } else {
        ScreenContent made;
        made.type = ScreenContent::Kind::video;
        made.src = assetUrl(item.filename);
        made.framesKey = extracted->framesKey;
        made.frameCount = extracted->frameCount;
        made.extractFps = extracted->extractFps;
        made.width = extracted->width;
        made.height = extracted->height;
        made.originalName = item.originalName;
        // The limit the extraction was asked to keep, not the size it produced; that is in width
        // and height.
        made.extractLongEdge = longEdge;
        made.cursorSrc = item.cursorSrc;
        content = withDefaultCursor(made);
    }
    // The ticket is ended before the callbacks run. They are walked from a local list, so one that
    // asks for the same video again does not disturb the loop.
    controller.endMediaExtraction(ticket);
    for (const Done &done : waiting)
        done(content);
}

void videoContent(ProjectController &controller, const OrganizerItem &item, Done done)
{
    const ProjectDocument *document = controller.document();
    if (!document)
        return done(std::nullopt);
    // An element would show a file the project no longer has.
    if (!assetPresent(*document, item.filename)) {
        controller.setMediaImportError(assetGoneMessage(item));
        return done(std::nullopt);
    }
    // Frames of an element that already shows the video are reused while the cache has them.
    if (const std::optional<ScreenContent> shown = screenContentForAsset(controller.project(), item.filename)) {
        // Content without a frame key or a frame count gives the cache nothing to look up and
        // counts as kept; only with both is the cache asked.
        const bool framesKept = !shown->framesKey || !shown->frameCount
                                || controller.frameSets().reusable(*shown->framesKey, *shown->frameCount);
        if (framesKept)
            return done(withDefaultCursor(*shown));
    }
    AssetExtractions &extractions = AssetExtractions::of(controller);
    if (extractions.join(item.filename, done))
        return;
    const AssetBytes bytes = document->assets().value(item.filename);

    // 2500 with a cursor track, 1750 without. The same value limits the extraction and, through
    // the completion callback, is recorded in the finished content.
    const double longEdge = item.cursorSrc ? kRecordingFrameEdge : kVideoFrameEdge;
    controller.setMediaProcessingTitle(QStringLiteral("Processing Video"));
    const int ticket = controller.beginMediaExtraction();
    // Stored before the extraction begins, so finishExtraction finds the waiter however soon the
    // result arrives.
    extractions.start(item.filename, std::move(done));
    // The callbacks can run after this function has returned, so they hold a QPointer, which turns
    // null once the controller is destroyed, and their own copy of the item.
    QPointer<ProjectController> guard(&controller);
    controller.frameSets().extractWithProgress(
        bytes, longEdge, kAssetExtractionRate, &extractions,
        [guard, ticket](double fraction) {
            if (guard)
                guard->reportMediaExtraction(ticket, fraction);
        },
        [guard, item, ticket, longEdge](const Result<FrameSetInfo, QString> &extracted) {
            if (guard)
                finishExtraction(*guard, item, ticket, longEdge, extracted);
        });
}

} // namespace

QString assetGoneMessage(const OrganizerItem &item)
{
    return QStringLiteral("\u201C%1\u201D is no longer in the project.").arg(item.originalName);
}

void screenContent(ProjectController &controller, const OrganizerItem &item, Done done)
{
    switch (item.kind) {
    case OrganizerItem::Kind::audio:
    case OrganizerItem::Kind::other:
        return done(std::nullopt);
    case OrganizerItem::Kind::image: {
        const ProjectDocument *document = controller.document();
        if (!document)
            return done(std::nullopt);
        // An element would show a file the project no longer has.
        if (!assetPresent(*document, item.filename)) {
            controller.setMediaImportError(assetGoneMessage(item));
            return done(std::nullopt);
        }
        return done(imageContent(controller, item));
    }
    case OrganizerItem::Kind::video:
        return videoContent(controller, item, std::move(done));
    }
}

ScreenContent imageContent(const ProjectController &controller, const OrganizerItem &item)
{
    ScreenContent content;
    content.type = ScreenContent::Kind::image;
    content.src = assetUrl(item.filename);
    content.originalName = item.originalName;
    const ProjectDocument *document = controller.document();
    if (!document)
        return content;
    const auto bytes = document->assets().constFind(item.filename);
    if (bytes == document->assets().cend())
        return content;
    // Bytes that cannot be read are passed on as an empty array, so a read failure needs no branch
    // of its own: whenever no size comes back, width and height stay as they were.
    if (const std::optional<QSize> size = imagePixelSize(bytes->readAll().valueOr(QByteArray()))) {
        content.width = size->width();
        content.height = size->height();
    }
    return content;
}

std::optional<ScreenContent> logoContentForAsset(ProjectController &controller, const OrganizerItem &item)
{
    // Cleared up front so that a message left by an earlier attempt is not taken for the outcome
    // of this one.
    controller.setMediaImportError(std::nullopt);
    const ProjectDocument *document = controller.document();
    if (!document)
        return std::nullopt;
    const auto bytes = document->assets().constFind(item.filename);
    if (bytes == document->assets().cend() || !organizerItem(*document, item.filename)) {
        controller.setMediaImportError(assetGoneMessage(item));
        return std::nullopt;
    }
    // Two frames or more are refused; a count of 1 goes on to imageContent, which reads the bytes
    // again for the pixel size.
    if (imageFrameCount(bytes->readAll().valueOr(QByteArray())) >= 2) {
        controller.setMediaImportError(QStringLiteral("That image is animated. Logos must be a single still frame."));
        return std::nullopt;
    }
    return imageContent(controller, item);
}

} // namespace kinora::library
