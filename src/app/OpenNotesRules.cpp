#include "app/OpenNotesRules.h"

#include <QCoreApplication>

#include <algorithm>

namespace kinora::app {

QString openNotesList(const QStringList &notes, qsizetype listed)
{
    QStringList lines;
    for (qsizetype i = 0; i < std::min(listed, notes.size()); ++i)
        lines.append(QStringLiteral("• ") + notes.at(i));
    if (const qsizetype more = notes.size() - lines.size(); more == 1)
        lines.append(QCoreApplication::translate("OpenNotesRules", "…and 1 more change."));
    else if (more > 1)
        lines.append(QCoreApplication::translate("OpenNotesRules", "…and %1 more changes.").arg(more));
    return lines.join(QLatin1Char('\n'));
}

qsizetype notesThatFit(qsizetype count, const std::function<bool(qsizetype listed)> &fits)
{
    // Doubles until a list does not fit, then halves the gap between the last that did and it.
    qsizetype fitting = 0;
    qsizetype tried = 1;
    while (tried < count && fits(tried)) {
        fitting = tried;
        tried *= 2;
    }
    if (tried >= count) {
        if (fits(count))
            return count;
        tried = count;
    }
    while (tried - fitting > 1) {
        const qsizetype middle = fitting + (tried - fitting) / 2;
        if (fits(middle))
            fitting = middle;
        else
            tried = middle;
    }
    return fitting;
}

} // namespace kinora::app
