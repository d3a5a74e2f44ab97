#pragma once

#include <QKeyCombination>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace kinora::inspector {

// How long the pointer rests on a site before its tip comes up: the window's usual delay, or
// the short one of an explanation the user went looking for.
enum class TipDelay { standard, eager };

// A hover tip of the inspector: the title, an optional explanation and an optional shortcut,
// which the window draws as a key cap (the key itself stays the window's).
struct InspectorTip
{
    QString title;
    std::optional<QString> message;
    std::optional<QKeyCombination> shortcut;
    TipDelay delay = TipDelay::standard;
};

// How the window gives a widget its rich hover tip (and the tip's accessible description);
// without one the widget's plain tool tip carries the tip's lines.
using InspectorTipHook = std::function<void(QWidget *site, const InspectorTip &tip)>;
void attachInspectorTip(const InspectorTipHook &hook, QWidget *site, const InspectorTip &tip);
// A tip with a title and a message; an empty message is none.
void attachInspectorTip(const InspectorTipHook &hook, QWidget *site, const QString &title, const QString &message);

// The plain tool tip of a tip: its title, message and shortcut (as Qt writes it), one a line.
QString plainInspectorTipText(const InspectorTip &tip);

// The small "info.circle" glyph that stands beside a control whose meaning needs explaining
// and carries the explanation's tip: 11 px, brightening from the secondary to the primary
// colour while the pointer is over it. It takes neither focus nor clicks.
class InfoGlyph : public QWidget
{
    Q_OBJECT

public:
    explicit InfoGlyph(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool isHovered() const { return m_hovered; }
    // 0 shows the secondary colour, 1 the primary; moves with the hover.
    double emphasis() const { return m_emphasis; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHovered(bool hovered);

    bool m_hovered = false;
    double m_emphasis = 0;
    QVariantAnimation m_fade;
};

// A control that needs explaining followed by an info glyph, 5 px apart, centred vertically.
struct ExplainedControl
{
    QHBoxLayout *stack;
    InfoGlyph *glyph;
};

// Stacks `explained` with a new glyph (a sibling of it) carrying `tip` with the eager delay.
// The glyph is not read aloud, so `explained` takes the tip's accessible description.
ExplainedControl explainWithInfoGlyph(QWidget *explained, const InspectorTipHook &hook, InspectorTip tip);

} // namespace kinora::inspector
