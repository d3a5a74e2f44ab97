#include "app/OpenNotesRules.h"

#include <QCoreApplication>

#include <algorithm>

namespace kinora::app {
namespace {

// The note with its first `shown` names and how many more.
QString shortenedNote(const OpenNote &note, qsizetype shown)
{
    const QString first = note.names.first(shown).join(QStringLiteral(", "));
    const qsizetype more = note.names.size() - shown;
    const QString names = more == 1
        ? QCoreApplication::translate("OpenNotesRules", "%1, …and 1 more").arg(first)
        : QCoreApplication::translate("OpenNotesRules", "%1, …and %2 more").arg(first, QString::number(more));
    return note.sentence.arg(names);
}

} // namespace

QString openNotesList(const QList<OpenNote> &notes, qsizetype listed, qsizetype namesOfNext)
{
    QStringList lines;
    for (qsizetype i = 0; i < std::min(listed, notes.size()); ++i)
        lines.append(QStringLiteral("• ") + notes.at(i).text());
    if (namesOfNext > 0 && lines.size() < notes.size()) {
        const OpenNote &next = notes.at(lines.size());
        lines.append(QStringLiteral("• ")
                     + (namesOfNext < next.names.size() ? shortenedNote(next, namesOfNext) : next.text()));
    }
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

QString fittingOpenNotesList(const QList<OpenNote> &notes, const std::function<bool(const QString &list)> &fits)
{
    // The list grows a step at a time: a note is one step, a note that names media one step
    // per name. Note i is whole at step ends[i].
    QList<qsizetype> ends;
    qsizetype steps = 0;
    for (const OpenNote &note : notes) {
        steps += std::max(note.names.size(), qsizetype(1));
        ends.append(steps);
    }
    const auto listAt = [&notes, &ends](qsizetype step) {
        const qsizetype whole = std::upper_bound(ends.cbegin(), ends.cend(), step) - ends.cbegin();
        return openNotesList(notes, whole, step - (whole == 0 ? 0 : ends.at(whole - 1)));
    };
    return listAt(notesThatFit(steps, [&fits, &listAt](qsizetype step) { return fits(listAt(step)); }));
}

} // namespace kinora::app
