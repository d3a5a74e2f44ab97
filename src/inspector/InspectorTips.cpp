/*
 * Gives inspector widgets their hover tips and draws the small glyph that carries an explanation.
 * Both ways of attaching a tip end in one function, which hands it to the window's hook or falls
 * back to plain text. The glyph keeps one emphasis value that the hover fade moves and painting
 * reads. explainWithInfoGlyph joins the two by attaching a tip to a new glyph and moving the
 * spoken description to the control.
 */
#include "inspector/InspectorTips.h"

#include "platform/ui/Motion.h"
#include "platform/ui/Symbols.h"
#include "widgets/palette/ClipColors.h"
#include "widgets/palette/TextStyles.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>

namespace kinora::inspector {

namespace {

constexpr int kInfoGlyphPixels = 11;
constexpr int kInfoGlyphFadeMs = 120;
constexpr int kInfoGlyphGap = 5;

} // namespace

QString plainInspectorTipText(const InspectorTip &tip)
{
    QStringList lines{tip.title};
    if (tip.message)
        lines << *tip.message;
    if (tip.shortcut)
        lines << QKeySequence(*tip.shortcut).toString(QKeySequence::NativeText);
    return lines.join(QLatin1Char('\n'));
}

void attachInspectorTip(const InspectorTipHook &hook, QWidget *site, const InspectorTip &tip)
{
    // A set hook takes over completely, so no plain tool tip is set beside it. The fallback does
    // not read tip.delay.
    if (hook) {
        hook(site, tip);
        return;
    }
    site->setToolTip(plainInspectorTipText(tip));
    site->setAccessibleDescription(tip.message.value_or(tip.title));
}

void attachInspectorTip(const InspectorTipHook &hook, QWidget *site, const QString &title, const QString &message)
{
    InspectorTip tip{title, std::nullopt, std::nullopt};
    if (!message.isEmpty())
        tip.message = message;
    attachInspectorTip(hook, site, tip);
}

InfoGlyph::InfoGlyph(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("infoGlyph"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
    m_fade.setDuration(kInfoGlyphFadeMs);
    m_fade.setEasingCurve(ui::easeOutCurve());
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_emphasis = value.toDouble();
        update();
    });
}

QSize InfoGlyph::sizeHint() const
{
    return {kInfoGlyphPixels + 2, kInfoGlyphPixels + 2};
}

void InfoGlyph::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void InfoGlyph::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void InfoGlyph::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    // The fade starts from the current emphasis, not from 0 or 1. If the pointer leaves at 0.4, it
    // runs from 0.4 to 0 without a jump.
    m_fade.stop();
    m_fade.setStartValue(m_emphasis);
    m_fade.setEndValue(hovered ? 1.0 : 0.0);
    m_fade.start();
}

void InfoGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor color = widgets::mixPerceptual(widgets::hierarchicalColor(palette(), widgets::Hierarchy::secondary),
                                                 widgets::hierarchicalColor(palette(), widgets::Hierarchy::primary),
                                                 m_emphasis);
    // Centring in floating point keeps whole pixels: the 13 px widget has its centre at 6.5 and
    // the 11 px box at 5.5, so the box moves by exactly 1.
    const QRectF box(QPointF(0, 0), QSizeF(kInfoGlyphPixels, kInfoGlyphPixels));
    ui::paintSymbol(painter, box.translated(QRectF(rect()).center() - box.center()), u"info.circle", color);
}

ExplainedControl explainWithInfoGlyph(QWidget *explained, const InspectorTipHook &hook, InspectorTip tip)
{
    auto *glyph = new InfoGlyph(explained->parentWidget());
    tip.delay = TipDelay::eager;
    attachInspectorTip(hook, glyph, tip);
    // Reads what attaching just left on the glyph, so it must come after that call and before the
    // clearing below.
    explained->setAccessibleDescription(glyph->accessibleDescription());
    glyph->setAccessibleDescription(QString());
    // The layout has no parent yet; the caller must install it.
    auto *stack = new QHBoxLayout;
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kInfoGlyphGap);
    stack->addWidget(explained, 0, Qt::AlignVCenter);
    stack->addWidget(glyph, 0, Qt::AlignVCenter);
    return {stack, glyph};
}

} // namespace kinora::inspector
