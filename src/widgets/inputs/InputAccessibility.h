#pragma once

#include <QVariant>

class QObject;

// What assistive technology sees of the inspector's inputs: a scrub field is one adjustable
// element (its label's name, the number in the user's locale, increment and decrement by one
// step), a hex colour field one element named "Hex color" whose value is the shown code.
namespace kinora::strip {

// Lets Qt build our accessible interfaces for these widgets; once per process is enough.
void installInputAccessibility();

// Tells listening assistive technology that an input's value changed.
void notifyInputValueChanged(QObject *input, const QVariant &value);

} // namespace kinora::strip
