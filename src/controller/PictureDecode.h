#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QImageReader;

// The one way a user's picture is read before it is stored: decoded once, straight to the
// size it is used at and never above a pixel budget, so a picture costs no more memory than it
// shows (a 31 KB one-bit PNG of 16000 x 16000 pixels must not become a 1 GiB image). Holds no
// state and runs on any thread; the imports run it off the GUI thread (PictureImport.h).
namespace kinora {

// The most pixels a stored picture keeps: 16.7 megapixels, 64 MiB as RGBA. That is twice a 4K
// frame's pixels, so a picture seen whole in a 4K export, or at twice its size in a 1080p one,
// stays sharp; a texture of it stays far below the preview's limits.
inline constexpr qint64 kPicturePixelBudget = qint64(4096) * 4096;

// The long side pictures of a project of `width` x `height` are used at: twice the larger
// side, so they stay sharp when the camera moves in.
int pictureUseSide(int width, int height);

// The size `upright` is fitted to: within `useSide` on its longer side (0: no side limit) and
// within kPicturePixelBudget pixels, aspect kept. A size that fits comes back as it is.
QSize fittedPictureSize(QSize upright, int useSide);

// Told every few rows while a large picture is scaled, with the share done (0...1); answering
// false stops the work.
using PictureProgress = std::function<bool(double)>;

// Reads the picture of `reader` (allocation limit, orientation applied) scaled to `target`,
// the upright size wanted. JPEG decodes scaled down; other formats decode at their own size
// and depth (one bit a pixel stays one bit) and are averaged down a band of rows at a time,
// never widened to full-size RGBA. Null when the picture does not decode or `progress` stopped.
QImage readPictureScaled(QImageReader &reader, QSize target, const PictureProgress &progress = {});

// Why a picture was not prepared.
struct PictureProblem
{
    enum class Kind {
        unreadable,  // the file could not be read
        notAPicture, // no format reads it, or its data does not decode
        tooLarge,    // a side above kLargestImportedSide
        animated,    // more than one frame where a still is wanted
        cancelled,
    };
    Kind kind = Kind::notAPicture;
    QSize size; // tooLarge: the upright size
};

enum class PictureFrames { any, stillOnly };
enum class PictureEncoding { keep, png };

// What to prepare: the file at `path` when it is set, else `bytes`.
struct PictureRequest
{
    QString path;
    QByteArray bytes;
    QString extension; // lower case, no dot; of the file or the bytes
    int useSide = 0;   // pictureUseSide() of the project; 0: the budget alone
    PictureFrames frames = PictureFrames::any;
    PictureEncoding encoding = PictureEncoding::keep;
};

// A picture ready to be stored: the file's own bytes when it fits its use (full quality),
// else the picture redrawn at the fitted size (PNG when it came as PNG, else JPEG of quality
// 90).
struct PreparedPicture
{
    QByteArray bytes;
    QString extension;
    QSize size;       // upright, as stored
    QSize sourceSize; // upright, as it came
};

struct PictureOutcome
{
    std::optional<PreparedPicture> picture;
    PictureProblem problem; // when there is no picture
};

PictureOutcome preparePicture(const PictureRequest &request, const PictureProgress &progress = {});

} // namespace kinora
