/*
 * Lays a drag hint, a row of layout buttons and a banner over the preview, as children of the
 * panel. Changes of selection, export state, scenes or banner lead to refresh(), which sets texts,
 * visibility and button states and then calls place(). A new project or panel size needs only
 * place(). A button press goes to the controller and comes back through refresh(), so the buttons
 * hold no layout state of their own.
 */
#include "app/PreviewHintsOverlay.h"

#include "controller/ProjectController.h"
#include "model/Framing.h"
#include "model/Project.h"
#include "model/SceneWatch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace kinora::app {
namespace {

QString capsuleStyle(const QWidget &widget, double alpha)
{
    const QColor window = widget.palette().color(QPalette::Window);
    // The alpha is a fraction from 0 to 1, unlike the colour channels, which run to 255.
    return QStringLiteral("background-color: rgba(%1, %2, %3, %4); border-radius: 10px;")
        .arg(window.red())
        .arg(window.green())
        .arg(window.blue())
        .arg(alpha);
}

// A small frame with the part the preset gives the media: an outlined inset for "centered",
// else the media's region filled (clipped to the frame).
QIcon presetIcon(const PlacementPreset &preset, const QColor &colour)
{
    // Twice the pixels at a ratio of 2: the painting below still counts in 18 by 14 units but
    // stays sharp on dense screens.
    QPixmap pixmap(QSize(18, 14) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(1, 1, 16, 12);
    painter.setPen(QPen(colour, 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, 2, 2);
    const FramingSpec &spec = preset.spec;
    // The region is in fractions of the frame: regionX 0.5 and regionW 0.5 give a left edge of 9
    // and a width of 8. The inset below then leaves 10.5 to 15.5, clear of the outline.
    QRectF region(frame.left() + spec.regionX * frame.width(), frame.top() + spec.regionY * frame.height(),
                  spec.regionW * frame.width(), spec.regionH * frame.height());
    region = region.intersected(frame).adjusted(1.5, 1.5, -1.5, -1.5);
    if (preset.symbolName == QLatin1String("rectangle")) {
        painter.drawRect(region.adjusted(2, 2, -2, -2));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRect(region);
    }
    return QIcon(pixmap);
}

} // namespace

// The panel owns this object and the widgets, while the controller is held by reference and must
// outlive them. `previewRect` must be callable, as place() asks it anew each time, and must answer
// in the panel's coordinates.
PreviewHintsOverlay::PreviewHintsOverlay(ProjectController &controller, QWidget &panel,
                                         std::function<QRectF()> previewRect)
    : QObject(&panel), m_controller(controller), m_panel(panel), m_previewRect(std::move(previewRect)),
      m_bannerState(controller)
{
    m_dragHint = new QLabel(&panel);
    m_dragHint->setObjectName(QStringLiteral("dragHint"));
    // Lets a drag that starts on the hint reach what lies beneath it.
    m_dragHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dragHint->setContentsMargins(10, 5, 10, 5);
    m_dragHint->setStyleSheet(capsuleStyle(panel, 0.85));

    m_layoutRow = new QFrame(&panel);
    m_layoutRow->setObjectName(QStringLiteral("layoutButtons"));
    // The selector keeps the capsule on the row itself; a bare style would pass on to the caption
    // and buttons.
    m_layoutRow->setStyleSheet(QStringLiteral("QFrame#layoutButtons { %1 }").arg(capsuleStyle(panel, 0.85)));
    auto *row = new QHBoxLayout(m_layoutRow);
    row->setContentsMargins(10, 3, 10, 3);
    row->setSpacing(2);
    auto *caption = new QLabel(tr("Layout"), m_layoutRow);
    caption->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(caption);
    row->addSpacing(6);
    for (const PlacementPreset &preset : PlacementPreset::all()) {
        auto *button = new QToolButton(m_layoutRow);
        // refresh() finds the button's preset by this name, so it must stay the preset's id.
        button->setObjectName(preset.id);
        button->setAutoRaise(true);
        button->setCheckable(true);
        button->setFixedSize(24, 20);
        button->setIconSize(QSize(18, 14));
        button->setToolTip(preset.displayName);
        button->setAccessibleName(preset.displayName);
        const QString id = preset.id;
        connect(button, &QToolButton::clicked, this, [this, id] {
            // The click has already toggled the checkable button. refresh() sets it back to what
            // the controller says, even when the press changed nothing.
            editing::pressLayoutButton(m_controller, id);
            refresh();
        });
        row->addWidget(button);
        m_buttons << button;
    }

    m_banner = new QLabel(tr("Drag media to adjust"), &panel);
    m_banner->setObjectName(QStringLiteral("layoutHint"));
    m_banner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_banner->setContentsMargins(10, 5, 10, 5);
    m_banner->setStyleSheet(capsuleStyle(panel, 0.9));

    Project &project = controller.project();
    for (auto signal : {&ProjectController::selectionChanged, &ProjectController::isExportingChanged})
        connect(&controller, signal, this, &PreviewHintsOverlay::refresh);
    auto *sceneWatch = new SceneWatch(project, SceneWatch::Follow::selectedScene, this);
    sceneWatch->onSceneSignals({&VideoScene::elementsChanged}, [this] { refresh(); });
    sceneWatch->onScenesChanged([this] { refresh(); });
    connect(&project, &Project::widthChanged, this, &PreviewHintsOverlay::place);
    connect(&project, &Project::heightChanged, this, &PreviewHintsOverlay::place);
    connect(&m_bannerState, &editing::LayoutHintBanner::shownChanged, this, &PreviewHintsOverlay::refresh);
    panel.installEventFilter(this);
    // Comes last because it uses all the widgets made above.
    refresh();
}

void PreviewHintsOverlay::refresh()
{
    const editing::PreviewHints hints = editing::previewHints(m_controller);
    // Without scenes the hint and the row stay hidden whatever previewHints() answers; the banner
    // follows m_bannerState alone.
    const bool hasScenes = !m_controller.project().scenes().isEmpty();
    m_dragHint->setText(hints.dragHint);
    m_dragHint->setVisible(hasScenes && !hints.dragHint.isEmpty());
    m_layoutRow->setVisible(hasScenes && hints.layoutButtons);
    const QColor accent = m_panel.palette().color(QPalette::Highlight);
    const QColor plain = m_panel.palette().color(QPalette::WindowText);
    for (QToolButton *button : std::as_const(m_buttons)) {
        const bool active = hints.activeLayout == button->objectName();
        button->setChecked(active);
        // The colour is painted into the pixmap, so the icon is drawn again for the active state
        // and the current palette.
        if (const std::optional<PlacementPreset> preset = PlacementPreset::preset(button->objectName()))
            button->setIcon(presetIcon(*preset, active ? accent : plain));
    }
    m_banner->setVisible(m_bannerState.isShown());
    // Must follow the changes above: place() skips hidden widgets and sizes the others by their
    // content.
    place();
}

void PreviewHintsOverlay::place()
{
    const QRectF preview = m_previewRect();
    int top = int(preview.top()) + kCornerInset;
    const int right = int(preview.right()) - kCornerInset;
    for (QWidget *widget : {static_cast<QWidget *>(m_dragHint), static_cast<QWidget *>(m_layoutRow)}) {
        // Tests isHidden() and not isVisible(), since children of a panel not yet on screen are
        // not visible but still need their place.
        if (widget->isHidden())
            continue;
        widget->adjustSize();
        widget->move(right - widget->width(), top);
        widget->raise();
        // Only a shown widget pushes the next one down: under a hint 24 high the row starts 30
        // lower, and without the hint it takes the hint's place.
        top += widget->height() + 6;
    }
    if (!m_banner->isHidden()) {
        m_banner->adjustSize();
        // Centred on the whole panel, not on the preview rectangle.
        m_banner->move((m_panel.width() - m_banner->width()) / 2, m_panel.height() - kBottomInset - m_banner->height());
        m_banner->raise();
    }
}

bool PreviewHintsOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_panel && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place();
    // The event is only observed; the base class answers false, so the panel still handles it.
    return QObject::eventFilter(watched, event);
}

} // namespace kinora::app
