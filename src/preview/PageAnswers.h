#pragma once

#include <QVariant>

namespace kinora::preview {

// Whether a value the page answered is a number (JavaScript numbers arrive as any of the
// numeric types).
bool isNumber(const QVariant &value);

} // namespace kinora::preview
