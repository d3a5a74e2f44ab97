/*
 * Covers each screen that shows one of the capture's displays with a panel on which an area can be
 * dragged. A panel forwards the mouse to its AreaSelection, then places its label and button and
 * repaints from the result. The controller links the panels: a new rectangle on one clears the
 * others, and a confirmed one reaches onPick in pixels, together with its display. For the take,
 * enterRecordingState keeps just the panels that hold a selection, as bare frames, until close
 * gives them up.
 */
#include "capture/AreaSelector.h"

#include "capture/CaptureScreens.h"
#include "capture/DisplayPicker.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>

namespace kinora::capture {

namespace {

// Adding 0.5 makes the cut to int round to nearest: 0.22 * 255 + 0.5 is 56.6, so the alpha is 56.
const QColor kDim(0, 0, 0, int(0.22 * 255 + 0.5));

} // namespace

AreaSelectionPanel::AreaSelectionPanel(QScreen *screen, const ScreenPicture &picture)
    : CapturePanel(Level::status, Keys::taken), m_selection(screen->geometry().size()),
      m_pixelScale(screen->devicePixelRatio())
{
    setWindowTitle(QStringLiteral("Area Selection"));
    // Taken before the panel is shown, so the picture does not contain the panel itself.
    if (!isCompositing())
        m_under = picture(screen);
    setGeometry(screen->geometry());
    // Without tracking, move events come only while a button is held, which is all a drag needs.
    setMouseTracking(false);

    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 217);"
                                          " border-radius: 4px; font-size: 11px; font-weight: 500;"
                                          " padding: 3px 6px; }"));
    m_label->hide();

    m_record = makeCapsuleButton(QStringLiteral("Record"), 13, QSize(16, 8), this);
    m_record->adjustSize();
    m_record->hide();
    connect(m_record, &QPushButton::clicked, this, &AreaSelectionPanel::confirm);
    updateCursor();
}

void AreaSelectionPanel::clearSelection()
{
    m_selection.clear();
    updateAccessories();
    updateCursor();
    update();
}

void AreaSelectionPanel::confirm()
{
    // Does nothing while the selection is missing or too small. The rectangle is still in the
    // panel's coordinates; the controller's callback scales it.
    if (const auto rect = m_selection.confirmable(); rect && onConfirm)
        onConfirm(*rect);
}

void AreaSelectionPanel::enterRecordingState()
{
    // Set before the calls below, since updateAccessories and paintEvent read it to hide the label
    // and button and to draw the frame alone.
    m_recording = true;
    updateAccessories();
    unsetCursor();
    setTransparentForMouse(true);
    if (const auto &sel = m_selection.selection()) {
        // Only the frame stays on screen, so the recorded area is seen as it is.
        const QRect outer = sel->adjusted(-3, -3, 3, 3).toAlignedRect();
        // toAlignedRect rounds outwards, so the hole contains the whole selection: edges at 10.4
        // and 20.6 become 10 and 21.
        const QRect inner = sel->toAlignedRect();
        setMask(QRegion(outer).subtracted(QRegion(inner)));
    }
    update();
}

void AreaSelectionPanel::mousePressEvent(QMouseEvent *event)
{
    if (m_recording || event->button() != Qt::LeftButton)
        return;
    activateWindow();
    setFocus(Qt::MouseFocusReason);
    // Only a new rectangle clears the other screens; grabbing a handle or the inside means the
    // selection is already here.
    if (m_selection.press(event->position()) && onSelectionStarted)
        onSelectionStarted(this);
    updateAccessories();
    update();
}

void AreaSelectionPanel::mouseMoveEvent(QMouseEvent *event)
{
    // A press of another button starts no gesture, so moves with just that button held end here.
    if (m_recording || !m_selection.isDragging())
        return;
    m_selection.drag(event->position());
    updateAccessories();
    update();
}

void AreaSelectionPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_recording || event->button() != Qt::LeftButton)
        return;
    m_selection.release();
    updateAccessories();
    updateCursor();
    update();
}

void AreaSelectionPanel::updateCursor()
{
    if (!m_recording && !m_selection.selection())
        setCursor(Qt::CrossCursor);
    else
        unsetCursor();
}

void AreaSelectionPanel::updateAccessories()
{
    const auto &sel = m_selection.selection();
    if (!sel || m_recording) {
        m_label->hide();
        m_record->hide();
        return;
    }
    m_label->setText(AreaSelection::sizeLabel(*sel, m_pixelScale));
    // The label must take the size of its new text first, as labelPosition works from that size.
    m_label->adjustSize();
    const QSizeF bounds = size();
    m_label->move(AreaSelection::labelPosition(*sel, m_label->size(), bounds).toPoint());
    m_label->show();
    m_label->raise();
    m_record->move(AreaSelection::recordButtonPosition(*sel, m_record->size(), bounds).toPoint());
    // Hidden while a rectangle is being drawn, so it does not follow the pointer; it stays visible
    // during moves and resizes.
    m_record->setVisible(!m_selection.isCreating());
    m_record->raise();
}

void AreaSelectionPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    const auto &sel = m_selection.selection();
    if (m_recording) {
        if (sel) {
            p.setPen(QPen(accent, 2));
            p.setBrush(Qt::NoBrush);
            // A pen 2 wide, centred 1 point outside the edge, covers 0 to 2 points outside it and
            // leaves the recorded area unpainted. The mask reaches 3 points out, so it does not
            // cut the line.
            p.drawRect(sel->adjusted(-1, -1, 1, 1));
        }
        return;
    }
    if (!m_under.isNull())
        p.drawImage(rect(), m_under);
    if (!sel) {
        p.fillRect(rect(), kDim);
        return;
    }
    QPainterPath dim;
    // With odd-even filling the selection, which lies inside both rectangles, counts twice and
    // stays clear.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(QRectF(rect()));
    dim.addRect(*sel);
    p.fillPath(dim, kDim);
    p.setPen(QPen(accent, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(*sel);
    if (m_selection.isCreating())
        return;
    p.setPen(QPen(QColor(0, 0, 0, int(0.4 * 255 + 0.5)), 1));
    p.setBrush(Qt::white);
    const double half = AreaSelection::kHandleSize / 2;
    for (AreaSelection::Handle h : AreaSelection::kHandles) {
        const QPointF at = AreaSelection::handlePoint(h, *sel);
        p.drawRect(QRectF(at.x() - half, at.y() - half, AreaSelection::kHandleSize, AreaSelection::kHandleSize));
    }
}

AreaSelectController::AreaSelectController(const ShareableContent &content,
                                           std::function<void(const x11::DisplayInfo &, const QRectF &)> onPick,
                                           std::function<void()> onCancel, const ScreenPicture &picture)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        const x11::DisplayInfo *display = nullptr;
        // The first display that maps to this screen is taken; a screen with none gets no panel.
        for (const auto &d : content.displays) {
            if (screenForDisplay(d) == screen) {
                display = &d;
                break;
            }
        }
        if (!display)
            continue;
        auto *panel = new AreaSelectionPanel(screen, picture);
        panel->onEscape = onCancel;
        // Copied because `display` points into `content`, which the controller does not keep,
        // while the callback runs much later.
        const x11::DisplayInfo picked = *display;
        panel->onConfirm = [onPick, picked, panel](const QRectF &rect) {
            if (onPick)
                onPick(picked, sourceRect(rect, panel->pixelScale()));
        };
        panel->onSelectionStarted = [this](AreaSelectionPanel *starter) {
            for (const auto &other : std::as_const(m_panels)) {
                if (other && other != starter)
                    other->clearSelection();
            }
        };
        m_panels << panel;
    }
}

AreaSelectController::~AreaSelectController()
{
    close();
}

QRectF AreaSelectController::sourceRect(const QRectF &selection, double pixelScale)
{
    // At a scale of 1.5, a selection at 100, 60 of 200 x 100 points becomes 150, 90 and 300 x 150
    // pixels.
    return QRectF(selection.x() * pixelScale, selection.y() * pixelScale, selection.width() * pixelScale,
                  selection.height() * pixelScale);
}

void AreaSelectController::show()
{
    for (const auto &panel : std::as_const(m_panels))
        if (panel)
            panel->present(false);
    if (!m_panels.isEmpty() && m_panels.first())
        m_panels.first()->present(true);
}

void AreaSelectController::close()
{
    for (const auto &panel : std::as_const(m_panels)) {
        if (!panel)
            continue;
        // onSelectionStarted captures this controller, so the callbacks are cut before the panel
        // is given up and cannot reach it afterwards.
        panel->onConfirm = nullptr;
        panel->onSelectionStarted = nullptr;
        CapturePanel::dispose(panel);
    }
    m_panels.clear();
}

void AreaSelectController::enterRecordingState()
{
    // The remaining panels are gathered in a new list, so the loop does not change the one it
    // walks and close still finds the frames.
    QList<QPointer<AreaSelectionPanel>> kept;
    for (const auto &panel : std::as_const(m_panels)) {
        if (!panel)
            continue;
        if (!panel->selection().selection()) {
            CapturePanel::dispose(panel);
            continue;
        }
        panel->enterRecordingState();
        kept << panel;
    }
    m_panels = kept;
}

} // namespace kinora::capture
