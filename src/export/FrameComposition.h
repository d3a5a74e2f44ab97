#pragma once

// Output frames of a video export: the page's own read-back of its rendered composition
// with the snapshot of the page elements on top, the double-height frame of the web set
// (colour above an alpha matte), and the web set's poster.

#include "media/VideoWriter.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

namespace kinora::exporting {

// A frame of the export could not be built; `frame` counts from 0 over the whole export.
struct FrameCaptureFailed
{
    std::int64_t frame = 0;
};

enum class Background { opaque, transparent };

struct CompositionInput
{
    // RGBA bytes of the project size, rows top to bottom, straight alpha for an opaque export
    // and premultiplied for a transparent one; absent when the page delivered no frame.
    std::optional<QByteArray> pageFrame;
    // The page frame as the preview's capture decodes it (premultiplied, any size, drawn
    // scaled to the output); used when `pageFrame` is absent. May be null.
    QImage pageImage;
    QSize projectSize;
    // The web view's picture of the page elements (transparent elsewhere); may be null.
    QImage snapshot;
    QSize outputSize;
    Background background = Background::opaque;
};

// The colour frame of the output size: premultiplied B, G, R, A in memory
// (QImage::Format_ARGB32_Premultiplied). The page layer is scaled to the output size with
// smooth filtering; the snapshot is stretched over it. A page frame with too few bytes
// is left out, not failed. A transparent frame starts fully transparent (all zero bytes),
// an opaque one opaque black, so a missing page layer never leaves stray memory in the
// picture and an opaque export has full alpha everywhere.
kinora::Result<QImage, FrameCaptureFailed> composeFrame(const CompositionInput &input, std::int64_t frameCounter);

// The web set's frame: w x (2h + gap); rows 0..h-1 the colour frame byte for byte, then
// `gap` rows of zero bytes, then the matte, whose pixel holds (a, a, a, 255) for the alpha
// a of the colour pixel above it.
kinora::Result<QImage, FrameCaptureFailed> stackWithAlphaMatte(const QImage &colour, int gap,
                                                               std::int64_t frameCounter);

// The index of the frame that becomes the poster: the playhead's frame (time x fps, halves
// away from zero, not below 0), at most the last frame of the budget.
std::int64_t posterFrameIndex(double playheadSeconds, int fps, std::int64_t frameBudget);

// Writes the colour frame as PNG (straight alpha), replacing the file.
kinora::Status<QString> writePoster(const QImage &colour, const QString &path);

// The writer's view of a composed frame (no copy).
media::BgraFrame bgraView(const QImage &frame);

} // namespace kinora::exporting
