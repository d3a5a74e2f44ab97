#include "controller/PictureDecode.h"

#include "controller/ImageProbe.h"
#include "controller/MediaProbe.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kinora {

namespace {

// Rows converted to RGBA at a time while a picture is averaged down: 16000 pixels wide, 16 MiB.
constexpr int kPictureBandRows = 256;

// Averages rows of a picture into a smaller one by area: each source pixel adds to the one or
// two target pixels it overlaps (per axis), weighted by the share of it that falls there.
// Rows come in order, premultiplied RGBA; only two target rows are held in sums.
class PictureAreaScaler
{
public:
    PictureAreaScaler(QSize source, QSize target)
        : m_source(source), m_target(target), m_result(target, QImage::Format_ARGB32_Premultiplied),
          m_row(size_t(target.width()) * 4), m_sums{std::vector<float>(size_t(target.width()) * 4),
                                                     std::vector<float>(size_t(target.width()) * 4)}
    {
        const double sx = double(target.width()) / source.width();
        m_columns.reserve(size_t(source.width()));
        for (int x = 0; x < source.width(); ++x)
            m_columns.push_back(span(x, sx, target.width()));
    }

    bool valid() const { return !m_result.isNull(); }

    void addRows(const QImage &band)
    {
        const double sy = double(m_target.height()) / m_source.height();
        for (int r = 0; r < band.height(); ++r, ++m_y) {
            addColumns(reinterpret_cast<const uchar *>(band.constScanLine(r)));
            const Span rows = span(m_y, sy, m_target.height());
            while (m_first < rows.first)
                emitRow();
            accumulate(0, rows.firstWeight);
            if (rows.secondWeight > 0)
                accumulate(1, rows.secondWeight);
        }
    }

    QImage finish()
    {
        while (m_first < m_target.height())
            emitRow();
        return m_result;
    }

private:
    struct Span
    {
        int first = 0;
        float firstWeight = 0;  // in target pixels
        float secondWeight = 0; // into first + 1
    };

    static Span span(int at, double scale, int limit)
    {
        const double from = at * scale;
        const double to = (at + 1) * scale;
        Span s;
        s.first = std::min(int(std::floor(from)), limit - 1);
        const double boundary = s.first + 1.0;
        if (to > boundary && s.first + 1 < limit) {
            s.firstWeight = float(boundary - from);
            s.secondWeight = float(to - boundary);
        } else {
            s.firstWeight = float(to - from);
        }
        return s;
    }

    void addColumns(const uchar *pixels)
    {
        std::fill(m_row.begin(), m_row.end(), 0.0f);
        const QRgb *in = reinterpret_cast<const QRgb *>(pixels);
        for (size_t x = 0; x < m_columns.size(); ++x) {
            const QRgb p = in[x];
            const float c[4] = {float(qRed(p)), float(qGreen(p)), float(qBlue(p)), float(qAlpha(p))};
            const Span &s = m_columns[x];
            float *to = &m_row[size_t(s.first) * 4];
            for (int k = 0; k < 4; ++k)
                to[k] += c[k] * s.firstWeight;
            if (s.secondWeight > 0) {
                for (int k = 0; k < 4; ++k)
                    to[4 + k] += c[k] * s.secondWeight;
            }
        }
    }

    void accumulate(int which, float weight)
    {
        std::vector<float> &sums = m_sums[which];
        for (size_t i = 0; i < sums.size(); ++i)
            sums[i] += m_row[i] * weight;
    }

    void emitRow()
    {
        // Each target pixel's weights add up to one in both directions: the sums are averages.
        QRgb *out = reinterpret_cast<QRgb *>(m_result.scanLine(m_first));
        const std::vector<float> &sums = m_sums[0];
        for (int x = 0; x < m_target.width(); ++x) {
            const auto channel = [&](int k) {
                return std::clamp(int(std::lround(sums[size_t(x) * 4 + k])), 0, 255);
            };
            const int a = channel(3);
            out[x] = qRgba(std::min(channel(0), a), std::min(channel(1), a), std::min(channel(2), a), a);
        }
        std::swap(m_sums[0], m_sums[1]);
        std::fill(m_sums[1].begin(), m_sums[1].end(), 0.0f);
        ++m_first;
    }

    QSize m_source;
    QSize m_target;
    QImage m_result;
    std::vector<Span> m_columns;
    std::vector<float> m_row;
    std::vector<float> m_sums[2];
    int m_y = 0;     // the next source row
    int m_first = 0; // the target row m_sums[0] adds up
};

QImage averagedDown(const QImage &image, QSize target, const PictureProgress &progress)
{
    PictureAreaScaler scaler(image.size(), target);
    if (!scaler.valid())
        return {};
    for (int y = 0; y < image.height(); y += kPictureBandRows) {
        const int rows = std::min(kPictureBandRows, image.height() - y);
        scaler.addRows(image.copy(0, y, image.width(), rows).convertToFormat(QImage::Format_ARGB32_Premultiplied));
        if (progress && !progress(double(y + rows) / image.height()))
            return {};
    }
    QImage result = scaler.finish();
    // In place: a second full copy of the result would be the largest allocation of all.
    result.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return result;
}

bool isJpegFormat(const QByteArray &format)
{
    return format == "jpeg" || format == "jpg";
}

// The extension a format is known by in file names.
QString formatExtension(const QByteArray &format)
{
    return isJpegFormat(format) ? QStringLiteral("jpg") : QString::fromLatin1(format).toLower();
}

// The name's extension when it names the picture's own format ("jpeg" for a JPEG), else the
// format's: what is stored says what it holds.
QString contentExtension(const QString &named, const QByteArray &format)
{
    const QByteArray name = named.toLatin1();
    const bool same = name == format || (isJpegFormat(name) && isJpegFormat(format))
                      || (name == "tif" && format == "tiff") || (name == "jpe" && isJpegFormat(format));
    if (same && !named.isEmpty())
        return named;
    return format.isEmpty() ? (named.isEmpty() ? QStringLiteral("png") : named) : formatExtension(format);
}

std::optional<QByteArray> encodedPicture(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer output(&bytes);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, format);
    const bool png = qstrcmp(format, "png") == 0;
    // A quality set on the PNG writer becomes its compression level, and 90 means none at all.
    if (!png)
        writer.setQuality(90);
    if (!writer.write(png || image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32)))
        return std::nullopt;
    return bytes;
}

} // namespace

int pictureUseSide(int width, int height)
{
    return 2 * std::max({width, height, 1});
}

QSize fittedPictureSize(QSize upright, int useSide)
{
    if (upright.isEmpty())
        return upright;
    double scale = 1.0;
    const int longSide = std::max(upright.width(), upright.height());
    if (useSide > 0 && longSide > useSide)
        scale = double(useSide) / longSide;
    const double pixels = double(upright.width()) * upright.height() * scale * scale;
    if (pixels > double(kPicturePixelBudget))
        scale *= std::sqrt(double(kPicturePixelBudget) / pixels);
    if (scale >= 1.0)
        return upright;
    // Rounded down, so the budget holds.
    return QSize(std::max(1, int(upright.width() * scale)), std::max(1, int(upright.height() * scale)));
}

QImage readPictureScaled(QImageReader &reader, QSize target, const PictureProgress &progress)
{
    reader.setAllocationLimit(kPictureDecodeLimitMiB);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || target.isEmpty())
        return {};
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize upright = turned ? stored.transposed() : stored;
    if (target != upright && isJpegFormat(reader.format())) {
        // The JPEG decoder scales while it decodes: the full picture never stands in memory.
        reader.setScaledSize(turned ? target.transposed() : target);
        return reader.read();
    }
    const QImage image = reader.read();
    if (image.isNull() || image.size() == target)
        return image;
    return averagedDown(image, target, progress);
}

PictureOutcome preparePicture(const PictureRequest &request, const PictureProgress &progress)
{
    const auto refuse = [](PictureProblem::Kind kind, QSize size = {}) {
        return PictureOutcome{std::nullopt, PictureProblem{kind, size}};
    };
    QByteArray bytes = request.bytes;
    if (!request.path.isEmpty()) {
        QFile file(request.path);
        if (!file.open(QIODevice::ReadOnly))
            return refuse(PictureProblem::Kind::unreadable);
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return refuse(PictureProblem::Kind::unreadable);
    }
    const std::optional<QSize> upright = imagePixelSize(bytes);
    if (!upright)
        return refuse(PictureProblem::Kind::notAPicture);
    if (upright->width() > kLargestImportedSide || upright->height() > kLargestImportedSide)
        return refuse(PictureProblem::Kind::tooLarge, *upright);
    if (request.frames == PictureFrames::stillOnly && imageFrameCount(bytes) >= 2)
        return refuse(PictureProblem::Kind::animated, *upright);

    const QSize target = fittedPictureSize(*upright, request.useSide);
    bool stopped = false;
    const PictureProgress watched = [&progress, &stopped](double done) {
        stopped = stopped || (progress && !progress(done));
        return !stopped;
    };
    if (target != *upright && !watched(0.0))
        return refuse(PictureProblem::Kind::cancelled);
    QBuffer input;
    input.setData(bytes);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    const QByteArray format = reader.format().toLower();
    // Decoded in every case: a picture whose header reads but whose data does not is refused
    // even when its bytes would be stored as they are.
    const QImage image = readPictureScaled(reader, target, watched);
    if (image.isNull())
        return refuse(stopped ? PictureProblem::Kind::cancelled : PictureProblem::Kind::notAPicture, *upright);

    PreparedPicture prepared;
    prepared.size = image.size();
    prepared.sourceSize = *upright;
    const bool asPng = request.encoding == PictureEncoding::png;
    if (image.size() == *upright && (!asPng || format == "png")) {
        prepared.bytes = bytes;
        prepared.extension = contentExtension(request.extension, format);
        return {prepared, {}};
    }
    const bool png = asPng || format == "png";
    const std::optional<QByteArray> encoded = encodedPicture(image, png ? "png" : "jpeg");
    if (!encoded)
        return refuse(PictureProblem::Kind::notAPicture, *upright);
    prepared.bytes = *encoded;
    prepared.extension = png ? QStringLiteral("png") : QStringLiteral("jpg");
    return {prepared, {}};
}

} // namespace kinora
