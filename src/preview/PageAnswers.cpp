/*
 * Tests the type the variant holds, not whether it converts: the string "5" and a bool both give
 * false.
 */
#include "preview/PageAnswers.h"

namespace kinora::preview {

bool isNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace kinora::preview
