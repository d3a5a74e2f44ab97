/*
 * Puts the playhead at fractional positions with a widget that can only stand on whole pixels. The
 * pixel gate holds the x last shown: placeAt feeds it and moves or repaints the widget, and
 * paintEvent reads it back to draw what the whole-pixel position leaves over.
 */
#include "strip/PlayheadOverlay.h"

#include "platform/ui/Shadows.h"
#include "strip/SceneLane.h"
#include "widgets/StripLook.h"
#include "widgets/palette/PlayheadTab.h"

#include <QPainter>

#include <cmath>

namespace kinora::strip {

PlayheadOverlay::PlayheadOverlay(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("playhead"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // The shadow margin lies on both sides but only once in height, since the head is drawn from y
    // = 0.
    setFixedSize(int(StripMetrics::playheadWidth) + 2 * kShadowMargin,
                 int(StripMetrics::playheadHeight) + kShadowMargin);
}

void PlayheadOverlay::placeAt(double x, double top)
{
    m_centreX = x;
    const bool newPixel = m_gate.pass(x, devicePixelRatioF());
    // With a 20 px wide widget and a shown x of 100.5, the left edge goes to floor(90.5) = 90.
    const QPoint at(int(std::floor(m_gate.shownX() - width() / 2.0)), int(std::round(top)));
    if (!newPixel && at == pos())
        return;
    // Whole pixels for the widget; a device pixel's fraction is drawn. A move repaints by itself.
    if (at == pos())
        update();
    else
        move(at);
}

void PlayheadOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const widgets::StripLook look = widgets::StripLook::of(palette());
    // The fraction comes back here: 100.5 less a widget x of 90 puts the centre line at 10.5.
    const double centre = m_gate.shownX() - x();
    const QColor color = look.playheadColor();
    const QColor shadow = look.playheadShadow();
    const QRectF head(centre - StripMetrics::playheadWidth / 2, 0, StripMetrics::playheadWidth,
                      StripMetrics::playheadWidth);
    const QRectF stem(centre - 1, head.bottom(), 2, StripMetrics::playheadHeight - head.height());

    ui::paintShadow(painter, stem, ui::ShadowStyle{shadow, 1, QPointF(0, 0), 0});
    ui::paintShadow(painter, head, ui::ShadowStyle{shadow, 2, QPointF(0, 1), 4});
    painter.setPen(Qt::NoPen);
    QColor stemColor = color;
    stemColor.setAlphaF(0.7f);
    painter.setBrush(stemColor);
    painter.drawRect(stem);
    painter.setBrush(color);
    painter.drawPath(widgets::PlayheadTab::path(head));
}

} // namespace kinora::strip
