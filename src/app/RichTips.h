#pragma once

#include "app/RichTipRules.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;

namespace kinora::app {

// The bubble a tip is drawn in: a frameless tool-tip window that takes neither focus nor
// the pointer. One per document window, reused for every tip of that window.
class RichTipBubble : public QWidget
{
    Q_OBJECT
public:
    RichTipBubble();
    void setTip(const RichTipContent &tip);
    const RichTipContent &tip() const { return m_tip; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    RichTipContent m_tip;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_message;
    QLabel *m_shortcut;
};

// The tips of one window: waits the hover delay, places and shows the bubble, and hides it
// when the pointer leaves, on any click, key press or scroll, and when the window moves,
// resizes or closes. Found through forWindow(); main thread only.
class RichTipController : public QObject
{
    Q_OBJECT
public:
    // The window's controller, made on the first request (none for no window).
    static RichTipController *forWindow(QWidget *window);
    static int controllerCount();

    ~RichTipController() override;

    // The pointer rests on `site` now.
    void requestShow(QWidget *site, const RichTipContent &tip);
    // The pointer left `site`, or it went away.
    void hide(QWidget *site);
    void hideNow();

    QWidget *visibleSite() const { return m_visibleSite; }
    QWidget *pendingSite() const { return m_pending ? m_pendingSite.data() : nullptr; }
    bool isWaiting() const { return m_timer.isActive(); }
    RichTipBubble *bubble() const { return m_bubble; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit RichTipController(QWidget *window);
    void presentPending();
    std::optional<std::chrono::milliseconds> sinceLastHide() const;

    QPointer<QWidget> m_window;
    RichTipBubble *m_bubble;
    QTimer m_timer;
    QPointer<QWidget> m_pendingSite;
    std::optional<RichTipContent> m_pending;
    QPointer<QWidget> m_visibleSite;
    QElapsedTimer m_sinceHide;
    bool m_watchingInput = false;
};

// Gives `site` a rich hover tip (and the tip's accessibility hint). Replaces an earlier tip.
void attachRichTip(QWidget *site, const RichTipContent &tip);

} // namespace kinora::app
