/*
 * Builds, for each screen that shows one of the capture's displays, a dim panel and a button
 * panel, all in the constructor; nothing is presented until show(). A click hands the pick
 * callback a copy of that screen's display, and Escape runs the cancel callback. Neither closes
 * the panels here, so the owner calls close() or destroys the controller. Both lists hold guarded
 * pointers, so show() skips a panel that has been deleted elsewhere.
 */
#include "capture/DisplayPicker.h"

#include "capture/CaptureGlyphs.h"
#include "capture/CaptureScreens.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace kinora::capture {

namespace {

// A full-screen dim: black at 15 % over the screen, or over a picture of it without a
// compositor.
class DimPanel : public CapturePanel
{
public:
    DimPanel(QScreen *screen, const ScreenPicture &picture) : CapturePanel(Level::status, Keys::never)
    {
        setWindowTitle(QStringLiteral("Display Dim"));
        // Taken in the constructor, before show() presents the dims, so the picture holds the
        // screen undimmed. With a compositor it stays null and paintEvent() lays down only the
        // black.
        if (!isCompositing())
            m_under = picture(screen);
        setGeometry(screen->geometry());
        setTransparentForMouse(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (!m_under.isNull())
            p.drawImage(rect(), m_under);
        // The alpha comes to 38: 0.15 * 255 + 0.5 is 38.75, cut to a whole number.
        p.fillRect(rect(), QColor(0, 0, 0, int(0.15 * 255 + 0.5)));
    }

private:
    QImage m_under;
};

} // namespace

// The sizes follow from the font and the padding. With 14 pixels and a padding of 18 by 10 the
// icon is 16, and the radius is (16 + 20) / 2 = 18, half the height of icon and padding together.
// In focus the padding drops to 16 by 8 beside a 2 pixel border, so both paddings must be at least
// 2.
QPushButton *makeCapsuleButton(const QString &text, int fontPixels, QSize padding, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setIcon(captureGlyph(Glyph::record, fontPixels + 2));
    button->setIconSize(QSize(fontPixels + 2, fontPixels + 2));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    // The focus ring takes its width from the padding, so that the capsule keeps its size.
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; font-weight: 600; font-size: %1px;"
                                         " background: rgba(0, 0, 0, 217); border: none; border-radius: %2px;"
                                         " padding: %3px %4px; }"
                                         "QPushButton:focus { border: 2px solid palette(highlight);"
                                         " padding: %5px %6px; }")
                              .arg(fontPixels)
                              .arg((fontPixels + 2 + 2 * padding.height()) / 2)
                              .arg(padding.height())
                              .arg(padding.width())
                              .arg(padding.height() - 2)
                              .arg(padding.width() - 2));
    return button;
}

DisplayPickController::DisplayPickController(const ShareableContent &content,
                                             std::function<void(const x11::DisplayInfo &)> onPick,
                                             std::function<void()> onCancel, const ScreenPicture &picture)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        const x11::DisplayInfo *display = nullptr;
        for (const auto &d : content.displays) {
            // The first match wins: when two displays map to one screen, the screen still gets a
            // single button, for the earlier display.
            if (screenForDisplay(d) == screen) {
                display = &d;
                break;
            }
        }
        // A screen without a display in the content gets neither dim nor button.
        if (!display)
            continue;
        m_dims << new DimPanel(screen, picture);

        auto *panel = new CapturePanel(CapturePanel::Level::status, CapturePanel::Keys::taken);
        panel->setWindowTitle(QStringLiteral("Record This Display"));
        panel->setAttribute(Qt::WA_TranslucentBackground, CapturePanel::isCompositing());
        auto *layout = new QHBoxLayout(panel);
        layout->setContentsMargins(6, 6, 6, 6);
        QPushButton *button = makeCapsuleButton(QStringLiteral("Record This Display"), 14, QSize(18, 10), panel);
        button->setObjectName(QStringLiteral("record"));
        // The keyboard reaches it: it has the focus when its panel takes the keyboard, Return
        // presses it as Space does, and Tab comes back to it.
        button->setFocusPolicy(Qt::StrongFocus);
        button->setAutoDefault(true);
        panel->setFocusProxy(button);
        layout->addWidget(button);
        // Copied for the lambda, because `display` points into the caller's content, which may be
        // gone by the time of the click.
        const x11::DisplayInfo picked = *display;
        QObject::connect(button, &QPushButton::clicked, panel, [onPick, picked] {
            if (onPick)
                onPick(picked);
        });
        panel->onEscape = onCancel;
        panel->adjustSize();
        const QRect g = screen->geometry();
        // QRect::center() falls half a pixel short on even sizes, hence the + 1. On a screen 1920
        // wide at x = 0 it gives 959, so a panel 200 wide starts at 960 - 100 = 860. This needs
        // the final size from adjustSize().
        panel->move(g.center().x() + 1 - panel->width() / 2, g.center().y() + 1 - panel->height() / 2);
        // The card leaves out the 6 pixel layout margin, and its radius is half its height: a
        // panel 48 high has a card 36 high with radius 18.
        panel->setCardShape(panel->rect().adjusted(6, 6, -6, -6), (panel->height() - 12) / 2);
        m_buttons << panel;
    }
}

DisplayPickController::~DisplayPickController()
{
    close();
}

QPushButton *DisplayPickController::recordButton(CapturePanel *panel)
{
    return panel ? panel->findChild<QPushButton *>(QStringLiteral("record")) : nullptr;
}

void DisplayPickController::show()
{
    for (const auto &dim : std::as_const(m_dims))
        if (dim)
            dim->present(false);
    for (const auto &button : std::as_const(m_buttons))
        if (button)
            button->present(false);
    // Presented a second time, now with the keyboard, once every panel is up.
    if (!m_buttons.isEmpty() && m_buttons.first())
        m_buttons.first()->present(true);
}

void DisplayPickController::close()
{
    for (const auto &panel : std::as_const(m_dims))
        CapturePanel::dispose(panel);
    for (const auto &panel : std::as_const(m_buttons))
        CapturePanel::dispose(panel);
    // Emptied so that the destructor's close() after an explicit one has nothing left to dispose.
    m_dims.clear();
    m_buttons.clear();
}

} // namespace kinora::capture
