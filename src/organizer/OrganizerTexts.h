#pragma once

#include "document/FavoriteItem.h"
#include "library/OrganizerItem.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// The one-line facts under the organizer's tiles and rows, and the sizes in them. Pure
// functions; `now` is passed in so that the texts can be checked against a fixed clock.
namespace kinora::organizer {

// A file size counted in thousands, as file managers show it: "Zero KB", "1 byte", "999 bytes",
// then whole kilobytes ("12 KB"), megabytes with one decimal ("1.5 MB") and larger units with
// two ("1.25 GB"); trailing zero decimals are dropped.
QString byteCountText(qint64 bytes, const QLocale &locale = QLocale());

// A video's length in seconds with one decimal: "12.5s".
QString videoLengthText(double seconds);

// A media tile's facts: when it was added, its length when an element shows it, its size.
QString tileSubtitle(const library::OrganizerItem &item, std::optional<double> videoLength, const QDateTime &now,
                     const QLocale &locale = QLocale());

// An asset row's facts: its length, size, "Added <when>", and whether the project uses it.
QString assetRowSubtitle(const library::OrganizerItem &item, std::optional<double> videoLength, bool inUse,
                         const QDateTime &now, const QLocale &locale = QLocale());

// A favourite row's facts: its size and when it was added.
QString favoriteRowSubtitle(const FavoriteItem &item, const QDateTime &now, const QLocale &locale = QLocale());

// The question asked before a favourite whose content the project lacks is removed: then
// its file is the only copy left.
QString removeFavoriteQuestion(const FavoriteItem &item);

// The delete confirmation of one asset: its title, and the message naming what uses it (the
// labels of the scenes that show it, in project order, and whether it is the music); no
// message when nothing uses it.
QString deleteAssetTitle(const QString &originalName);
QString deleteAssetMessage(const QStringList &sceneLabels, bool isMusicTrack);

// The rename alert's title for the current name.
QString renameTitle(const QString &originalName);
// Why the alert does not take a typed name: none when it does. An asset's name must be one
// file-name part; a favourite's only not blank.
std::optional<QString> assetRenameRefusal(const QString &typed);
std::optional<QString> favoriteRenameRefusal(const QString &typed);

// The clean-up confirmation for `count` unused files of `bytes` in all.
QString cleanUpTitle(qsizetype count);
QString cleanUpMessage(qint64 bytes, const QLocale &locale = QLocale());

} // namespace kinora::organizer
