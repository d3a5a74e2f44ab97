#pragma once

#include "widgets/PixelChangeGate.h"

#include <QWidget>

namespace kinora::strip {

// The playhead: a tab-shaped head in the free band above the tiles and a thin stem down
// over the tiles and the music lane. It takes no pointer events: presses go to the lanes
// under it. The strip moves it on every clock tick; it is drawn on whole device pixels and
// repaints only when it reaches another one, and then only what it leaves and what it covers.
class PlayheadOverlay : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kShadowMargin = 3;

    explicit PlayheadOverlay(QWidget *parent = nullptr);

    // Puts the centre line at `x` of the parent, the top at `top`.
    void placeAt(double x, double top);
    double centreX() const { return m_centreX; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_centreX = 0;
    widgets::PixelChangeGate m_gate;
};

} // namespace kinora::strip
