/*
 * Builds the frameless windows of the capture surfaces and handles their stacking, keyboard focus
 * and painting. The constructor appends a panel to one process-wide list and the destructor
 * removes it; that list yields the ids of the visible panels and the order in which Tab moves
 * between them. A single cached compositing test decides between a translucent background and an
 * opaque one cut to shape by a mask. Keeping a panel above another window remembers that window,
 * so that the Tab handling can apply the same stacking to the panel losing the keyboard.
 */
#include "capture/CapturePanel.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowHints.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWindow>

namespace kinora::capture {

namespace {

// Holds plain pointers in construction order. No lock guards the list, so it relies on panels
// being made and destroyed on the GUI thread.
QList<CapturePanel *> &livePanels()
{
    static QList<CapturePanel *> panels;
    return panels;
}

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool takesTab(const QWidget *widget, const QWidget *panel)
{
    // isVisibleTo ignores whether the panel itself is shown, so the answer depends on the control
    // and the parents between it and the panel.
    return widget != panel && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled()
        && widget->isVisibleTo(panel);
}

// The control Tab (or Shift+Tab) reaches from `from` within `panel`; none when the chain runs
// out of the panel first.
QWidget *nextControl(QWidget *panel, QWidget *from, bool next)
{
    // Qt's focus chain is a ring, so coming back to `from` ends the search. Starting from the
    // panel itself therefore finds its first control going forward and its last going backward.
    for (QWidget *w = next ? from->nextInFocusChain() : from->previousInFocusChain(); w != from;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (w == panel)
            return nullptr;
        if (takesTab(w, panel))
            return w;
    }
    return nullptr;
}

} // namespace

CapturePanel::CapturePanel(Level level, Keys keys, QWidget *parent)
    : QWidget(parent), m_level(level), m_keys(keys)
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
        | Qt::NoDropShadowWindowHint;
    // The flag keeps the window manager from giving the panel focus, and the attribute below keeps
    // showing it from activating it.
    if (keys == Keys::never)
        flags |= Qt::WindowDoesNotAcceptFocus;
    setWindowFlags(flags);
    setAttribute(Qt::WA_ShowWithoutActivating, keys == Keys::never);
    if (isCompositing()) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(20, 20, 20));
        setPalette(p);
    }
    livePanels().append(this);
}

CapturePanel::~CapturePanel()
{
    livePanels().removeAll(this);
}

bool CapturePanel::isCompositing()
{
    // The result lasts for the life of the process, so a compositor started or stopped later goes
    // unnoticed. Platforms other than X11 count as compositing, while a failed connection counts
    // as not.
    static const bool compositing = [] {
        if (!onX11())
            return true;
        auto conn = x11::Connection::open();
        return conn && x11::hasCompositingManager(**conn);
    }();
    return compositing;
}

QSet<quint32> CapturePanel::chromeWindowIds()
{
    QSet<quint32> ids;
    for (CapturePanel *panel : livePanels()) {
        // internalWinId is 0 until a native window exists, whereas winId would create one just by
        // being asked.
        if (panel->isVisible() && panel->internalWinId() != 0)
            ids.insert(quint32(panel->internalWinId()));
    }
    return ids;
}

void CapturePanel::setCardShape(const QRect &card, int radius)
{
    if (isCompositing())
        return;
    // A mask is needed here because no alpha blending would hide the corners outside the card.
    QPainterPath path;
    path.addRoundedRect(QRectF(card), radius, radius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void CapturePanel::keepAbove(const QWidget *other)
{
    if (!other || !onX11())
        return;
    // Qt's own connection made both windows, so the hint cannot reach the server before them.
    const auto *x11App = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11App)
        return;
    x11::setTransientFor(x11App->connection(), xcb_window_t(winId()), xcb_window_t(other->winId()));
    // A QPointer, so it turns null if `other` is destroyed. Installing the same filter on a window
    // again does not add a second one, which lets keepAbove be repeated for the same window.
    m_keptAbove = other;
    // The hint can reach the window manager before it manages `other`, which it then stacks
    // on top. `other` is exposed once it is managed and stacked, and whenever it comes out
    // from under this panel, so raise again then.
    if (QWindow *otherWindow = other->windowHandle())
        otherWindow->installEventFilter(this);
}

bool CapturePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && isVisible()) {
        auto *window = qobject_cast<QWindow *>(watched);
        // Expose events also arrive when a window stops being exposed; those must not raise the
        // panel. The event is then passed on, not swallowed.
        if (window && window->isExposed())
            raise();
    }
    return QWidget::eventFilter(watched, event);
}

void CapturePanel::setTransparentForMouse(bool transparent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, transparent);
    // Once the native window exists the flag goes straight to it, since QWidget::setWindowFlag
    // would hide a panel that is already showing.
    if (windowHandle()) {
        windowHandle()->setFlag(Qt::WindowTransparentForInput, transparent);
    } else {
        setWindowFlag(Qt::WindowTransparentForInput, transparent);
    }
}

void CapturePanel::present(bool focus)
{
    show();
    raise();
    // The request for focus is ignored for a panel made with Keys::never.
    if (focus && m_keys == Keys::taken) {
        activateWindow();
        setFocus(Qt::OtherFocusReason);
    }
}

void CapturePanel::dispose(CapturePanel *panel)
{
    if (!panel)
        return;
    // Cleared first, so an Escape handled between hiding and deletion has no callback to run.
    panel->onEscape = nullptr;
    panel->hide();
    panel->deleteLater();
}

void CapturePanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (onEscape) {
            // The callback may close and delete this panel.
            auto escape = onEscape;
            // Runs a copy because dispose clears onEscape, which would destroy the function while
            // it executes. After this call nothing of the panel may be touched, just the event.
            escape();
        }
        event->accept();
        return;
    }
    auto *button = qobject_cast<QAbstractButton *>(focusWidget());
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && button && button->window() == this) {
        button->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CapturePanel::focusNextPrevChild(bool next)
{
    // With no focused child the search starts at the panel itself.
    QWidget *from = focusWidget() ? focusWidget() : this;
    if (nextControl(this, from, next))
        return QWidget::focusNextPrevChild(next);
    const QList<CapturePanel *> &panels = livePanels();
    const qsizetype here = panels.indexOf(this);
    for (qsizetype step = 1; here >= 0 && step < panels.size(); ++step) {
        // Adding the size before subtracting keeps the index from going negative: with three
        // panels and `here` 0, Shift+Tab tries 2 and then 1, while Tab tries 1 and then 2.
        CapturePanel *other = panels.at((here + (next ? step : panels.size() - step)) % panels.size());
        if (other->m_keys != Keys::taken || !other->isVisible())
            continue;
        QWidget *control = nextControl(other, other, next);
        other->raise();
        other->activateWindow();
        // The window manager lifts what the panel taking the keyboard is kept above (the
        // toolbar's dim) over every panel it is not kept above too: this one stays in sight.
        if (other->m_keptAbove && other->m_keptAbove != this) {
            keepAbove(other->m_keptAbove);
            raise();
        }
        // A panel without a usable control takes the focus itself, so its key handling, Escape
        // included, still works.
        if (control)
            control->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        else
            other->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    // No other panel can take the keyboard, so Qt's own handling applies within this one.
    return QWidget::focusNextPrevChild(next);
}

void CapturePanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!onX11())
        return;
    // Opened at the first show and shared by later panels. A failed open is remembered as null,
    // and the hint is then skipped without another try.
    static std::shared_ptr<x11::Connection> conn = [] {
        auto opened = x11::Connection::open();
        return opened ? std::move(opened).value() : std::shared_ptr<x11::Connection>();
    }();
    if (conn)
        x11::showOnAllDesktops(*conn, xcb_window_t(winId()));
}

void paintCaptureCard(QPainter &painter, const QRectF &card, double radius, double opacity)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, int(opacity * 255 + 0.5)));
    painter.drawRoundedRect(card, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, int(0.12 * 255 + 0.5)), 1));
    // Insetting by half the pen's width keeps the line inside the card, and the radius shrinks by
    // the same amount so both curves share a centre.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

} // namespace kinora::capture
