/*
 * Makes small upright pictures from image files, image bytes and movies, and works out the titles
 * shown beside them. Images go through one shared reader routine that shrinks while decoding where
 * it can. Movies are opened, decoded up to the first picture, then scaled and turned; movie bytes
 * first go to a temporary file so that they take the same path. Failures end in an empty optional,
 * with some movie failures also logged. Titles are cut by grapheme and then compared across the
 * list.
 */
#include "library/OrganizerPictures.h"

#include "controller/ImageProbe.h"
#include "document/MimeTypes.h"
#include "media/FrameSelection.h"
#include "platform/MediaCodec.h"
#include "platform/MediaConvert.h"
#include "platform/MediaInput.h"
#include "platform/PrivateFiles.h"

#include <QBuffer>
#include <QImageReader>
#include <QLoggingCategory>
#include <QTextBoundaryFinder>
#include <QTransform>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcOrganizerPictures, "kinora.library.pictures")

namespace kinora::library {
namespace {

std::optional<QImage> thumbnailFrom(QImageReader &reader, int maxPixelSize)
{
    if (maxPixelSize < 1)
        return std::nullopt;
    // This limit is static in QImageReader, so it holds for every reader in the process, not just
    // this one.
    reader.setAllocationLimit(kPictureDecodeLimitMiB);
    reader.setAutoTransform(true);
    // The stored size: a quarter turn changes which side is which, not the longer side's length.
    const QSize stored = reader.size();
    // Scaling during the read avoids holding the full picture where the format allows it. For 4000
    // by 3000 and a limit of 160 the scale is 0.04, giving 160 by 120. The lower bound of 1 keeps
    // very thin pictures from rounding to an empty size: 4000 by 10 would give a height of 0.
    if (stored.isValid() && !stored.isEmpty() && std::max(stored.width(), stored.height()) > maxPixelSize) {
        const double scale = double(maxPixelSize) / std::max(stored.width(), stored.height());
        reader.setScaledSize(QSize(std::max(1, int(std::lround(stored.width() * scale))),
                                   std::max(1, int(std::lround(stored.height() * scale)))));
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Catches pictures whose size the reader could not tell beforehand and which were therefore
    // decoded in full.
    if (std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The first decoded picture of the stream; none at the end of the file without one.
std::optional<media::Frame> firstFrame(media::MediaInput &input, int streamIndex)
{
    auto decoder = media::CodecContext::openDecoder(input.stream(streamIndex), 1);
    if (!decoder) {
        qCDebug(lcOrganizerPictures).noquote() << "no poster:" << decoder.error().message;
        return std::nullopt;
    }
    input.keepOnlyStream(streamIndex);
    media::Packet packet;
    media::Frame frame;
    bool draining = false;
    // A decoder may need several packets before it gives a picture, so each turn sends at most one
    // packet and then asks for a frame.
    while (true) {
        if (!draining) {
            auto more = input.readPacket(packet);
            if (!more)
                return std::nullopt;
            // Packets of other streams must not reach this decoder.
            if (*more && packet->stream_index != streamIndex)
                continue;
            // At the end of the file a null packet tells the decoder to hand out pictures it still
            // holds back, which matters for very short movies.
            draining = !*more;
            auto sent = decoder->sendPacket(draining ? nullptr : packet.get());
            packet.unref();
            // A damaged packet is not fatal, since a later one may still decode; other send errors
            // end the search.
            if (!sent && sent.error().code != AVERROR_INVALIDDATA)
                return std::nullopt;
        }
        auto got = decoder->receiveFrame(frame);
        if (!got) {
            // Skipping bad data makes sense just while packets remain. During draining nothing
            // more is sent, so the error is final.
            if (got.error().code == AVERROR_INVALIDDATA && !draining)
                continue;
            return std::nullopt;
        }
        if (*got == media::Received::item)
            return frame;
        // Once draining, a turn without a picture means none will come; looping on would never
        // end.
        if (*got == media::Received::end || draining)
            return std::nullopt;
    }
}

// Rotation is clockwise: 6 is a quarter turn, 8 three quarters. Other values, including those that
// stand for mirrored pictures, return the image as it is.
QImage turned(const QImage &image, int orientation)
{
    switch (orientation) {
    case 6: return image.transformed(QTransform().rotate(90));
    case 8: return image.transformed(QTransform().rotate(270));
    // Mirroring on both axes equals a half turn and needs no resampling.
    case 3: return image.mirrored(true, true);
    default: return image;
    }
}

// Counts characters as a reader sees them, so a letter with combining marks or a joined emoji
// counts once, whatever its number of UTF-16 units.
int graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// The text up to the start of its `count`-th grapheme from the end.
QString withoutLastGraphemes(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    for (int i = 0; i < count; ++i) {
        // Fewer graphemes than asked for: nothing remains.
        if (finder.toPreviousBoundary() < 0)
            return QString();
    }
    return text.left(finder.position());
}

} // namespace

std::optional<QImage> makeThumbnail(const QString &path, int maxPixelSize)
{
    QImageReader reader(path);
    return thumbnailFrom(reader, maxPixelSize);
}

std::optional<QImage> makeThumbnail(const QByteArray &data)
{
    // Declared before the reader so that it is destroyed after it; the reader keeps just a pointer
    // to the buffer.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return thumbnailFrom(reader, kAssetThumbnailSide);
}

std::optional<QImage> makeVideoPoster(const QString &path)
{
    auto input = media::MediaInput::openFile(path);
    if (!input) {
        qCDebug(lcOrganizerPictures).noquote() << "no poster for" << path << ":" << input.error().message;
        return std::nullopt;
    }
    const int index = input->firstStream(AVMEDIA_TYPE_VIDEO);
    if (index < 0)
        return std::nullopt;
    // The turn is stored with the stream and is not applied by decoding, so it is read here and
    // passed on with the frame.
    const int orientation = media::orientationFor(media::displayMatrix(input->stream(index)));
    const std::optional<media::Frame> frame = firstFrame(*input, index);
    if (!frame)
        return std::nullopt;
    return uprightVideoPicture(frame->get(), orientation, kVideoPosterSide);
}

std::optional<QImage> uprightVideoPicture(const AVFrame *frame, int orientation, int maxSide)
{
    if (!frame || frame->width < 1 || frame->height < 1)
        return std::nullopt;
    // Scaling comes before turning, so the rotation works on the already fitted picture.
    const QSize scaled = media::scaledSize(QSize(frame->width, frame->height), orientation, maxSide);
    const media::PictureFormat target{scaled.width(), scaled.height(), AV_PIX_FMT_BGRA, AVCOL_SPC_BT709,
                                      AVCOL_RANGE_JPEG};
    auto scaler = media::Scaler::create(media::pictureFormatOf(frame), target, media::Scaler::Filter::bilinear);
    if (!scaler)
        return std::nullopt;
    // BGRA bytes are QImage's RGB32 on little-endian machines.
    QImage image(scaled, QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    // BGRA is packed into one plane, so the other entries stay null. The stride comes from the
    // image itself, because QImage decides how long its rows are.
    uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (!scaler->scale(frame, planes, strides))
        return std::nullopt;
    return turned(image, orientation);
}

std::optional<QImage> makeVideoPoster(const AssetBytes &bytes, const QString &pathExtension)
{
    auto file = files::TemporaryFile::create(QStringLiteral("organizer-poster-"),
                                             pathExtension.isEmpty() ? QStringLiteral("mov") : pathExtension);
    if (!file) {
        qCWarning(lcOrganizerPictures).noquote() << "no poster:" << file.error();
        return std::nullopt;
    }
    if (auto written = bytes.writeTo(file->fd()); !written) {
        qCWarning(lcOrganizerPictures).noquote() << "no poster: writing" << file->path() << "failed:" << written.error();
        return std::nullopt;
    }
    // The file is closed before it is opened again by path, and a failed close counts as a failed
    // write.
    if (auto closed = file->close(); !closed)
        return std::nullopt;
    // The temporary file object must stay alive during this call, as the movie is read from its
    // path.
    return makeVideoPoster(file->path());
}

std::optional<QImage> loadFrameImage(const QString &path)
{
    QImage image;
    if (!image.load(path) || image.isNull())
        return std::nullopt;
    return image;
}

QString assetDisplayTitle(const QString &name, const QString &fileName)
{
    // Just the part after the last slash is searched, so a dot in a folder name is not taken for
    // an extension. Without a slash lastIndexOf gives -1 and the whole name is used.
    const QString extension = pathExtension(QStringView(fileName).mid(fileName.lastIndexOf(QLatin1Char('/')) + 1));
    if (extension.isEmpty())
        return name;
    // One more for the dot. With extension mp4 the cut is 4: "Clip.MP4" has 8 graphemes and
    // becomes "Clip", while ".mp4" has exactly 4 and stays whole.
    const int cut = graphemeCount(extension) + 1;
    if (graphemeCount(name) > cut && name.toLower().endsWith(QLatin1Char('.') + extension.toLower()))
        return withoutLastGraphemes(name, cut);
    return name;
}

// Needs two passes, because whether a title is shared is known only after the whole list has been
// counted.
QHash<QString, QString> listedAssetTitles(const QList<OrganizerItem> &items)
{
    QHash<QString, QString> titles;
    QHash<QString, int> readings;
    for (const OrganizerItem &item : items) {
        const QString title = assetDisplayTitle(item.originalName, item.filename);
        titles.insert(item.filename, title);
        ++readings[title.toCaseFolded()];
    }
    for (const OrganizerItem &item : items) {
        QString &title = titles[item.filename];
        const QString format = pathExtension(item.filename).toUpper();
        // The counts are keyed by the bare titles and stay unchanged in this pass, so a suffix
        // added to one item does not hide the clash from the next. A file without an extension
        // keeps its bare title even when it clashes.
        if (readings.value(title.toCaseFolded()) > 1 && !format.isEmpty())
            title += QStringLiteral(" \u00B7 ") + format;
    }
    return titles;
}

} // namespace kinora::library
