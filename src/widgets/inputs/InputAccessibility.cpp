/*
 * Gives assistive technology its view of the scrub and hex fields. Qt calls the factory for an
 * object, which picks the interface by the widget's type; that interface reads names and values
 * from the live widget and keeps no copy. Named actions and values set from outside go back into
 * the scrub field's own methods, while notifyInputValueChanged() reports changes outwards.
 */
#include "widgets/inputs/InputAccessibility.h"

#include "widgets/inputs/HexColorField.h"
#include "widgets/inputs/ScrubField.h"

#include <QAccessible>

#include <limits>

namespace kinora::widgets {

// The value interface is a second base class, so its address differs from that of the object. The
// cast must name it before the pointer becomes void, or Qt would call through the wrong table.
void *SteppedInputAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface *>(this);
    return InputCellAccessible::interface_cast(type);
}

// Replaces the inherited list, so these two actions are all that is offered; doAction() ignores
// other names.
QStringList SteppedInputAccessible::actionNames() const
{
    return {increaseAction(), decreaseAction()};
}

void SteppedInputAccessible::doAction(const QString &name)
{
    if (name == increaseAction())
        stepBy(1);
    else if (name == decreaseAction())
        stepBy(-1);
}

namespace {

class ScrubFieldAccessible final : public SteppedInputAccessible
{
public:
    explicit ScrubFieldAccessible(ScrubField *field) : SteppedInputAccessible(field) {}

    ScrubField *field() const { return static_cast<ScrubField *>(widget()); }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return field()->label().accessibleName();
        case QAccessible::Value:
            return scrubFieldSpokenValue(field()->value(), field()->locale());
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    QVariant currentValue() const override { return field()->value(); }
    void setCurrentValue(const QVariant &value) override
    {
        // A value that does not convert, such as "abc", leaves the field as it is instead of
        // setting 0.
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok)
            field()->setValueFromUser(number);
    }
    QVariant maximumValue() const override
    {
        // Without a range the limits are the largest finite doubles of either sign. The lower one
        // needs lowest(), because min() is the smallest positive number.
        const auto &range = field()->range();
        return range ? range->upper : std::numeric_limits<double>::max();
    }
    QVariant minimumValue() const override
    {
        const auto &range = field()->range();
        return range ? range->lower : std::numeric_limits<double>::lowest();
    }
    QVariant minimumStepSize() const override { return field()->step(); }

protected:
    void stepBy(int steps) override { field()->stepBy(steps); }
};

class HexColorFieldAccessible final : public InputCellAccessible
{
public:
    explicit HexColorFieldAccessible(HexColorField *field) : InputCellAccessible(field, QAccessible::EditableText) {}

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return HexColorField::tr("Hex color");
        case QAccessible::Value:
            // This is the code of the colour held, not the text of an unfinished edit.
            return u'#' + static_cast<HexColorField *>(widget())->displayHex();
        default:
            return QAccessibleWidget::text(kind);
        }
    }
};

QAccessibleInterface *inputAccessibleFactory(const QString &, QObject *object)
{
    if (auto *field = qobject_cast<ScrubField *>(object))
        return new ScrubFieldAccessible(field);
    if (auto *field = qobject_cast<HexColorField *>(object))
        return new HexColorFieldAccessible(field);
    // Null tells Qt that this factory does not serve the object, so it goes on to others.
    return nullptr;
}

} // namespace

void installInputAccessibility()
{
    // The initialiser of a local static runs on the first call only, so each field's constructor
    // may call this freely.
    static const bool installed = [] {
        QAccessible::installFactory(&inputAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void notifyInputValueChanged(QObject *input, const QVariant &value)
{
    if (!QAccessible::isActive())
        return;
    // The event can live on the stack because Qt handles it before the call returns.
    QAccessibleValueChangeEvent event(input, value);
    QAccessible::updateAccessibility(&event);
}

} // namespace kinora::widgets
