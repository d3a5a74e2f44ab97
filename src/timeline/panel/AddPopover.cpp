/*
 * Builds the popup that offers ways to add media and the clickable rows inside it. MediaAddPopover
 * stacks PopoverOptionRow widgets in a vertical layout and owns them, so closing it destroys the
 * rows as well. A click on a row therefore closes the enclosing popup first and hands a copy of
 * the row's action to a timer tied to an object that outlives both. Size and painting share the
 * same fonts, paddings and subtitle measurement, so a change to one must be made in the other.
 */
#include "timeline/panel/AddPopover.h"

#include "platform/ui/Symbols.h"
#include "widgets/palette/ClipColors.h"
#include "widgets/palette/TextStyles.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace kinora::timeline {

namespace {
constexpr int kOptionSymbolBox = 22;
constexpr int kOptionSpacing = 10;
constexpr int kOptionPadX = 8;
constexpr int kOptionPadY = 6;
} // namespace

PopoverOptionRow::PopoverOptionRow(const QString &symbol, const QString &title, const QString &subtitle,
                                   std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_subtitle(subtitle), m_action(std::move(action))
{
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The popover deletes itself, and this row with it, once closed: the action is kept by
        // what opened the popover.
        QObject *keeper = QCoreApplication::instance();
        // A row used without a popup is its own window or sits in an ordinary one; nothing is
        // closed then and the application object stays the keeper.
        if (QWidget *popover = window(); popover != this && popover->windowFlags().testFlag(Qt::Popup)) {
            if (popover->parentWidget())
                keeper = popover->parentWidget();
            // WA_DeleteOnClose deletes through the event loop, so this row is still alive when
            // m_action is copied below.
            popover->close();
        }
        // The timer is bound to keeper: if that object is destroyed before the timer fires, the
        // action is dropped instead of running against a dead window.
        QTimer::singleShot(0, keeper, [action = m_action] {
            if (action)
                action();
        });
    });
}

namespace {
// The subtitle's height in a row `rowWidth` wide: it wraps rather than being cut off, as a
// font wider than the one the popover was drawn for needs.
double popoverSubtitleHeight(const QFont &font, const QString &subtitle, double rowWidth)
{
    // What is left for text after both paddings, the symbol box and the gap: a 248 px row gives
    // 248 - 16 - 22 - 10 = 200. paintEvent() arrives at the same width from textLeft and
    // content.right().
    const double width = rowWidth - 2 * kOptionPadX - kOptionSymbolBox - kOptionSpacing;
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max(width, 1.0), 1000), Qt::TextWordWrap, subtitle).height();
}
} // namespace

QSize PopoverOptionRow::sizeHint() const
{
    const QFont titleFont = widgets::fontOfPixelSize(font(), 12, QFont::Medium);
    const QFont subtitleFont = widgets::fontOfPixelSize(font(), 11);
    // The 12 is the popover layout's left and right margin of 6 px each, so a row asks for 260 -
    // 12 = 248 px.
    const int width = MediaAddPopover::kWidth - 12;
    const double textHeight =
        QFontMetricsF(titleFont).height() + 1 + popoverSubtitleHeight(subtitleFont, m_subtitle, width);
    // Rounding up keeps a fractional font height from cutting the last line: 30.2 px of text gives
    // 31 + 12 = 43.
    return QSize(width, int(std::ceil(textHeight)) + 2 * kOptionPadY);
}

void PopoverOptionRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(contentOpacity());
    if (m_hovered && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(widgets::withOpacity(widgets::hierarchicalColor(palette(), widgets::Hierarchy::primary), 0.08));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const QColor secondary = widgets::hierarchicalColor(palette(), widgets::Hierarchy::secondary);
    const QRectF content = QRectF(rect()).adjusted(kOptionPadX, kOptionPadY, -kOptionPadX, -kOptionPadY);
    // The 15 px symbol is centred in its 22 px box, since 3.5 + 15 + 3.5 = 22.
    ui::paintSymbol(painter, QRectF(content.left() + 3.5, content.center().y() - 7.5, 15, 15), m_symbol, secondary);
    const double textLeft = content.left() + kOptionSymbolBox + kOptionSpacing;
    const QFont titleFont = widgets::fontOfPixelSize(font(), 12, QFont::Medium);
    const QFont subtitleFont = widgets::fontOfPixelSize(font(), 11);
    const double titleHeight = QFontMetricsF(titleFont).height();
    const double subtitleHeight = popoverSubtitleHeight(subtitleFont, m_subtitle, width());
    // Title, 1 px gap and subtitle are centred as one block, so a row stretched beyond its size
    // hint keeps them together.
    const double top = content.center().y() - (titleHeight + 1 + subtitleHeight) / 2;
    painter.setFont(titleFont);
    painter.setPen(widgets::hierarchicalColor(palette(), widgets::Hierarchy::primary));
    painter.drawText(QRectF(textLeft, top, content.right() - textLeft, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
    painter.setFont(subtitleFont);
    painter.setPen(secondary);
    painter.drawText(QRectF(textLeft, top + titleHeight + 1, content.right() - textLeft, subtitleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_subtitle);
}

void PopoverOptionRow::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PopoverOptionRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

MediaAddPopover::MediaAddPopover(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("mediaAddPopover"));
    // Whoever opens the popover must not keep its pointer, or a row's, past closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(kWidth);
    m_options = new QVBoxLayout(this);
    m_options->setContentsMargins(6, 6, 6, 6);
    m_options->setSpacing(2);
}

PopoverOptionRow *MediaAddPopover::addOption(const QString &symbol, const QString &title, const QString &subtitle,
                                             std::function<void()> action)
{
    auto *row = new PopoverOptionRow(symbol, title, subtitle, std::move(action), this);
    m_options->addWidget(row);
    return row;
}

QList<PopoverOptionRow *> MediaAddPopover::optionRows() const
{
    return findChildren<PopoverOptionRow *>();
}

} // namespace kinora::timeline
