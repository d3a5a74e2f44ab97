/*
 * Shows hover tips for widgets. An event filter on each tip site passes the pointer's coming and
 * going to the controller of the site's window, found through a shared registry. The controller
 * holds at most one waiting tip and one visible tip: requestShow() records the first and starts a
 * single-shot timer, presentPending() turns it into the second, and hide() withdraws either. While
 * a tip is up, the controller also filters the application's events, so that input can take the
 * tip down. Everything hangs off its widget by QObject ownership, except the bubble, which the
 * controller deletes itself.
 */
#include "app/RichTips.h"

#include "platform/ui/Symbols.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace kinora::app {

namespace {

// Holds plain pointers: forWindow() adds an entry and the controller's destructor takes it out, so
// a lookup finds no deleted controller.
QHash<QWidget *, RichTipController *> &registry()
{
    static QHash<QWidget *, RichTipController *> controllers;
    return controllers;
}

// Looks up without creating, for the paths that only hide: a window that never had a tip requested
// gets no controller from a Leave. Null for a null or unknown window.
RichTipController *existingController(QWidget *window)
{
    return window ? registry().value(window) : nullptr;
}

constexpr QSize kMeasureLimit{340, 800};
// A longer message wraps at this width; a shorter one keeps its natural width, see setTip().
constexpr int kMessageWidth = 280;

// Sits on a tip site and tells the window's controller when the pointer comes and goes.
class RichTipSite : public QObject
{
public:
    RichTipSite(QWidget *site, RichTipContent tip) : QObject(site), m_site(site), m_tip(std::move(tip))
    {
        // attachRichTip() finds the earlier filter by this name, so the two strings must stay
        // equal.
        setObjectName(QStringLiteral("richTipSite"));
        site->installEventFilter(this);
    }
    ~RichTipSite() override
    {
        // When attachRichTip() replaces the tip, the site lives on and its old tip has to be
        // withdrawn. When the site itself is being destroyed, the pointer can already be null.
        if (m_site) {
            if (RichTipController *controller = existingController(m_site->window()))
                controller->hide(m_site);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_site)
            return false;
        switch (event->type()) {
        case QEvent::Enter:
            // A suppressed tip falls through to the hiding branch, so entering its site withdraws
            // a tip instead of asking for one.
            if (!m_tip.suppressed) {
                if (RichTipController *controller = RichTipController::forWindow(m_site->window()))
                    controller->requestShow(m_site, m_tip);
                break;
            }
            [[fallthrough]];
        case QEvent::Leave:
        case QEvent::Hide:
        // Pressed or typed on before its tip showed: a list or menu it opens must not be covered
        // by the tip arriving late.
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
            if (RichTipController *controller = existingController(m_site->window()))
                controller->hide(m_site);
            break;
        default:
            break;
        }
        // The filter only watches: the site still gets every event.
        return false;
    }

private:
    QPointer<QWidget> m_site;
    RichTipContent m_tip;
};

} // namespace

RichTipBubble::RichTipBubble()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      m_icon(new QLabel(this)), m_title(new QLabel(this)), m_message(new QLabel(this)), m_shortcut(new QLabel(this))
{
    setObjectName(QStringLiteral("richTipBubble"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A bubble that took the pointer could cause a Leave on the site beneath it, which would hide
    // the tip at once.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);

    QFont title = font();
    title.setWeight(QFont::DemiBold);
    m_title->setFont(title);
    m_title->setObjectName(QStringLiteral("richTipTitle"));
    m_icon->setObjectName(QStringLiteral("richTipIcon"));
    m_message->setObjectName(QStringLiteral("richTipMessage"));
    m_message->setWordWrap(true);
    m_message->setMaximumWidth(kMessageWidth);
    m_message->setForegroundRole(QPalette::PlaceholderText);
    m_shortcut->setObjectName(QStringLiteral("richTipShortcut"));
    m_shortcut->setForegroundRole(QPalette::PlaceholderText);
    m_shortcut->setContentsMargins(5, 1, 5, 1);
    m_shortcut->setStyleSheet(QStringLiteral("QLabel { background: palette(midlight); border-radius: 4px; }"));
    QFont shortcut = font();
    shortcut.setWeight(QFont::Medium);
    m_shortcut->setFont(shortcut);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(11, 8, 11, 8);
    layout->setSpacing(8);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    layout->addLayout(texts);
    layout->addWidget(m_shortcut, 0, Qt::AlignTop);
    // Ties the window to the layout's size hint, so the bubble grows and shrinks with each tip it
    // is reused for.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Refills the one bubble, hiding the labels the tip has no content for. The message's minimum
// width is its text width capped at 280: text 120 px long gives a label of at least 120, text 600
// px long gives 280, which is also the maximum, and wraps.
void RichTipBubble::setTip(const RichTipContent &tip)
{
    m_tip = tip;
    m_title->setText(tip.title);
    m_message->setVisible(tip.message.has_value());
    m_message->setText(tip.message.value_or(QString()));
    // A wrapped label would otherwise settle on its narrowest width.
    m_message->setMinimumWidth(std::min(kMessageWidth, m_message->fontMetrics().horizontalAdvance(m_message->text())));
    m_icon->setVisible(tip.icon.has_value());
    if (tip.icon) {
        const int size = fontMetrics().height();
        // The icon is a symbol name of the application's table, drawn in the title's colour.
        m_icon->setPixmap(ui::symbolIcon(*tip.icon, m_title->palette().color(QPalette::WindowText))
                              .pixmap(QSize(size, size), devicePixelRatioF()));
    }
    m_shortcut->setVisible(tip.shortcut.has_value());
    m_shortcut->setText(tip.shortcut ? shortcutGlyphs(*tip.shortcut) : QString());
    // Applies the label changes now instead of on a later event, because presentPending() reads
    // the size hint right after this call.
    layout()->activate();
    adjustSize();
}

void RichTipBubble::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rounded by a mask: a see-through window needs a compositor, which many X desktops lack.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void RichTipBubble::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel in on each side, the 1 px outline falls on whole pixels: in a 100 px wide
    // bubble the left edge runs at 0.5 and covers 0 to 1, the right one at 99.5 and covers 99 to
    // 100.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, palette().color(QPalette::ToolTipBase));
    QColor separator = palette().color(QPalette::Mid);
    separator.setAlphaF(0.6);
    painter.setPen(QPen(separator, 1));
    painter.drawPath(shape);
}

RichTipController *RichTipController::forWindow(QWidget *window)
{
    if (!window)
        return nullptr;
    if (RichTipController *controller = existingController(window))
        return controller;
    auto *controller = new RichTipController(window);
    registry().insert(window, controller);
    return controller;
}

int RichTipController::controllerCount()
{
    return int(registry().size());
}

// The bubble is a window without a parent, so no QObject parent deletes it; the destructor does.
// The controller itself is a child of the window.
RichTipController::RichTipController(QWidget *window) : QObject(window), m_window(window), m_bubble(new RichTipBubble)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RichTipController::presentPending);
    window->installEventFilter(this);
}

RichTipController::~RichTipController()
{
    if (m_watchingInput)
        qApp->removeEventFilter(this);
    // Searched by value and not by key, since the window may be halfway through its own
    // destruction and m_window already null.
    for (auto it = registry().begin(); it != registry().end();) {
        if (it.value() == this)
            it = registry().erase(it);
        else
            ++it;
    }
    delete m_bubble;
}

// The clock is invalid until hideNow() starts it for the first time, which is how "no tip hidden
// yet" is told apart from 0 ms.
std::optional<std::chrono::milliseconds> RichTipController::sinceLastHide() const
{
    if (!m_sinceHide.isValid())
        return std::nullopt;
    return std::chrono::milliseconds(m_sinceHide.elapsed());
}

// The latest site wins: a new request overwrites the waiting one and restarts the delay. Moving to
// a neighbouring site first hides the old tip; if the Enter follows 20 ms later, richTipDelay() is
// given 20 ms since the last hide and can pick the quick delay.
void RichTipController::requestShow(QWidget *site, const RichTipContent &tip)
{
    if (site == m_visibleSite)
        return;
    m_pendingSite = site;
    m_pending = tip;
    m_timer.stop();
    m_timer.start(richTipDelay(m_visibleSite != nullptr, sinceLastHide(), tip.eager));
}

// The waiting and the visible tip can belong to different sites, so each is checked on its own,
// and a call for a site that has neither does nothing.
void RichTipController::hide(QWidget *site)
{
    if (m_pending && m_pendingSite == site) {
        m_pending.reset();
        m_pendingSite = nullptr;
        m_timer.stop();
    }
    if (m_visibleSite && m_visibleSite == site)
        hideNow();
}

// Takes down the visible tip but leaves a waiting one alone; a caller that wants both gone must
// clear the waiting one as well.
void RichTipController::hideNow()
{
    // The bubble is tested too, because the site pointer becomes null when the site is destroyed
    // while its tip is still up. Returning early also keeps the time of the last real hide.
    if (!m_visibleSite && !m_bubble->isVisible())
        return;
    m_bubble->hide();
    m_visibleSite = nullptr;
    m_sinceHide.start();
    if (m_watchingInput) {
        qApp->removeEventFilter(this);
        m_watchingInput = false;
    }
}

void RichTipController::presentPending()
{
    if (!m_pending)
        return;
    // Copied and cleared before the checks, so every early return below leaves nothing waiting.
    // The site may have been destroyed, hidden or moved to another window during the delay.
    QWidget *site = m_pendingSite;
    const RichTipContent tip = *m_pending;
    m_pending.reset();
    m_pendingSite = nullptr;
    // An open menu or list keeps the screen to itself.
    if (!site || !m_window || site->window() != m_window || !site->isVisible() || QApplication::activePopupWidget())
        return;

    m_bubble->setTip(tip);
    const QSize size = m_bubble->sizeHint().boundedTo(kMeasureLimit);
    const QRect siteRect(site->mapToGlobal(QPoint(0, 0)), site->size());
    std::optional<QRect> available;
    if (QScreen *screen = site->screen() ? site->screen() : QGuiApplication::primaryScreen())
        available = screen->availableGeometry();
    // The pointer is read now and not when the delay began, so on a wide site the bubble appears
    // where the pointer has come to rest.
    const QPoint position = richTipPosition(siteRect, size, QCursor::pos().x(), available);
    m_bubble->setGeometry(QRect(position, size));
    m_bubble->setPalette(m_window->palette());
    if (QApplication::isEffectEnabled(Qt::UI_FadeTooltip)) {
        // Transparent before show(), or the bubble would flash at full opacity before the fade.
        // The other branch sets 1 again because the bubble is reused and may keep an earlier
        // opacity.
        m_bubble->setWindowOpacity(0);
        auto *fade = new QPropertyAnimation(m_bubble, "windowOpacity", m_bubble);
        fade->setDuration(120);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        m_bubble->setWindowOpacity(1);
    }
    m_bubble->show();
    m_bubble->raise();
    m_visibleSite = site;
    // An application-wide filter sees each event of the main thread, so it is in place only while
    // a tip is up. The flag pairs each install with one removal.
    if (!m_watchingInput) {
        qApp->installEventFilter(this);
        m_watchingInput = true;
    }
}

bool RichTipController::eventFilter(QObject *watched, QEvent *event)
{
    // While a tip is up, the window's events arrive twice, through the application's filter and
    // through the window's own. The second hideNow() then finds nothing to hide.
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            hideNow();
            break;
        case QEvent::Hide:
            // A closed window takes its controller with it (it is the window's child).
            hideNow();
            // hideNow() does not touch a waiting tip, which would otherwise still come due after
            // the window is hidden.
            m_timer.stop();
            m_pending.reset();
            break;
        default:
            break;
        }
        return false;
    }
    // Qt delivers input to the native window object before the widget, hence the widget check.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        // Seen by the application first: the tip goes, the event goes on unchanged.
        if (watched->isWidgetType())
            hideNow();
        break;
    default:
        break;
    }
    return false;
}

void attachRichTip(QWidget *site, const RichTipContent &tip)
{
    // Deleting the old filter also hides its tip. Only direct children are searched, so a tip on a
    // widget inside the site is left alone; with no earlier tip this deletes null, which does
    // nothing.
    delete site->findChild<QObject *>(QStringLiteral("richTipSite"), Qt::FindDirectChildrenOnly);
    // The site owns the filter. If the pointer is already on the site, the new tip waits for the
    // next Enter.
    new RichTipSite(site, tip);
    site->setAccessibleDescription(accessibilityHint(tip));
}

} // namespace kinora::app
