#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace kinora::library {

// The short text an organizer row prints for when an asset was added, seen from `now` in
// local time: "just now" under a minute (and for dates ahead of now), minutes or hours ago
// within the hour or the same day, "yesterday" on the day before, else the day and the
// abbreviated month in the locale's order, with the year when it is not this year's.
QString relativeDateText(const QDateTime &date, const QDateTime &now, const QLocale &locale = QLocale());

} // namespace kinora::library
