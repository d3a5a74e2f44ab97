#pragma once

#include "widgets/inputs/ScrubFieldRules.h"

#include <QList>
#include <QMetaType>
#include <QStringList>

#include <cmath>

// The scrub tests' tables: an optional range as a column, and lists of written values compared
// within rounding.
Q_DECLARE_METATYPE(std::optional<kinora::widgets::ScrubRange>)

namespace kinora::testing {

using ScrubValues = QList<double>;

inline bool scrubValuesMatch(const ScrubValues &actual, const ScrubValues &expected)
{
    if (actual.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < actual.size(); ++i) {
        if (std::abs(actual[i] - expected[i]) > 1e-9)
            return false;
    }
    return true;
}

// "[5, 4.7]", for a failure message.
inline QByteArray scrubValuesText(const ScrubValues &values)
{
    QStringList texts;
    for (double v : values)
        texts.append(QString::number(v, 'g', 12));
    return (u'[' + texts.join(QStringLiteral(", ")) + u']').toUtf8();
}

} // namespace kinora::testing
