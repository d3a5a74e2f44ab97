#pragma once

#include <QAccessibleWidget>
#include <QVariant>

class QObject;

// What assistive technology sees of the inspector's inputs: a scrub field is one adjustable
// element (its label's name, the number in the user's locale, increment and decrement by one
// step), a hex colour field one element named "Hex color" whose value is the shown code.
namespace kinora::widgets {

// Lets Qt build our accessible interfaces for these widgets; once per process is enough.
void installInputAccessibility();

// Tells listening assistive technology that an input's value changed.
void notifyInputValueChanged(QObject *input, const QVariant &value);

// An input cell is one element: the line edit inside is not exposed on its own.
class InputCellAccessible : public QAccessibleWidget
{
public:
    using QAccessibleWidget::QAccessibleWidget;

    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
};

// A number input as one adjustable element: its value interface, and the increase and
// decrease actions, which step the value by one step.
class SteppedInputAccessible : public InputCellAccessible, public QAccessibleValueInterface
{
public:
    explicit SteppedInputAccessible(QWidget *input) : InputCellAccessible(input, QAccessible::SpinBox) {}

    void *interface_cast(QAccessible::InterfaceType type) override;
    QStringList actionNames() const override;
    void doAction(const QString &name) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

protected:
    // Changes the input's value by `steps` steps, as the user would.
    virtual void stepBy(int steps) = 0;
};

} // namespace kinora::widgets
