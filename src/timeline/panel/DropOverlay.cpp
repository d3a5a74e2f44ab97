/*
 * Paints the feedback shown over the timeline while something is dragged onto it. present()
 * receives the current target and band frames; it stores them and starts one animation for the
 * overall opacity and another for how strongly each band is highlighted. Both animations only
 * write numbers and request a repaint, and paintEvent() draws from those numbers. When the target
 * goes away, m_shown is kept until the fade-out ends, since the painting still needs it.
 */
#include "timeline/panel/DropOverlay.h"

#include "platform/ui/Motion.h"
#include "timeline/panel/TimelineLanes.h"
#include "widgets/NamedColors.h"
#include "widgets/palette/ClipColors.h"
#include "widgets/palette/TextStyles.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace kinora::timeline {

using library::AssetDropDestination;
using library::AssetDropVerb;

namespace {
// Both durations pass through motionDurationMs() with the user's motion preference; a result of
// zero or less makes the change immediate.
constexpr double kDropFadeSeconds = 0.15;
constexpr double kDropHotSeconds = 0.12;
constexpr int kDropCalloutPixels = 12;

// A dashed outline drawn inside the rectangle's edge.
void paintDashedInside(QPainter &painter, const QRectF &rect, double radius, const QColor &color, double width,
                       double dash, double gap)
{
    QPen pen(color, width);
    // QPen counts dashes in pen widths, so pixel lengths are divided by the width: 5 and 4 at
    // width 2 become 2.5 and 2. The pattern keeps its 9 px period while a band's outline thickens.
    pen.setDashPattern({dash / width, gap / width});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so moving the path in by half the width keeps the whole
    // line inside rect. The radius shrinks by the same amount: 5 at width 2 becomes 4.
    const QRectF inner = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.drawRoundedRect(inner, std::max(radius - width / 2, 0.0), std::max(radius - width / 2, 0.0));
}

// A label on a capsule centred in `area`.
void paintDropCapsule(QPainter &painter, const QRectF &area, const QString &text, const QFont &font, double padX,
                      double padY, const QColor &fill, const QColor &ink, const std::optional<QColor> &edge = {})
{
    const QFontMetricsF metrics(font);
    // The capsule takes its size from the text and only its centre from area. A 15 px line with
    // padY 3 gives a height of 21 and a radius of 10.5.
    const QSizeF size(metrics.horizontalAdvance(text) + 2 * padX, metrics.height() + 2 * padY);
    const QRectF capsule(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                         size.height());
    const double radius = capsule.height() / 2;
    painter.setPen(edge ? QPen(*edge, 1) : Qt::NoPen);
    painter.setBrush(fill);
    // With an edge, the half-pixel inset keeps the 1 px line within the capsule's bounds.
    painter.drawRoundedRect(edge ? capsule.adjusted(0.5, 0.5, -0.5, -0.5) : capsule, radius, radius);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(capsule, Qt::AlignCenter, text);
}

} // namespace

QString dropBandTitle(AssetDropDestination destination, AssetDropVerb verb)
{
    if (destination == AssetDropDestination::media)
        return verb == AssetDropVerb::add ? QStringLiteral("Add as Media") : QStringLiteral("Replace Media");
    return verb == AssetDropVerb::add ? QStringLiteral("Add as Logo") : QStringLiteral("Replace Logo");
}

QString dropZoneHint()
{
    return QStringLiteral("Drop to create a scene");
}

QString dropRefusalText()
{
    return QStringLiteral("Media is sliced: replace pieces from their menus, or drop on the strip’s + for a new scene");
}

TimelineDropOverlay::TimelineDropOverlay(QWidget *parent)
    : QWidget(parent), m_fade(new QVariantAnimation(this)), m_hotEase(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("timelineDropOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_fade->setEasingCurve(ui::easeInOutCurve());
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toDouble();
        update();
    });
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        // This handler serves fades in both directions; only one that ended at zero may drop the
        // target and hide the widget.
        if (m_opacity <= 0) {
            m_shown.reset();
            hide();
        }
    });
    m_hotEase->setEasingCurve(ui::easeInOutCurve());
    m_hotEase->setStartValue(0.0);
    m_hotEase->setEndValue(1.0);
    connect(m_hotEase, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = value.toDouble();
        // Both bands share one progress value but have their own end points. When the highlight
        // moves from media to logo, t = 0.25 gives media 0.75 and logo 0.25.
        m_hotMedia = m_hotMediaFrom + (m_hotMediaTo - m_hotMediaFrom) * t;
        m_hotLogo = m_hotLogoFrom + (m_hotLogoTo - m_hotLogoFrom) * t;
        update();
    });
    hide();
}

void TimelineDropOverlay::present(const std::optional<AssetDragTargeting> &targeting, const DropBandFrames &frames,
                                  bool hasScene)
{
    // Frames are stored even when the target is gone, so bands that are fading out are drawn at
    // their latest places.
    m_frames = frames;
    if (!targeting) {
        fadeTo(0.0);
        return;
    }
    // A fade whose end value is zero is on its way out, so a target arriving then counts as a new
    // appearance even though m_shown is still set.
    const bool appearing = !m_shown || m_fade->endValue().toDouble() <= 0;
    m_shown = targeting;
    m_hasScene = hasScene;
    if (appearing) {
        // A band appears already in its hot state; only later changes ease.
        m_hotEase->stop();
        // Current and target values are set together so that the next easeHot() compares against
        // the right target. The ease is stopped first, or its next step would overwrite them.
        m_hotMedia = m_hotMediaTo = targeting->hot == AssetDropDestination::media ? 1.0 : 0.0;
        m_hotLogo = m_hotLogoTo = targeting->hot == AssetDropDestination::logo ? 1.0 : 0.0;
    } else {
        easeHot(targeting->hot);
    }
    // The overlay is fitted to its parent on each call and raised below, so it follows a resize
    // and covers siblings added since.
    setGeometry(parentWidget() ? parentWidget()->rect() : geometry());
    QWidget::show();
    raise();
    fadeTo(1.0);
    // fadeTo() returns without a repaint when a fade to 1 is already running, so new frames or
    // options are requested here.
    update();
}

void TimelineDropOverlay::fadeTo(double target)
{
    // present() can be called repeatedly during a drag; without this check each call would restart
    // the fade.
    if (m_fade->state() == QAbstractAnimation::Running && m_fade->endValue().toDouble() == target)
        return;
    m_fade->stop();
    // Set even when no animation will run, because present() reads the end value to learn which
    // way the overlay last went.
    m_fade->setEndValue(target);
    // A panel not on screen shows the end state at once: there is nothing to watch fade.
    const bool onScreen = parentWidget() && parentWidget()->isVisible();
    const int ms = onScreen ? ui::motionDurationMs(kDropFadeSeconds, timelineMotionPreference()) : 0;
    if (ms <= 0 || m_opacity == target) {
        m_opacity = target;
        // No animation will finish on this path, so the clean-up of the finished handler is
        // repeated here.
        if (target <= 0) {
            m_shown.reset();
            hide();
        }
        update();
        return;
    }
    m_fade->setDuration(ms);
    // Starting from the current opacity avoids a jump on reversal: a fade-out caught at 0.6 turns
    // round and rises from 0.6.
    m_fade->setStartValue(m_opacity);
    m_fade->start();
}

void TimelineDropOverlay::easeHot(std::optional<AssetDropDestination> hot)
{
    const double media = hot == AssetDropDestination::media ? 1.0 : 0.0;
    const double logo = hot == AssetDropDestination::logo ? 1.0 : 0.0;
    // The comparison is with the targets, not the current values, so a repeated call in mid-ease
    // lets the running ease go on.
    if (media == m_hotMediaTo && logo == m_hotLogoTo)
        return;
    m_hotEase->stop();
    // The new ease starts from whatever is on screen, so a highlight that changes half-way does
    // not snap.
    m_hotMediaFrom = m_hotMedia;
    m_hotLogoFrom = m_hotLogo;
    m_hotMediaTo = media;
    m_hotLogoTo = logo;
    const int ms = ui::motionDurationMs(kDropHotSeconds, timelineMotionPreference());
    if (ms <= 0) {
        m_hotMedia = media;
        m_hotLogo = logo;
        update();
        return;
    }
    m_hotEase->setDuration(ms);
    m_hotEase->start();
}

// Lists the titles of the bands that paintEvent() would draw, media before logo. Its conditions
// mirror the ones there and must change with them.
QStringList TimelineDropOverlay::bandTitles() const
{
    QStringList titles;
    if (!m_shown || !m_hasScene)
        return titles;
    for (const AssetDropDestination destination : {AssetDropDestination::media, AssetDropDestination::logo}) {
        const std::optional<AssetDropVerb> verb = m_shown->options.verb(destination);
        if (verb && m_frames.frame(destination))
            titles << dropBandTitle(destination, *verb);
    }
    return titles;
}

double TimelineDropOverlay::hotAmount(AssetDropDestination destination) const
{
    return destination == AssetDropDestination::media ? m_hotMedia : m_hotLogo;
}

void TimelineDropOverlay::paintEvent(QPaintEvent *)
{
    if (!m_shown || m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    // A missing scene is tested first, so the create-a-scene zone appears even when there are no
    // options. With a scene, empty options bring up the refusal notice instead of bands.
    if (!m_hasScene) {
        paintZone(painter);
        return;
    }
    if (m_shown->options.isEmpty()) {
        paintNotice(painter);
        return;
    }
    for (const AssetDropDestination destination : {AssetDropDestination::media, AssetDropDestination::logo}) {
        const std::optional<AssetDropVerb> verb = m_shown->options.verb(destination);
        const std::optional<QRectF> &frame = m_frames.frame(destination);
        // A band needs both a permitted verb and a frame; a destination lacking either is left
        // out.
        if (verb && frame)
            paintBand(painter, *frame, dropBandTitle(destination, *verb), hotAmount(destination));
    }
}

void TimelineDropOverlay::paintBand(QPainter &painter, const QRectF &frame, const QString &title, double hot)
{
    const QColor brand = widgets::colorFor(widgets::ColorResource::brand, widgets::colorSchemeOf(palette()));
    constexpr double radius = 5;
    painter.setPen(Qt::NoPen);
    // All strengths follow hot. At 0 there is no fill and a 1 px outline at 0.45 opacity; at 1 the
    // fill is 0.1 and the outline 2 px and opaque; at 0.5 they are 0.05, 1.5 px and 0.725.
    painter.setBrush(widgets::withOpacity(brand, 0.1 * hot));
    painter.drawRoundedRect(frame, radius, radius);
    paintDashedInside(painter, frame, radius, widgets::withOpacity(brand, 0.45 + 0.55 * hot), 1 + hot, 5, 4);
    // The label's look switches at the half-way point of the ease.
    const bool strong = hot >= 0.5;
    const QFont font = widgets::captionFont(this->font(), strong ? QFont::DemiBold : QFont::Medium);
    const QColor fill = strong ? brand : widgets::withOpacity(palette().color(QPalette::Window), 0.85);
    const QColor ink = strong ? widgets::withOpacity(Qt::black, 0.78) : widgets::hierarchicalColor(palette(), widgets::Hierarchy::secondary);
    paintDropCapsule(painter, frame, title, font, 10, 3, fill, ink);
}

void TimelineDropOverlay::paintZone(QPainter &painter)
{
    const QColor brand = widgets::colorFor(widgets::ColorResource::brand, widgets::colorSchemeOf(palette()));
    const QRectF zone = QRectF(rect()).adjusted(6, 6, -6, -6);
    constexpr double radius = 10;
    painter.setPen(Qt::NoPen);
    painter.setBrush(widgets::withOpacity(brand, 0.08));
    painter.drawRoundedRect(zone, radius, radius);
    paintDashedInside(painter, zone, radius, brand, 2, 6, 4);
    paintDropCapsule(painter, zone, dropZoneHint(), widgets::fontOfPixelSize(font(), kDropCalloutPixels, QFont::DemiBold), 12,
                     6, brand, widgets::withOpacity(Qt::black, 0.78));
}

// The only capsule drawn with an edge. It is centred on the whole overlay, since no band applies.
void TimelineDropOverlay::paintNotice(QPainter &painter)
{
    // The window's colour nearly opaque with a hairline edge stands in for a blurred material.
    paintDropCapsule(painter, rect(), dropRefusalText(), widgets::fontOfPixelSize(font(), kDropCalloutPixels, QFont::Medium), 14,
                     8, widgets::withOpacity(palette().color(QPalette::Window), 0.9),
                     widgets::hierarchicalColor(palette(), widgets::Hierarchy::secondary),
                     widgets::withOpacity(palette().color(QPalette::WindowText), 0.12));
}

} // namespace kinora::timeline
