/*
 * Puts up the dialog in which a zoom is aimed and its level set. Mouse, slider, wheel and reset
 * all change one ZoomTargetSheetState and then call refresh, which writes that state back to the
 * widgets, so the state and not a widget holds the values that count. The controller's published
 * context drives the sheet's life: its change signal creates the sheet, hands it the still or
 * takes it away. The pin exists only after showEvent, so nothing can be committed before the sheet
 * has been shown.
 */
#include "editing/ZoomTargetPickerSheet.h"

#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "editing/SheetKeyboard.h"
#include "model/VideoScene.h"
#include "platform/ui/Symbols.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace kinora::editing {

namespace {

const QColor kPinColor(59, 130, 246);
// A QSlider holds whole numbers only, so it carries the level times 100: 0.5 to 3.0 becomes 50 to
// 300, and 1.25 is 125.
constexpr int kSliderScale = 100; // slider units per level

} // namespace

// The still with the darkened outside, the window's outline and the pin.
class ZoomTargetPickerSheet::Picture : public QWidget
{
public:
    Picture(ZoomTargetPickerSheet &sheet, QSize size) : QWidget(&sheet), m_sheet(sheet)
    {
        setFixedSize(size);
        setCursor(Qt::CrossCursor);
    }

protected:
    // Paints in layers, each over the last: the still or a placeholder, the dimming, the window's
    // outline, the pin and the border. Window and pin come from the state as fractions of the
    // still and are scaled here: a pin at 0.25 in a picture 640 wide is drawn at x 160.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF bounds = rect();
        QPainterPath clip;
        clip.addRoundedRect(bounds, 8, 8);
        p.setClipPath(clip);
        const ZoomTargetPickerContext &context = m_sheet.m_state.context();
        if (!context.image.isNull()) {
            p.drawImage(bounds, context.image);
        } else {
            // Aiming works before the still comes: the picture fills in when it does.
            p.fillRect(bounds, palette().color(QPalette::AlternateBase));
            p.setPen(palette().color(QPalette::PlaceholderText));
            p.drawText(bounds, Qt::AlignCenter,
                       context.stillMissing ? tr("The scene's picture could not be made.")
                                            : tr("Loading the scene's picture…"));
        }

        const ZoomTargetSheetState &state = m_sheet.m_state;
        if (const std::optional<QRectF> r = state.window(); r && state.pin()) {
            const double w = bounds.width(), h = bounds.height();
            const QRectF win(r->x() * w, r->y() * h, r->width() * w, r->height() * h);
            // Odd-even filling leaves a hole where the two rectangles overlap: a point inside the
            // window lies in both and stays bright, while one outside it lies in the first alone
            // and is darkened.
            QPainterPath dim;
            dim.setFillRule(Qt::OddEvenFill);
            dim.addRect(bounds);
            dim.addRect(win.intersected(bounds));
            p.fillPath(dim, QColor(0, 0, 0, 128));

            p.setPen(QPen(QColor(255, 255, 255, 140), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(win.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);

            const QPointF at(state.pin()->x() * w, state.pin()->y() * h);
            // Two rings share the outer radius 8. The white one, 3.5 wide at radius 6.25, covers
            // 4.5 to 8; the blue one, 2 wide at radius 7, then covers 6 to 8, which leaves a white
            // rim from 4.5 to 6 inside the blue.
            p.setPen(QPen(QColor(255, 255, 255, 230), 3.5));
            p.drawEllipse(at, 8 - 1.75, 8 - 1.75);
            p.setPen(QPen(kPinColor, 2));
            p.drawEllipse(at, 8 - 1, 8 - 1);
        }
        // The clip's edge runs along the border, so it is lifted first; otherwise it would cut
        // into the line.
        p.setClipping(false);
        p.setPen(QPen(palette().color(QPalette::Mid), 1));
        p.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

    void mousePressEvent(QMouseEvent *event) override { aim(event); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (event->buttons() & Qt::LeftButton)
            aim(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override { aim(event); }

private:
    // A release no longer lists the left button in buttons(), and a move has none in button(), so
    // both are asked. The last position of a drag is thus taken at the release as well.
    void aim(QMouseEvent *event)
    {
        if (event->button() != Qt::LeftButton && !(event->buttons() & Qt::LeftButton))
            return;
        m_sheet.m_state.aimAt(event->position(), QSizeF(size()));
        m_sheet.refresh();
    }

    ZoomTargetPickerSheet &m_sheet;
};

// Builds the widgets from top to bottom, with widths taken once from the picture's size: for a
// 1920 × 1080 still that is 640 × 360, so the level row is 384 wide. The slider is connected after
// its range is set, since setRange moves the value from 0 to 50, which would otherwise count as a
// level the user chose.
ZoomTargetPickerSheet::ZoomTargetPickerSheet(const ZoomTargetPickerContext &context, ProjectController &controller,
                                             QWidget *parent)
    : QDialog(parent), m_state(context), m_controller(&controller)
{
    setWindowTitle(QStringLiteral("Choose Zoom Target"));
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    const QSizeF size = m_state.pictureSize();
    const int width = int(std::round(size.width()));

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(14);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *title = new QLabel(QStringLiteral("Choose Zoom Target"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    layout->addWidget(title, 0, Qt::AlignHCenter);

    m_picture = new Picture(*this, QSize(width, int(std::round(size.height()))));
    layout->addWidget(m_picture, 0, Qt::AlignHCenter);

    auto *levelRow = new QWidget(this);
    levelRow->setFixedWidth(int(std::round(0.6 * size.width())));
    auto *levelLayout = new QHBoxLayout(levelRow);
    levelLayout->setContentsMargins(0, 0, 0, 0);
    levelLayout->setSpacing(6);
    m_magnifier = new QLabel(levelRow);
    m_slider = new QSlider(Qt::Horizontal, levelRow);
    m_slider->setRange(int(0.5 * kSliderScale), int(3.0 * kSliderScale));
    m_levelText = new QLabel(levelRow);
    m_levelText->setFixedWidth(40);
    QFont small = m_levelText->font();
    small.setPointSizeF(std::max(1.0, small.pointSizeF() - 2));
    small.setStyleHint(QFont::Monospace);
    m_levelText->setFont(small);
    m_levelText->setForegroundRole(QPalette::PlaceholderText);
    levelLayout->addWidget(m_magnifier);
    levelLayout->addWidget(m_slider, 1);
    levelLayout->addWidget(m_levelText);
    layout->addWidget(levelRow, 0, Qt::AlignHCenter);

    auto *instruction = new QLabel(
        QStringLiteral("Click or drag to aim; scroll or slide to set the zoom. The bright window is exactly what it will show."),
        this);
    instruction->setObjectName(QStringLiteral("zoomTargetHint"));
    instruction->setWordWrap(true);
    instruction->setAlignment(Qt::AlignHCenter);
    // A fixed width lets the label work out its wrapped height: with a maximum only, the
    // fixed-size layout gives it one line's height and cuts the rest.
    instruction->setFixedWidth(width);
    instruction->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(instruction, 0, Qt::AlignHCenter);

    auto *buttons = new QWidget(this);
    buttons->setFixedWidth(width);
    auto *buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    auto *reset = new QPushButton(QStringLiteral("Reset to Center"), buttons);
    reset->setToolTip(QStringLiteral("Aim at the clip's center"));
    // Buttons in a dialog are auto-default unless told otherwise, and Return would then press the
    // one with the focus in place of Set Target.
    reset->setAutoDefault(false);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), buttons);
    cancel->setAutoDefault(false);
    m_setTarget = new QPushButton(QStringLiteral("Set Target"), buttons);
    m_setTarget->setDefault(true);
    buttonLayout->addWidget(reset);
    buttonLayout->addStretch(1);
    buttonLayout->addWidget(cancel);
    buttonLayout->addWidget(m_setTarget);
    layout->addWidget(buttons, 0, Qt::AlignHCenter);

    connect(reset, &QPushButton::clicked, this, [this] {
        m_state.resetToCenter();
        refresh();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_setTarget, &QPushButton::clicked, this, &QDialog::accept);
    // A drag to 123 gives 1.23, which snaps to 1.25, and refresh then moves the slider to 125. A
    // value that already matches the level is dropped, so it doesn't mark the level as chosen.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (value == int(std::round(m_state.level() * kSliderScale)))
            return;
        m_state.slide(double(value) / kSliderScale);
        refresh();
    });
    // A level stored while the sheet is open (an inspector field that commits as the sheet
    // takes the focus) is the one the sheet shows, and keeps, unless the user sets one here.
    if (const ScenePtr scene = sceneWithID(controller.project(), context.sceneID)) {
        // The connection belongs to the scene, so a strong pointer in the lambda would make the
        // scene keep itself alive; hence the weak one.
        connect(scene.get(), &VideoScene::zoomSegmentsChanged, this, [this, guard = std::weak_ptr<VideoScene>(scene)] {
            const ScenePtr scene = guard.lock();
            if (!scene)
                return;
            for (const ZoomSegment &z : scene->zoomSegments()) {
                if (z.id == m_state.context().segmentID) {
                    m_state.follow(z.level);
                    refresh();
                }
            }
        });
    }
    m_setTarget->setFocus();
    keepKeyboardOnSheet(*this);
    refresh();
}

void ZoomTargetPickerSheet::showStill(const ZoomTargetPickerContext &filled)
{
    m_state.takeStill(filled);
    m_picture->update();
}

QWidget *ZoomTargetPickerSheet::picture() const
{
    return m_picture;
}

ZoomTargetPickerSheet::~ZoomTargetPickerSheet()
{
    if (m_scrollMonitor)
        qApp->removeEventFilter(this);
}

void ZoomTargetPickerSheet::refresh()
{
    // The slider clamps to its range: a level of 0.3 would become 50 rather than 30, and with
    // signals on that would come back through slide as a level the user chose.
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(int(std::round(m_state.level() * kSliderScale)));
    const bool out = m_state.magnifier() == ZoomTargetSheetState::Magnifier::zoomOut;
    m_magnifier->setPixmap(ui::symbolIcon(out ? u"minus.magnifyingglass" : u"plus.magnifyingglass",
                                          m_magnifier->palette().color(QPalette::WindowText))
                               .pixmap(12, 12));
    m_levelText->setText(m_state.levelText());
    m_setTarget->setEnabled(m_state.canCommit());
    m_picture->update();
}

void ZoomTargetPickerSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The sheet takes the keyboard as it shows: Escape and Return reach it without a click.
    activateWindow();
    raise();
    m_state.shown();
    // Wheel events go to the widget under the mouse, so watching the application is what catches
    // them over the picture, the labels and the slider alike.
    if (!m_scrollMonitor) {
        qApp->installEventFilter(this);
        m_scrollMonitor = true;
    }
    refresh();
}

void ZoomTargetPickerSheet::hideEvent(QHideEvent *event)
{
    if (m_scrollMonitor) {
        qApp->removeEventFilter(this);
        m_scrollMonitor = false;
    }
    QDialog::hideEvent(event);
}

// Turns wheel events over this window into level changes and swallows them, so the slider doesn't
// react a second time. Events for other windows, or for objects that are not widgets, pass
// through.
bool ZoomTargetPickerSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel)
        return QDialog::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    auto *wheel = static_cast<QWheelEvent *>(event);
    // Devices that report pixels count as precise; others report an angle, of which 120 units make
    // one line, so a usual wheel notch changes the level by 0.05.
    const bool precise = !wheel->pixelDelta().isNull();
    const double delta = precise ? wheel->pixelDelta().y() : wheel->angleDelta().y() / 120.0;
    m_state.scroll(delta, precise);
    refresh();
    return true;
}

void ZoomTargetPickerSheet::accept()
{
    const std::optional<QPointF> pin = m_state.pin();
    if (!pin)
        return;
    if (m_controller)
        setZoomTarget(*m_controller, m_state.context(), *pin, m_state.chosenLevel());
    QDialog::accept();
}

void ZoomTargetPickerSheet::reject()
{
    if (m_controller)
        m_controller->setZoomTargetPicker(nullptr);
    QDialog::reject();
}

void presentZoomTargetPickers(ProjectController &controller, QWidget *window)
{
    QPointer<ProjectController> guard(&controller);
    QPointer<QWidget> parent(window);
    auto sheet = std::make_shared<QPointer<ZoomTargetPickerSheet>>();
    QObject::connect(&controller, &ProjectController::zoomTargetPickerChanged, window, [guard, parent, sheet] {
        if (!guard)
            return;
        const std::shared_ptr<const ZoomTargetPickerContext> context = guard->zoomTargetPicker();
        // The same zoom's context again brings the still to the open sheet; another one
        // replaces the sheet, none closes it.
        if (ZoomTargetPickerSheet *open = *sheet; open && context && open->state().context().sameZoom(*context)) {
            open->showStill(*context);
            return;
        }
        if (ZoomTargetPickerSheet *old = *sheet) {
            // The pointer is emptied before hiding, and deletion is put off to the event loop,
            // because the change can come from inside the sheet's own accept or reject, which
            // still have QDialog's part to run.
            sheet->clear();
            old->hide();
            old->deleteLater();
        }
        if (!context)
            return;
        auto *opened = new ZoomTargetPickerSheet(*context, *guard, parent);
        *sheet = opened;
        opened->open();
    });
}

} // namespace kinora::editing
