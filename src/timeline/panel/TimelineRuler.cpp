/*
 * Paints the time ruler and the playhead marker, and turns presses on the ruler into track
 * positions. The ruler asks the mapping rules for the track width and the scale rules for ticks
 * and labels, then draws both in track coordinates, shifted in by one side padding. The mouse
 * handlers undo that same shift before they call the scrub function, so painting and input have to
 * use one padding. The marker is a separate widget that paints only itself; whoever owns it sets
 * its position and height.
 */
#include "timeline/panel/TimelineRuler.h"

#include "platform/ui/Shadows.h"
#include "timeline/rules/RulerScale.h"
#include "timeline/rules/TimelineMapping.h"
#include "widgets/NamedColors.h"
#include "widgets/palette/ClipColors.h"
#include "widgets/palette/PlayheadTab.h"
#include "widgets/palette/SurfaceStyles.h"
#include "widgets/palette/TextStyles.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>

namespace kinora::timeline {

namespace {
constexpr int kRulerLabelPixels = 9;
constexpr double kRulerLabelCentreY = 8;
constexpr double kMajorTickLength = 8;
constexpr double kMinorTickLength = 4;
} // namespace

TimelineRuler::TimelineRuler(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("timelineRuler"));
    setAccessibleName(tr("Time ruler"));
    setFixedHeight(int(TimelineMetrics::rulerHeight));
}

void TimelineRuler::setDuration(double seconds)
{
    // An exact comparison is enough: it only saves a repaint when the owner hands over the same
    // value again, as it does on each refresh.
    if (m_duration == seconds)
        return;
    m_duration = seconds;
    update();
}

void TimelineRuler::setScrubHandler(std::function<void(double)> scrub)
{
    m_scrub = std::move(scrub);
}

double TimelineRuler::trackWidth() const
{
    return TrackMapping::ofPanel(width(), m_duration).trackWidth;
}

QSize TimelineRuler::sizeHint() const
{
    return {400, int(TimelineMetrics::rulerHeight)};
}

void TimelineRuler::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const widgets::ColorScheme scheme = widgets::colorSchemeOf(palette());
    painter.fillRect(rect(), widgets::TimelineShelfStyle().resolve(scheme));

    const double track = trackWidth();
    const QColor secondary = widgets::hierarchicalColor(palette(), widgets::Hierarchy::secondary);
    const bool dark = scheme == widgets::ColorScheme::dark;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(kRulerLabelPixels);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // From here x counts from the start of the track, as tick.x does. The background is filled
    // before this, so that it also covers the padding on both sides.
    painter.translate(TimelineMetrics::sidePadding, 0);
    for (const RulerTick &tick : rulerTicks(m_duration, track)) {
        const double length = tick.major ? kMajorTickLength : kMinorTickLength;
        const double opacity = tick.major ? (dark ? 0.4 : 0.5) : (dark ? 0.2 : 0.3);
        painter.fillRect(QRectF(tick.x, height() - length, 1, length), widgets::withOpacity(secondary, opacity));
        if (!tick.major)
            continue;
        const QString label = rulerLabel(tick.time);
        const double width = metrics.horizontalAdvance(label);
        double left = tick.x - width / 2;
        // Keeps labels near the ends of the track from spilling over. Centred, a 20 px label on a
        // tick at x 0 would start at -10; the leading anchor starts it at 0 instead.
        switch (rulerLabelAnchor(tick.x, track)) {
        case LabelAnchor::leading: left = tick.x; break;
        case LabelAnchor::trailing: left = tick.x - width; break;
        case LabelAnchor::centre: break;
        }
        painter.setPen(secondary);
        painter.drawText(QRectF(left, kRulerLabelCentreY - metrics.height() / 2, width, metrics.height()),
                         Qt::AlignCenter, label);
    }
}

void TimelineRuler::mousePressEvent(QMouseEvent *event)
{
    // Written as a negated comparison so that a NaN width is turned away along with zero and
    // negative ones. Ignoring the event lets Qt offer the press to the parent widget.
    if (!m_scrub || event->button() != Qt::LeftButton || !(trackWidth() > 0)) {
        event->ignore();
        return;
    }
    // The x is not clamped: a press in the left padding reports a negative value, so the handler
    // has to cope with positions off the track.
    m_scrub(event->position().x() - TimelineMetrics::sidePadding);
}

void TimelineRuler::mouseMoveEvent(QMouseEvent *event)
{
    // Qt keeps sending moves to the pressed widget after the pointer leaves it, so x can lie far
    // outside the track on either side.
    if (m_scrub && (event->buttons() & Qt::LeftButton) && trackWidth() > 0)
        m_scrub(event->position().x() - TimelineMetrics::sidePadding);
}

TimelinePlayheadMarker::TimelinePlayheadMarker(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("timelinePlayhead"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The shadow margin is added on both sides, so the widget is wider than the marker it draws:
    // 14 + 2 × 3 = 20 px. Code that places the widget has to subtract one margin from the left.
    setFixedWidth(int(TimelineMetrics::markerWidth) + 2 * kShadowMargin);
}

void TimelinePlayheadMarker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = widgets::colorSchemeOf(palette()) == widgets::ColorScheme::dark;
    const QColor ink = dark ? QColor(Qt::white) : QColor(0x2E, 0x2A, 0x21);
    // Puts x 0 at the marker's own left edge. For a width of 14 the middle is 7 and the line
    // covers 6 to 8.
    painter.translate(kShadowMargin, 0);
    const double mid = TimelineMetrics::markerWidth / 2;
    painter.fillRect(QRectF(mid - 1, 0, 2, height()), widgets::withOpacity(ink, 0.7));
    const QRectF head(0, 1, TimelineMetrics::markerWidth, TimelineMetrics::rulerHeight - 2);
    ui::ShadowStyle shadow;
    // Qt takes alpha as an integer from 0 to 255: 0.45 gives 114.75, rounded to 115, and 0.22
    // gives 56.1, rounded to 56.
    shadow.color = QColor(0, 0, 0, int(std::lround(255 * (dark ? 0.45 : 0.22))));
    shadow.radius = 2;
    shadow.offset = QPointF(0, 1);
    shadow.cornerRadius = 4;
    // Painted after the line and before the head, so the shadow falls on the line and the head
    // then covers both.
    ui::paintShadow(painter, head, shadow);
    painter.fillPath(widgets::PlayheadTab::path(head), ink);
}

} // namespace kinora::timeline
