/*
 * Builds the bar of capture buttons and keeps its highlight in step with a mode model that lives
 * outside the panel. A click on a mode updates the model and then runs the mode callback, while
 * the model's signal leads to showSelection, so a mode set from elsewhere is highlighted too. The
 * panel keeps only a reference to the model, which must outlive it.
 */
#include "capture/CaptureToolbar.h"

#include "capture/CaptureGlyphs.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

namespace kinora::capture {

void CaptureToolbarModel::setMode(CaptureMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged();
}

namespace {

// The `selected` selector reads the dynamic property that showSelection sets on each mode button.
const QString kButtonStyle = QStringLiteral(
    "QToolButton { color: white; background: transparent; border: none; border-radius: 8px;"
    " font-size: 10px; font-weight: 500; }"
    "QToolButton[selected=\"true\"] { background: rgba(255, 255, 255, 46); }"
    "QToolButton:focus { border: 2px solid palette(highlight); }");

} // namespace

CaptureToolbarPanel::CaptureToolbarPanel(CaptureToolbarModel &model, bool showsPhone,
                                         std::function<void(CaptureMode)> onModeChange, std::function<void()> onCancel)
    : CapturePanel(Level::front, Keys::taken), m_model(model), m_onModeChange(std::move(onModeChange))
{
    setWindowTitle(QStringLiteral("Capture Toolbar"));
    setStyleSheet(kButtonStyle);
    auto *row = new QHBoxLayout(this);
    // The 8 is the margin left free around the painted card; the 10 and 6 are padding inside it.
    row->setContentsMargins(8 + 10, 8 + 6, 8 + 10, 8 + 6);
    row->setSpacing(4);

    m_cancel = new QToolButton(this);
    m_cancel->setIcon(captureGlyph(Glyph::close, 16));
    m_cancel->setIconSize(QSize(16, 16));
    m_cancel->setFixedSize(34, 44);
    m_cancel->setToolTip(QStringLiteral("Cancel"));
    // Tab reaches every control, a click leaves the keyboard where it is.
    m_cancel->setFocusPolicy(Qt::TabFocus);
    // The lambda takes a copy, because the original callback is moved into onEscape further down.
    connect(m_cancel, &QToolButton::clicked, this, [onCancel] {
        if (onCancel)
            onCancel();
    });
    row->addWidget(m_cancel);

    auto *divider = new QWidget(this);
    divider->setFixedSize(1, 36);
    divider->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 46);"));
    row->addSpacing(4);
    row->addWidget(divider);
    row->addSpacing(4);

    struct Entry { CaptureMode mode; const char *label; Glyph glyph; };
    const Entry entries[] = {{CaptureMode::display, "Display", Glyph::display},
                             {CaptureMode::window, "Window", Glyph::window},
                             {CaptureMode::area, "Area", Glyph::area},
                             {CaptureMode::iphone, "iPhone", Glyph::phone}};
    for (const Entry &entry : entries) {
        // Without a phone the button is never made, and modeButton returns null for that mode.
        if (entry.mode == CaptureMode::iphone && !showsPhone)
            continue;
        auto *button = new QToolButton(this);
        const QString label = QLatin1String(entry.label);
        button->setText(label);
        button->setIcon(captureGlyph(entry.glyph, 20));
        button->setIconSize(QSize(20, 20));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setFixedSize(62, 48);
        button->setToolTip(QStringLiteral("Record ") + label);
        button->setFocusPolicy(Qt::TabFocus);
        const CaptureMode mode = entry.mode;
        connect(button, &QToolButton::clicked, this, [this, mode] {
            // The model changes first, so the callback already finds the new mode in it.
            m_model.setMode(mode);
            if (m_onModeChange)
                m_onModeChange(mode);
        });
        row->addWidget(button);
        m_modes.insert(mode, button);
    }
    connect(&m_model, &CaptureToolbarModel::modeChanged, this, &CaptureToolbarPanel::showSelection);
    // The model signals only changes, so the mode it holds at this point has to be shown by hand.
    showSelection();
    onEscape = std::move(onCancel);

    // The placement below depends on the final size, so the layout must be settled first.
    adjustSize();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().first();
    if (screen)
        move(placement(screen->geometry(), size()));
}

QPoint CaptureToolbarPanel::placement(const QRect &screen, QSize size)
{
    // QRect's bottom() is the last row inside, hence the + 1. A 300 by 76 panel on a 1920 by 1080
    // screen at the origin goes to x = 959 + 1 - 150 = 810 and y = 1079 + 1 - 140 - 76 = 864.
    return QPoint(screen.center().x() + 1 - size.width() / 2, screen.bottom() + 1 - 140 - size.height());
}

void CaptureToolbarPanel::showSelection()
{
    for (auto it = m_modes.cbegin(); it != m_modes.cend(); ++it) {
        QToolButton *button = it.value();
        button->setProperty("selected", it.key() == m_model.mode());
        // A style sheet does not look at a changed property by itself; polishing the button again
        // makes the new value visible.
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
}

void CaptureToolbarPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCaptureCard(painter, QRectF(rect()).adjusted(8, 8, -8, -8), 16, 0.82);
}

void CaptureToolbarPanel::resizeEvent(QResizeEvent *event)
{
    CapturePanel::resizeEvent(event);
    // Inset and radius must match those in paintEvent, or the card's shape and its picture drift
    // apart.
    setCardShape(rect().adjusted(8, 8, -8, -8), 16);
}

} // namespace kinora::capture
