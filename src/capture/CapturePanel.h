#pragma once

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

namespace kinora::capture {

// The window every capture surface is made of: a frameless tool window above other windows,
// on every virtual desktop, left out of takes. It never activates the application; a panel
// that takes keys (so that Escape reaches it) gets the keyboard focus when it is shown.
// Where a compositing manager runs its background is transparent; where none does, a panel
// keeps its layout and clips itself to its card (see setCardShape).
class CapturePanel : public QWidget
{
    Q_OBJECT
public:
    enum class Level {
        front,  // the toolbar and the phone picker
        status, // every other panel
    };
    enum class Keys { taken, never };

    CapturePanel(Level level, Keys keys, QWidget *parent = nullptr);
    ~CapturePanel() override;

    // Run by Escape while the panel has the keyboard.
    std::function<void()> onEscape;

    Level level() const { return m_level; }

    // Without a compositor the panel is clipped to this rounded card (panel coordinates).
    void setCardShape(const QRect &card, int radius);
    // Asks the window manager to keep this panel above `other`, even where it lifts `other`
    // into a higher layer than this panel's (as it does with a focused full-screen window),
    // and raises this panel whenever `other` is exposed. `other` must be created.
    void keepAbove(const QWidget *other);
    // Mouse clicks pass through the panel to the windows beneath it.
    void setTransparentForMouse(bool transparent);

    // The window ids of the capture panels on screen now.
    static QSet<quint32> chromeWindowIds();
    // Whether windows are blended with what lies beneath them (checked once per process).
    static bool isCompositing();

    // Shows the panel without taking the keyboard from whoever has it, or taking it when
    // the panel takes keys (`focus`).
    void present(bool focus);

    // Hides the panel at once and deletes it once control is back in the event loop, since
    // it may be the panel whose button is reporting a click right now.
    static void dispose(CapturePanel *panel);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Escape runs onEscape; Return and Enter press the focused button as Space does.
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Tab past the panel's last control (Shift+Tab before its first) goes on to the next
    // (previous) shown panel that takes keys, in the order the panels were made: the toolbar's
    // controls and a picker's button are one chain.
    bool focusNextPrevChild(bool next) override;

private:
    Level m_level;
    Keys m_keys;
    QPointer<const QWidget> m_keptAbove;
};

// Paints the dark rounded card the capture panels sit on: `fill` black at `opacity`, edged
// inside with a 1-point white line at 12 %.
void paintCaptureCard(QPainter &painter, const QRectF &card, double radius, double opacity);

} // namespace kinora::capture
