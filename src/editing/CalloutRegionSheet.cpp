/*
 * Shows one sheet for the callout held in the controller's picker and turns mouse drags on it into
 * a stored region. The handler set up by presentCalloutRegionSheets creates the sheet when a
 * context arrives, hands a repeated context of the same callout to the open sheet as its still,
 * and discards the sheet when the picker is cleared or names another callout. Sheet and canvas
 * share one CalloutRegionDrawing, which the sheet owns: the canvas feeds it drags and paints from
 * it. Accepting passes its rectangle to setCalloutRegion, while rejecting only clears the picker.
 */
#include "editing/CalloutRegionSheet.h"

#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "editing/SheetKeyboard.h"
#include "model/VideoScene.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kinora::editing {

namespace {

// Opposite handles share a cursor because they pull along the same line. The return after the
// switch serves a value outside the eight handles.
Qt::CursorShape resizeCursor(RegionHandle handle)
{
    switch (handle) {
    case RegionHandle::top:
    case RegionHandle::bottom: return Qt::SizeVerCursor;
    case RegionHandle::left:
    case RegionHandle::right: return Qt::SizeHorCursor;
    case RegionHandle::topLeft:
    case RegionHandle::bottomRight: return Qt::SizeFDiagCursor;
    case RegionHandle::topRight:
    case RegionHandle::bottomLeft: return Qt::SizeBDiagCursor;
    }
    return Qt::ArrowCursor;
}

} // namespace

// The drawing is held by reference, so it has to live for as long as the canvas paints or takes
// mouse input.
CalloutRegionCanvas::CalloutRegionCanvas(CalloutRegionDrawing &drawing, QImage still, QWidget *parent)
    : QWidget(parent), m_drawing(drawing), m_still(std::move(still))
{
    // Without tracking, move events would come only while a button is down and the cursor could
    // not change on hover.
    setMouseTracking(true);
    const QSizeF size = m_drawing.canvasSize();
    setFixedSize(qRound(size.width()), qRound(size.height()));
}

// Only the picture changes: the window and the touched flag stay, so a region drawn before the
// still came is kept. A null still leaves the placeholder, with `missing` choosing its text.
void CalloutRegionCanvas::setStill(QImage still, bool missing)
{
    m_still = std::move(still);
    m_stillMissing = missing;
    update();
}

QSize CalloutRegionCanvas::sizeHint() const
{
    const QSizeF size = m_drawing.canvasSize();
    return QSize(qRound(size.width()), qRound(size.height()));
}

void CalloutRegionCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF canvas(QPointF(0, 0), m_drawing.canvasSize());
    QPainterPath clip;
    clip.addRoundedRect(canvas, 8, 8);
    // The clip rounds the corners of everything painted until it is lifted for the frame line.
    p.setClipPath(clip);
    if (!m_still.isNull()) {
        p.drawImage(canvas, m_still);
    } else {
        // Drawing works before the still comes: the picture fills in when it does.
        p.fillRect(canvas, palette().color(QPalette::AlternateBase));
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(canvas, Qt::AlignCenter,
                   m_stillMissing ? tr("The scene's picture could not be made.") : tr("Loading the scene's picture…"));
    }

    const QRectF window = m_drawing.windowInPoints();
    QPainterPath dim;
    // With the odd-even rule the area inside both rectangles is left unfilled, which keeps the
    // window bright while the rest is dimmed.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(canvas);
    dim.addRect(window.intersected(canvas));
    p.fillPath(dim, QColor(0, 0, 0, 128));

    QPen outline(QColor(255, 255, 255, 140), 1);
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(window.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);

    p.setPen(QPen(QColor(59, 130, 246), 2));
    p.setBrush(Qt::white);
    // The 2-wide pen is centred on the ellipse's edge and reaches 1 beyond it, so a radius of r -
    // 1 gives a handle exactly handleSize across.
    const double r = CalloutRegionDrawing::handleSize / 2;
    for (RegionHandle handle : kRegionHandles)
        p.drawEllipse(m_drawing.handleCentre(handle), r - 1, r - 1);

    p.setClipping(false);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(canvas.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void CalloutRegionCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressAt = event->position();
    // The handle is chosen once, at the press, and kept for the whole drag, so crossing another
    // handle does not switch to it. No handle means the drag goes to moveWindow.
    m_handle = m_drawing.handleAt(event->position());
    // The press alone sets the flag, even if no drag follows. From then on, regions stored
    // elsewhere no longer replace the one shown.
    m_touched = true;
    event->accept();
}

void CalloutRegionCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressAt) {
        updateCursor(event->position());
        return;
    }
    // This is the whole distance since the press, not the step since the last event.
    const QPointF translation = event->position() - *m_pressAt;
    if (m_handle)
        m_drawing.resize(*m_handle, translation);
    else
        m_drawing.moveWindow(*m_pressAt, translation);
    updateCursor(event->position());
    update();
}

void CalloutRegionCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go of another button does not end a drag made with the left one.
    if (!m_pressAt || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_pressAt.reset();
    m_handle.reset();
    // The drag has to end before updateCursor runs, since that asks the drawing whether a body
    // drag is active.
    m_drawing.endDrag();
    updateCursor(event->position());
    update();
}

void CalloutRegionCanvas::updateCursor(QPointF at)
{
    // A body drag comes first, then the handle being held, then the one under the pointer. The
    // held handle keeps its cursor even when the pointer has left it.
    if (m_drawing.bodyDragActive())
        setCursor(Qt::ClosedHandCursor);
    else if (const std::optional<RegionHandle> handle = m_handle ? m_handle : m_drawing.handleAt(at))
        setCursor(resizeCursor(*handle));
    else
        unsetCursor();
}

CalloutRegionPickerSheet::CalloutRegionPickerSheet(const CalloutRegionPickerContext &context,
                                                   ProjectController &controller, QWidget *parent)
    : QDialog(parent), m_context(context), m_controller(&controller), m_drawing(context)
{
    setWindowTitle(tr("Choose Callout Region"));
    const int width = qRound(m_drawing.canvasSize().width());

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(14);
    layout->setContentsMargins(20, 20, 20, 20);
    // The dialog keeps to its layout's size hint, so the user cannot resize it away from the
    // fixed-size canvas.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *title = new QLabel(tr("Choose Callout Region"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    layout->addWidget(title, 0, Qt::AlignHCenter);

    m_canvas = new CalloutRegionCanvas(m_drawing, context.image, this);
    layout->addWidget(m_canvas, 0, Qt::AlignHCenter);

    auto *caption = new QLabel(tr("Drag the window to move it; pull the handles to resize. The bright window is "
                                  "what lifts off the screen."),
                               this);
    caption->setWordWrap(true);
    caption->setAlignment(Qt::AlignHCenter);
    // A fixed width lets the label work out its wrapped height.
    caption->setFixedWidth(width);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption->setFont(small);
    caption->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(caption, 0, Qt::AlignHCenter);

    auto *row = new QHBoxLayout;
    auto *reset = new QPushButton(tr("Reset to Center"), this);
    // Buttons in a dialog are auto-default unless told otherwise, and a focused one would then
    // take Return from "Set Region".
    reset->setAutoDefault(false);
    reset->setToolTip(tr("A centered default region"));
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setAutoDefault(false);
    auto *set = new QPushButton(tr("Set Region"), this);
    set->setDefault(true);
    QPalette label = set->palette();
    // Black at 217 of 255, about 85% opaque, whatever the theme's text colour. The palette is a
    // copy, so the other buttons keep theirs.
    label.setColor(QPalette::ButtonText, QColor(0, 0, 0, 217));
    set->setPalette(label);
    row->addWidget(reset);
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(set);
    auto *rowBox = new QWidget(this);
    rowBox->setLayout(row);
    row->setContentsMargins(0, 0, 0, 0);
    rowBox->setFixedWidth(width);
    layout->addWidget(rowBox, 0, Qt::AlignHCenter);

    connect(reset, &QPushButton::clicked, this, [this] {
        m_drawing.resetToCenter();
        // A reset bypasses the canvas's mouse handlers, so it has to be marked as the user's
        // choice here.
        m_canvas->markTouched();
        m_canvas->update();
    });
    // Both slots are virtual, so these connections reach the overrides below, which also deal with
    // the controller.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(set, &QPushButton::clicked, this, &QDialog::accept);
    // A region stored while the sheet is open is the one it shows, until the user draws one.
    if (const ScenePtr scene = sceneWithID(controller.project(), context.sceneID)) {
        // The connection belongs to the scene, so capturing a strong pointer would make the scene
        // keep itself alive.
        connect(scene.get(), &VideoScene::calloutSegmentsChanged, this, [this, guard = std::weak_ptr<VideoScene>(scene)] {
            const ScenePtr scene = guard.lock();
            if (!scene || m_canvas->touched())
                return;
            for (const CalloutSegment &c : scene->calloutSegments()) {
                if (c.id == m_context.segmentID) {
                    m_drawing.showRegion({c.u0, c.v0, c.u1, c.v1});
                    m_canvas->update();
                }
            }
        });
    }
    set->setFocus();
    keepKeyboardOnSheet(*this);
}

void CalloutRegionPickerSheet::showStill(const CalloutRegionPickerContext &filled)
{
    // A context for another callout is ignored, since its picture would not match the region drawn
    // here.
    if (!m_context.sameCallout(filled))
        return;
    m_context.image = filled.image;
    m_context.stillMissing = filled.stillMissing;
    m_canvas->setStill(filled.image, filled.stillMissing);
}

void CalloutRegionPickerSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The sheet takes the keyboard as it shows: Escape and Return reach it without a click.
    activateWindow();
    raise();
}

void CalloutRegionPickerSheet::accept()
{
    // If the controller is gone, nothing is stored and the dialog just closes.
    if (m_controller)
        setCalloutRegion(*m_controller, m_context, m_drawing.rect());
    QDialog::accept();
}

// Escape arrives here as well as "Cancel". Clearing the picker keeps the controller from holding a
// context whose sheet has closed.
void CalloutRegionPickerSheet::reject()
{
    if (m_controller)
        m_controller->setCalloutRegionPicker(nullptr);
    QDialog::reject();
}

// `parent` must not be null: it is also the connection's context object, and the connection ends
// with it. A context published before this call opens no sheet until the picker changes again.
void presentCalloutRegionSheets(ProjectController &controller, QWidget *parent)
{
    // The shared pointer carries the open sheet from one signal to the next, and the QPointer
    // inside turns null if the sheet is destroyed elsewhere.
    auto sheet = std::make_shared<QPointer<CalloutRegionPickerSheet>>();
    QPointer<ProjectController> guard(&controller);
    QObject::connect(&controller, &ProjectController::calloutRegionPickerChanged, parent, [guard, parent, sheet] {
        if (!guard)
            return;
        const std::shared_ptr<const CalloutRegionPickerContext> context = guard->calloutRegionPicker();
        // The same callout's context again brings the still to the open sheet.
        if (CalloutRegionPickerSheet *open = *sheet; open && context && open->context().sameCallout(*context)) {
            open->showStill(*context);
            return;
        }
        if (CalloutRegionPickerSheet *open = *sheet) {
            *sheet = nullptr;
            // Calling reject() here would clear the picker and so drop a context just published
            // for another callout.
            open->hide();
            // This can run inside the sheet's own accept() or reject(), so the object has to
            // outlive the current call.
            open->deleteLater();
        }
        if (!context)
            return;
        auto *created = new CalloutRegionPickerSheet(*context, *guard, parent);
        // Only the parent window is blocked, and show() returns at once, so the still can arrive
        // while the sheet is open.
        created->setWindowModality(Qt::WindowModal);
        *sheet = created;
        created->show();
    });
}

} // namespace kinora::editing
