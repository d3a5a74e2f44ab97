#pragma once

// The pure rules of frame-set extraction: which decoded frames become frame files, the
// times recorded for them, their orientation and size, and the set's frames key.

#include <QList>
#include <QSize>
#include <QString>

#include <array>
#include <optional>

namespace kinora::media {

// Collapses decoded frames that follow each other too closely: frames less than 6.25 ms
// after the first frame of their group replace the held frame, so each group becomes one
// frame file showing its last image at its last time. Times running backwards are dropped.
class FrameSelector
{
public:
    static constexpr double kGroupSpan = 0.00625;

    enum class Step {
        hold,          // nothing was held: hold this frame
        replace,       // this frame replaces the held one (same group)
        drop,          // this frame's time runs backwards: ignore it
        writeAndHold,  // write the held frame, then hold this one (a new group)
    };

    // `t` must be finite.
    Step offer(double t);
    bool holding() const { return m_holding; }
    double heldTime() const { return m_held; }

private:
    bool m_holding = false;
    double m_held = 0;
    double m_anchor = 0;
};

// The frame-time list: each time rounded to whole microseconds (halves away from zero) and
// kept strictly increasing by at least one microsecond; the first time is at least -0.999999.
class FrameTimeRecorder
{
public:
    double record(double t);
    const QList<double> &times() const { return m_times; }
    qint64 count() const { return m_times.size(); }

private:
    QList<double> m_times;
};

// The EXIF-style orientation a stream's display matrix (a, b, c, d) asks for: 6 turns the
// picture 90 degrees clockwise, 8 counter-clockwise, 3 half a turn, 1 leaves it.
int orientationFor(const std::optional<std::array<double, 4>> &matrix);

// The size a frame is scaled to before it is turned: uniformly down so that the longer edge
// of the turned picture is at most `longEdge`, never up.
QSize scaledSize(QSize source, int orientation, double longEdge);
// The size of the written frame: `scaled` turned by `orientation`.
QSize orientedSize(QSize scaled, int orientation);

// The nominal rate N (30 when the stream gives none) capped by the caller's maximum; when
// the two do not compare, N.
double extractionRate(float nominalRate, double maximumRate);

// The tag that ends every frames key made by the current rules. It changes whenever a change
// of decoding changes what the frames look like (their colours), so that sets written before
// are never shown again: documents keep their keys, and a key of earlier rules makes the
// video's frames be extracted anew.
inline constexpr QLatin1StringView kFramesKeyTag{"_c4"};

// "<16 hex digits>_<rate>fps_<long edge>" and the current tag: the rate rounded half away
// from zero, the long edge truncated toward zero.
QString framesKey(const QString &contentHash16, double rate, double longEdge);
// Whether a frames key was made by the current rules.
bool isCurrentFramesKey(const QString &key);
// Whether a name is a frames key made by earlier rules: "<16 hex digits>_<rate>fps_<long
// edge>" with a tag "_c<number>" other than the current one, or with none.
bool isEarlierFramesKey(const QString &name);

} // namespace kinora::media
