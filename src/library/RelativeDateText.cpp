/*
 * Picks the finest wording that still fits the distance between two moments: the tests run from
 * the shortest span to the longest, each relying on the earlier ones having failed, and only the
 * final calendar date consults the locale's day and month order.
 */
#include "library/RelativeDateText.h"

#include <QCoreApplication>

namespace kinora::library {

namespace {

QString tr(const char *text, int n = -1)
{
    return QCoreApplication::translate("kinora::library::RelativeDate", text, nullptr, n);
}

// Whether the locale writes the day of the month before the month. Runs of three or more
// "d" name the weekday and do not count.
bool dayBeforeMonth(const QLocale &locale)
{
    const QString format = locale.dateFormat(QLocale::LongFormat);
    // Scans runs of equal letters: "dddd, MMMM d, yyyy" skips the run of four, then meets M and
    // gives false; "d MMMM yyyy" gives true at once.
    for (qsizetype i = 0; i < format.size();) {
        const QChar letter = format.at(i);
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == letter)
            ++run;
        if (letter == QLatin1Char('M'))
            return false;
        if (letter == QLatin1Char('d') && run <= 2)
            return true;
        i += run;
    }
    return false;
}

} // namespace

QString relativeDateText(const QDateTime &date, const QDateTime &now, const QLocale &locale)
{
    const QDateTime when = date.toLocalTime();
    const QDateTime current = now.toLocalTime();
    const qint64 seconds = when.secsTo(current);
    if (seconds < 60)
        return tr("just now");
    if (seconds < 3600)
        return tr("%n min. ago", int(seconds / 60));
    if (when.date() == current.date())
        return tr("%n hr. ago", int(seconds / 3600));
    // Reached only from an hour on: 23:30 to 00:15 reads "45 min. ago", 23:00 to 00:30 reads
    // "yesterday".
    if (when.date() == current.date().addDays(-1))
        return tr("yesterday");
    const bool dayFirst = dayBeforeMonth(locale);
    if (when.date().year() == current.date().year())
        return locale.toString(when.date(), dayFirst ? QStringLiteral("d MMM") : QStringLiteral("MMM d"));
    return locale.toString(when.date(), dayFirst ? QStringLiteral("d MMM yyyy") : QStringLiteral("MMM d, yyyy"));
}

} // namespace kinora::library
