/*
 * Builds the organizer's fact lines, questions and refusals from translated templates. The tile
 * and asset row subtitles gather their parts in a list and join them, so a missing date or length
 * leaves no stray separator. Every size goes through byteCountText, and the caller supplies the
 * current time for relative dates. The rename checks answer with nothing when a name is accepted
 * and with the text to show when it is not.
 */
#include "organizer/OrganizerTexts.h"

#include "library/AssetNames.h"
#include "library/RelativeDateText.h"

#include <QCoreApplication>
#include <QStringList>

#include <cmath>

namespace kinora::organizer {

namespace {

// The context string is part of the lookup key for translations, so changing it loses them. The
// callers here leave `n` at -1, meaning no plural form, and choose singular or plural wording
// themselves.
QString textsTr(const char *text, int n = -1)
{
    return QCoreApplication::translate("kinora::organizer::Texts", text, nullptr, n);
}

const QString kFactSeparator = QStringLiteral(" \u2022 ");

} // namespace

QString byteCountText(qint64 bytes, const QLocale &locale)
{
    if (bytes == 0)
        return textsTr("Zero KB");
    if (bytes > -1000 && bytes < 1000)
        return std::abs(bytes) == 1 ? textsTr("%1 byte").arg(locale.toString(bytes))
                                    : textsTr("%1 bytes").arg(locale.toString(bytes));
    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1000.0;
    int unit = 0;
    // Rounded as shown: 999,999 bytes read "1 MB", not "1,000 KB".
    const auto decimalsOf = [](int u) { return u == 0 ? 0 : (u == 1 ? 1 : 2); };
    // The test uses the value as it will be shown in the current unit. 999,960,000 bytes are
    // 999.96 MB, which one decimal would show as 1000.0, so it moves on and reads "1 GB". The last
    // unit has no next one and may show 1000 or more.
    while (unit + 1 < int(std::size(units))) {
        const double scale = std::pow(10.0, decimalsOf(unit));
        if (std::abs(std::round(value * scale) / scale) < 1000.0)
            break;
        value /= 1000.0;
        ++unit;
    }
    QString number = locale.toString(value, 'f', decimalsOf(unit));
    // Kilobytes have no decimals and skip this, so "120 KB" keeps its zero. For larger units
    // "1.20" becomes "1.2", and "2.0" becomes "2." and then "2". The zero and the point are the
    // locale's own, as the number was written with them.
    if (decimalsOf(unit) > 0) {
        const QString point = locale.decimalPoint();
        while (number.endsWith(locale.zeroDigit()) && number.contains(point))
            number.chop(1);
        if (number.endsWith(point))
            number.chop(point.size());
    }
    return QStringLiteral("%1 %2").arg(number, textsTr(units[unit]));
}

QString videoLengthText(double seconds)
{
    // QString::asprintf ignores the locale, so the decimal sign is a point everywhere, unlike in
    // the sizes: 12.46 gives "12.5s".
    return QString::asprintf("%.1fs", seconds);
}

QString tileSubtitle(const library::OrganizerItem &item, std::optional<double> videoLength, const QDateTime &now,
                     const QLocale &locale)
{
    QStringList parts;
    if (item.addedAt)
        parts << library::relativeDateText(*item.addedAt, now, locale);
    if (videoLength)
        parts << videoLengthText(*videoLength);
    // The size has no condition, so the subtitle is never empty.
    parts << byteCountText(item.byteCount, locale);
    return parts.join(kFactSeparator);
}

QString assetRowSubtitle(const library::OrganizerItem &item, std::optional<double> videoLength, bool inUse,
                         const QDateTime &now, const QLocale &locale)
{
    QStringList parts;
    if (videoLength)
        parts << videoLengthText(*videoLength);
    parts << byteCountText(item.byteCount, locale);
    if (item.addedAt)
        parts << textsTr("Added %1").arg(library::relativeDateText(*item.addedAt, now, locale));
    // An unused asset of 1,500,000 bytes with no length or date reads "1.5 MB • Unused".
    parts << (inUse ? textsTr("In this project") : textsTr("Unused"));
    return parts.join(kFactSeparator);
}

QString favoriteRowSubtitle(const FavoriteItem &item, const QDateTime &now, const QLocale &locale)
{
    return byteCountText(item.byteCount, locale) + kFactSeparator
        + textsTr("Added %1").arg(library::relativeDateText(item.addedAt, now, locale));
}

QString removeFavoriteQuestion(const FavoriteItem &item)
{
    return textsTr("Remove \u201C%1\u201D from Favorites?").arg(item.originalName);
}

QString deleteAssetTitle(const QString &originalName)
{
    return textsTr("Delete \u201C%1\u201D?").arg(originalName);
}

QString deleteAssetMessage(const QStringList &sceneLabels, bool isMusicTrack)
{
    const QString scenes = sceneLabels.join(QStringLiteral(", "));
    // Without scenes the music alone decides; an empty result tells the caller that nothing uses
    // the asset.
    if (sceneLabels.isEmpty())
        return isMusicTrack ? textsTr("It\u2019s the project\u2019s music track; deleting removes the music.") : QString();
    if (isMusicTrack)
        return textsTr("It\u2019s used in %1 and as the project\u2019s music track; deleting removes it everywhere.")
            .arg(scenes);
    // Two labels, "Intro" and "End", give "It’s used in Intro, End; deleting removes it from those
    // scenes."
    return (sceneLabels.size() == 1
                ? textsTr("It\u2019s used in %1; deleting removes it from that scene.")
                : textsTr("It\u2019s used in %1; deleting removes it from those scenes."))
        .arg(scenes);
}

QString renameTitle(const QString &originalName)
{
    return textsTr("Rename \u201C%1\u201D").arg(originalName);
}

namespace {
QString renameRefusalText(library::AssetNameRefusal refusal)
{
    switch (refusal) {
    case library::AssetNameRefusal::blank:
        return textsTr("Type a name.");
    case library::AssetNameRefusal::notOneComponent:
        return textsTr("A name can\u2019t contain \u201C/\u201D or \u201C\\\u201D, or be \u201C.\u201D or \u201C..\u201D.");
    }
    // Reached only by a value outside the listed cases. Callers wrap the result in an optional, so
    // it would still count as a refusal, with empty text.
    return {};
}
} // namespace

std::optional<QString> assetRenameRefusal(const QString &typed)
{
    // On success the checked name is dropped; only the verdict matters here.
    const Result<QString, library::AssetNameRefusal> checked = library::checkedAssetName(typed);
    if (checked)
        return std::nullopt;
    return renameRefusalText(checked.error());
}

std::optional<QString> favoriteRenameRefusal(const QString &typed)
{
    // Spaces alone count as blank, while slashes pass, unlike in an asset's name.
    if (typed.trimmed().isEmpty())
        return renameRefusalText(library::AssetNameRefusal::blank);
    return std::nullopt;
}

QString cleanUpTitle(qsizetype count)
{
    // Only exactly 1 takes the singular, so 0 would read "Delete 0 unused files?".
    return count == 1 ? textsTr("Delete 1 unused file?") : textsTr("Delete %1 unused files?").arg(count);
}

QString cleanUpMessage(qint64 bytes, const QLocale &locale)
{
    return textsTr("Frees %1. Favorites are kept.").arg(byteCountText(bytes, locale));
}

} // namespace kinora::organizer
