/*
 * Lets the user choose a window by pointing at it: a timer reads the pointer, the window beneath
 * gets an outline and a button in its middle, and clicking the button reports that window. The id
 * of the highlighted window links the two halves, set while the pointer moves and read on the
 * click. Both panels are made at the first hit, then moved or hidden rather than rebuilt. Closing
 * is final, since nothing clears the closed flag again.
 */
#include "capture/WindowPicker.h"

#include "capture/DisplayPicker.h"
#include "capture/PickerRules.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Input.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace kinora::capture {

namespace {

// The accent outline over the window under the pointer; never takes the mouse.
class HighlightPanel : public CapturePanel
{
public:
    HighlightPanel() : CapturePanel(Level::status, Keys::never)
    {
        setWindowTitle(QStringLiteral("Window Highlight"));
        setTransparentForMouse(true);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        CapturePanel::resizeEvent(event);
        if (!isCompositing()) {
            // Without blending only the outline can be shown, the window itself stays visible.
            const QRegion outer(rect());
            setMask(outer.subtracted(QRegion(rect().adjusted(3, 3, -3, -3))));
        }
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor accent = palette().color(QPalette::Highlight);
        // The 2 pixel pen is centred on this rectangle, so an inset of 1 keeps the whole stroke
        // inside the panel.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        QColor fill = accent;
        fill.setAlphaF(0.16);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, 10, 10);
        p.setPen(QPen(accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 10, 10);
    }
};

} // namespace

WindowPickController::WindowPickController(const ShareableContent &content,
                                           std::function<void(const x11::WindowInfo &)> onPick,
                                           std::function<void()> onCancel, std::function<void()> beep)
    : m_content(content), m_onPick(std::move(onPick)), m_onCancel(std::move(onCancel)), m_beep(std::move(beep))
{
    m_poll.setInterval(kPollMs);
    QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
}

WindowPickController::~WindowPickController()
{
    close();
}

void WindowPickController::start()
{
    if (auto conn = x11::Connection::open())
        m_conn = std::move(conn).value();
    m_poll.start();
    // Looks at once, so a window already under the pointer is highlighted without waiting for the
    // first tick.
    poll();
}

void WindowPickController::poll()
{
    if (m_isClosed || !m_conn)
        return;
    auto pointer = x11::queryPointer(*m_conn);
    if (!pointer)
        return;
    // Moving within the same window changes nothing; only a move looks again.
    if (m_lastPointer == pointer->position)
        return;
    m_lastPointer = pointer->position;
    updateHighlight(pointer->position);
}

void WindowPickController::makePanels()
{
    if (!m_highlight)
        m_highlight = new HighlightPanel;
    if (!m_recordButton) {
        auto *panel = new CapturePanel(CapturePanel::Level::status, CapturePanel::Keys::taken);
        panel->setWindowTitle(QStringLiteral("Record This Window"));
        auto *layout = new QHBoxLayout(panel);
        layout->setContentsMargins(6, 6, 6, 6);
        QPushButton *button = makeCapsuleButton(QStringLiteral("Record This Window"), 14, QSize(18, 10), panel);
        button->setObjectName(QStringLiteral("record"));
        layout->addWidget(button);
        // The panel is the connection's context, so the click handler goes away together with the
        // panel.
        QObject::connect(button, &QPushButton::clicked, panel, [this] { pickCurrentWindow(); });
        panel->onEscape = m_onCancel;
        panel->adjustSize();
        // The card leaves out the 6 pixel layout margin on each side, and its radius is half of
        // what remains: a panel 48 high gives a card 36 high with radius 18.
        panel->setCardShape(panel->rect().adjusted(6, 6, -6, -6), (panel->height() - 12) / 2);
        m_recordButton = panel;
    }
}

void WindowPickController::updateHighlight(QPoint rootPosition)
{
    if (m_isClosed)
        return;
    std::optional<x11::WindowInfo> hit;
    // Windows are listed afresh, so ones opened since the capture began can be hit too. Our own
    // panel ids go along because the outline and button lie over the very window being looked for.
    if (m_conn) {
        if (auto windows = x11::listWindows(*m_conn, x11::WindowScope::onScreenOnly))
            hit = windowUnderPoint(*windows, rootPosition, CapturePanel::chromeWindowIds());
    }
    if (!hit) {
        // Forgetting the id makes a return to the same window place the panels again from its
        // current frame.
        m_currentWindowId.reset();
        if (m_highlight)
            m_highlight->hide();
        if (m_recordButton)
            m_recordButton->hide();
        return;
    }
    const QRect r = hit->frameGeometry;
    if (m_currentWindowId != hit->id) {
        m_currentWindowId = hit->id;
        makePanels();
        m_highlight->setGeometry(r);
        m_highlight->update();
        // For integer rectangles center() falls half a pixel short on even sizes: x 100 and width
        // 200 give 199, and the added 1 makes it 200, the true middle.
        m_recordButton->move(r.center().x() + 1 - m_recordButton->width() / 2,
                             r.center().y() + 1 - m_recordButton->height() / 2);
    }
    // Both panels exist here, as an id is only stored right before they are made. Going straight
    // from one window to another leaves them up, so they are presented only after being hidden.
    if (m_highlight->isVisible())
        return;
    m_highlight->present(false);
    m_recordButton->present(true);
}

void WindowPickController::pickCurrentWindow()
{
    if (!m_currentWindowId || m_isClosed)
        return;
    // Copied because the pick callback may close this picker, which resets the member; each branch
    // also returns right after the callback.
    const quint32 id = *m_currentWindowId;
    for (const auto &w : m_content.windows) {
        if (w.id == id) {
            if (m_onPick)
                m_onPick(w);
            return;
        }
    }
    // Opened after the capture began: look at the windows as they are now.
    if (m_conn) {
        if (auto fresh = x11::listWindows(*m_conn, x11::WindowScope::onScreenOnly)) {
            for (const auto &w : *fresh) {
                if (w.id == id) {
                    if (m_onPick)
                        m_onPick(w);
                    return;
                }
            }
        }
    }
    // The window is in neither list, for instance because it closed before the click; the picker
    // stays open for another choice.
    if (m_beep)
        m_beep();
}

void WindowPickController::close()
{
    // Runs again from the destructor after an explicit close, so each step has to tolerate being
    // repeated.
    m_isClosed = true;
    m_poll.stop();
    CapturePanel::dispose(m_highlight);
    CapturePanel::dispose(m_recordButton);
    m_highlight.clear();
    m_recordButton.clear();
    m_currentWindowId.reset();
}

} // namespace kinora::capture
