#pragma once

#include <QKeyCombination>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// What the action bar's parts share: their tips, given to the window to show, and the
// small painted glyph and value text of their rows.
namespace kinora::timeline {

// A hover tip: a title (the help text), an optional message and a shortcut shown in the tip.
// A suppressed tip never shows.
struct ActionTip
{
    QString title;
    std::optional<QString> message;
    std::optional<QKeyCombination> shortcut;
    bool suppressed = false;
    friend bool operator==(const ActionTip &, const ActionTip &) = default;
};

// The window's way of giving a widget its rich hover tip; empty: no rich tips.
using ActionTipAttacher = std::function<void(QWidget *site, const ActionTip &tip)>;

// Opacity of a control that takes no input (busy, or a disabled button).
inline constexpr double kInertOpacity = 0.45;

// A symbol at 12 px, medium weight, in the primary colour or, when dimmed, the secondary.
class ActionGlyph : public QWidget
{
    Q_OBJECT
public:
    explicit ActionGlyph(const QString &symbol, QWidget *parent = nullptr);
    void setSymbol(const QString &symbol);
    const QString &symbol() const { return m_symbol; }
    void setDimmed(bool dimmed);
    bool isDimmed() const { return m_dimmed; }
    void setOpacity(double opacity);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    bool m_dimmed = false;
    double m_opacity = 1;
};

// A value such as "1.25×": 11 px, medium weight, secondary colour,
// left-aligned in a fixed width.
class ActionValueText : public QWidget
{
    Q_OBJECT
public:
    explicit ActionValueText(int width, QWidget *parent = nullptr);
    void setText(const QString &text);
    const QString &text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_width;
};

// The bar's fonts: `pixels` tall, medium weight.
QFont actionFont(const QFont &base, int pixels);

} // namespace kinora::timeline
