#pragma once

#include "media/CursorTrackFile.h"

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace kinora::capture {

// What a cursor track is measured against.
struct CursorSpace
{
    // A whole display: its bounds in root pixels.
    struct Display
    {
        QRectF bounds;
    };
    // A rectangle of a display, given relative to the display's top-left corner.
    struct Area
    {
        QRectF display;
        QRectF sourceRect;
    };
    // A window that may move; positions are taken against its frame at each sample.
    struct Window
    {
        quint32 windowId = 0;
        QRectF initialFrame;
    };
    using Kind = std::variant<Display, Area, Window>;
};

// Everything a recorder collected during a take, in the monotonic clock's nanoseconds,
// with the rules that decide which pointer positions are kept. Plain data: the recorder
// fills it on its own thread and builds the track from it when the take ends.
struct CursorRecords
{
    static constexpr std::uint64_t kSampleIntervalNanos = 8'333'333;   // 1/120 s
    static constexpr std::uint64_t kRestNanos = 25'000'000;            // a rest before a move
    static constexpr std::uint64_t kKeepAliveNanos = 1'000'000'000;    // a still pointer, once a second
    static constexpr double kMoveThreshold = 0.01;

    struct Sample
    {
        std::uint64_t tNanos = 0;
        QPointF location;
        std::optional<QRectF> windowFrame;
        // How far the reading's real moment may lie from tNanos either way.
        std::uint64_t uncertaintyNanos = 0;
    };
    struct Button
    {
        std::uint64_t tNanos = 0;
        qint64 button = 1;   // 1 left, 2 right
        bool down = true;
    };
    struct Shape
    {
        std::uint64_t tNanos = 0;
        QString id;
    };
    struct Image
    {
        QByteArray png;
        double hx = 0;
        double hy = 0;
        double w = 0;
        double h = 0;
    };

    std::vector<Sample> samples;
    std::vector<Button> buttons;
    std::vector<Shape> shapes;
    std::map<QString, Image> images;   // the first image seen for each id
    QPointF lastLocation{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    std::uint64_t lastSampleNanos = 0;

    // One pointer reading. Stored only when it moved by more than 0.01 in x or y, or when
    // more than a second passed since the last stored sample. A move after a rest of 25 ms
    // or more first stores the resting position one sample interval earlier. `uncertaintyNanos`:
    // how far the reading's real moment may lie from `nowNanos` either way.
    void addPointer(std::uint64_t nowNanos, QPointF location, std::optional<QRectF> windowFrame = {},
                    std::uint64_t uncertaintyNanos = 0);
    // The reading when the take stops: stored as above, and when that leaves it out (the
    // pointer rested), the resting position is stored at `nowNanos` anyway, so that the track
    // of a still pointer reaches the end of the take.
    void addLastPointer(std::uint64_t nowNanos, QPointF location, std::optional<QRectF> windowFrame = {},
                        std::uint64_t uncertaintyNanos = 0);
    void addButton(std::uint64_t nowNanos, qint64 button, bool down);
    // A change of the cursor image; `image` is kept the first time its id is seen.
    void addShape(std::uint64_t nowNanos, const QString &id, std::optional<Image> image);
};

// The track relative to the first frame at `firstFrameNanos`: clicks before it are left out,
// earlier shape changes get time 0. Of the samples before it only the last is kept, at time 0
// (the pointer was there when the first frame was taken), unless one falls on the first frame
// itself. Of samples whose rounded times are equal the later is kept, so times are strictly
// ascending. Nothing when the space is empty or fewer than two samples remain. Its
// `timeUncertainty` is the largest of the samples' taken at or after the first frame.
std::optional<media::CursorTrack> buildCursorTrack(const CursorRecords &records, const CursorSpace::Kind &space,
                                            std::uint64_t firstFrameNanos);

// "c" and eight hexadecimal digits: the first four bytes of the SHA-256 of the image's
// size and premultiplied ARGB pixels. Equal pictures get equal ids in every take.
QString cursorImageId(const QImage &image);

// A cursor picture as stored with a track; nothing when it can't be encoded.
std::optional<CursorRecords::Image> cursorImageRecord(const QImage &image, QPoint hotSpot);

} // namespace kinora::capture
