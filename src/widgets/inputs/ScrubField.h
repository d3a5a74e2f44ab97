#pragma once

#include "widgets/inputs/InputCell.h"
#include "widgets/inputs/InputCellEditor.h"
#include "widgets/inputs/ScrubFieldRules.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QKeyEvent;
class QLabel;

namespace kinora::ui {
class PointerScreens;
}

namespace kinora::widgets {

// What the leading, draggable part of a scrub field shows.
class ScrubFieldLabel
{
public:
    enum class Kind { text, symbol, icon };

    static ScrubFieldLabel text(const QString &text) { return {Kind::text, text, {}}; }
    // A name of the application's symbol table.
    static ScrubFieldLabel symbol(const QString &name) { return {Kind::symbol, name, {}}; }
    // A glyph drawn as a template, tinted like text.
    static ScrubFieldLabel icon(const QIcon &icon) { return {Kind::icon, {}, icon}; }

    Kind kind() const { return m_kind; }
    // The text, or the symbol's name.
    const QString &name() const { return m_name; }
    const QIcon &iconImage() const { return m_icon; }
    // The text of a text label; "Value" for the others.
    QString accessibleName() const;

private:
    ScrubFieldLabel(Kind kind, QString name, QIcon icon) : m_kind(kind), m_name(std::move(name)), m_icon(std::move(icon)) {}

    Kind m_kind = Kind::text;
    QString m_name;
    QIcon m_icon;
};

// The compact number input of the inspector's rows: a label to drag sideways (scrubbing), the
// number to click and type (Up and Down nudge it while typing, Escape restores it), an optional
// unit suffix. During a scrub the pointer wraps around at the edges of its screen. A typed
// number outside the range is held to it, and the field says so in red under its cell until
// the next edit, or until its owner sets another value (an undo puts the old one back).
//
// The field owns no model data: its owner sets the value, hears each write through
// valueEdited and the start and end of each scrub or text edit through editingChanged, so it can
// preview while the edit lasts and commit once at its end.
class ScrubField : public QWidget
{
    Q_OBJECT

public:
    explicit ScrubField(const ScrubFieldLabel &label, QWidget *parent = nullptr);
    ~ScrubField() override;

    double value() const { return m_value; }
    // From the owner: shown at once, unless the user has typed text of their own.
    void setValue(double value);

    const std::optional<ScrubRange> &range() const { return m_rules.range(); }
    void setRange(std::optional<ScrubRange> range);
    double step() const { return m_rules.step(); }
    void setStep(double step);

    const ScrubFieldLabel &label() const { return m_label; }
    void setLabel(const ScrubFieldLabel &label);
    const QString &suffix() const { return m_suffix; }
    void setSuffix(const QString &suffix);

    // Set by the row that holds the field: its place in a joined row (none: a standalone cell
    // with its own background) and its size.
    std::optional<ScrubFieldPosition> groupPosition() const { return m_position; }
    void setGroupPosition(std::optional<ScrubFieldPosition> position);
    ControlSize controlSize() const { return m_controlSize; }
    void setControlSize(ControlSize size);

    // The display the edge warp moves the pointer on; the running one unless replaced.
    void setPointerScreens(std::unique_ptr<ui::PointerScreens> screens);

    // Under the cell while shown: why the last typed number was held to the range.
    QLabel *note() const { return m_note; }

    bool isScrubbing() const { return m_drag.isScrubbing(); }
    bool isTyping() const;
    bool isHovering() const { return m_hovering; }

    // Assistive technology's increment and decrement (one step, no modifier factor) and its
    // writes (clamped, not finite refused); heard through valueEdited like the user's.
    void stepBy(int direction);
    void setValueFromUser(double value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user changed the value (one signal per write that changed it).
    void valueEdited(double value);
    // A scrub or a text edit began (true) or ended (false).
    void editingChanged(bool editing);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class ScrubFieldHandle;

    void handlePressed(QPointF globalPosition);
    void handleMoved(QPointF globalPosition, Qt::KeyboardModifiers modifiers);
    void handleReleased();
    void abandonScrub();

    void typingStarted();
    void typingEnded(InputTypingEnd end);
    bool typingKeyPressed(QKeyEvent *event);

    void write(double value);
    void showValue();
    void showNote(const std::optional<QString> &note);
    int cellHeight() const;
    void fitHeight();
    void applyMetrics();
    void layoutParts();
    int labelWidth() const;
    int suffixWidth() const;

    ScrubValueRules m_rules;
    ScrubFieldLabel m_label;
    QString m_suffix;
    std::optional<ScrubFieldPosition> m_position;
    ControlSize m_controlSize = ControlSize::regular;
    double m_value = 0;

    ScrubDrag m_drag;
    bool m_pressed = false;
    QPointF m_pressPosition;

    double m_preEditValue = 0;
    bool m_hovering = false;

    QWidget *m_handle = nullptr;
    InputCellEditor *m_editor = nullptr;
    QLabel *m_note = nullptr;
    std::unique_ptr<ui::PointerScreens> m_screens;
};

} // namespace kinora::widgets
