#include "widgets/inputs/InputAccessibility.h"

#include "widgets/inputs/HexColorField.h"
#include "widgets/inputs/ScrubField.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <limits>

namespace kinora::strip {

namespace {

// A cell is one element: the line edit inside is not exposed on its own.
class InputCellAccessible : public QAccessibleWidget
{
public:
    using QAccessibleWidget::QAccessibleWidget;

    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
};

class ScrubFieldAccessible final : public InputCellAccessible, public QAccessibleValueInterface
{
public:
    explicit ScrubFieldAccessible(ScrubField *field) : InputCellAccessible(field, QAccessible::SpinBox) {}

    ScrubField *field() const { return static_cast<ScrubField *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return InputCellAccessible::interface_cast(type);
    }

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
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok)
            field()->setValueFromUser(number);
    }
    QVariant maximumValue() const override
    {
        const auto &range = field()->range();
        return range ? range->upper : std::numeric_limits<double>::max();
    }
    QVariant minimumValue() const override
    {
        const auto &range = field()->range();
        return range ? range->lower : std::numeric_limits<double>::lowest();
    }
    QVariant minimumStepSize() const override { return field()->step(); }

    QStringList actionNames() const override
    {
        return {increaseAction(), decreaseAction()};
    }
    void doAction(const QString &name) override
    {
        if (name == increaseAction())
            field()->stepBy(1);
        else if (name == decreaseAction())
            field()->stepBy(-1);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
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
    return nullptr;
}

} // namespace

void installInputAccessibility()
{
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
    QAccessibleValueChangeEvent event(input, value);
    QAccessible::updateAccessibility(&event);
}

} // namespace kinora::strip
