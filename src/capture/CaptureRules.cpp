/*
 * Small rules for naming a take, describing its target, timing it and choosing a screen for it.
 * They keep no state between calls and work from their arguments, so the same input gives the same
 * answer. Missing or unusable input leads to a fallback or an empty result, not an error. Take
 * naming builds on the number parser; the other functions stand alone.
 */
#include "capture/CaptureRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kinora::capture {

std::optional<qint64> takeNumber(const QString &originalName)
{
    static const QString prefix = QStringLiteral("Take ");
    if (!originalName.startsWith(prefix))
        return std::nullopt;
    const QStringView rest = QStringView(originalName).mid(prefix.size());
    qsizetype i = 0;
    bool negative = false;
    if (i < rest.size() && (rest[i] == u'+' || rest[i] == u'-')) {
        negative = rest[i] == u'-';
        ++i;
    }
    // "Take " or "Take -" without digits is not a number.
    if (i == rest.size())
        return std::nullopt;
    // Accumulated as a negative number so that the lowest 64-bit value fits too.
    qint64 value = 0;
    for (; i < rest.size(); ++i) {
        const char16_t c = rest[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, as signed overflow is undefined. Division truncates toward
        // zero: at -922337203685477580 a further digit 8 gives exactly the minimum and passes,
        // while for 9 the limit is -922337203685477579 and the digit is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so negating it would overflow.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

QString nextTakeName(const QList<ProjectManifest::AssetEntry> &assets)
{
    qint64 count = 0;
    std::optional<qint64> highest;
    for (const auto &asset : assets) {
        if (asset.filename.contains(QLatin1String(".cursor")))
            continue;
        const bool recorded = asset.origin == QStringLiteral("record") || asset.cursorSrc.has_value();
        if (!recorded)
            continue;
        // Counted before the name is parsed, so renamed takes still push the number up.
        ++count;
        if (const auto n = takeNumber(asset.originalName))
            highest = highest ? std::max(*highest, *n) : *n;
    }
    // Recorded assets named "Take 7", "Intro" and "Take 2" give a count of 3 and a highest of 7,
    // so the next is "Take 8". Two renamed takes alone give "Take 3".
    const qint64 n = highest && *highest > count ? *highest : count;
    // A take numbered at the very top of the range has no successor; the count still does.
    const qint64 next = n == std::numeric_limits<qint64>::max() ? count + 1 : n + 1;
    return QStringLiteral("Take ") + QString::number(next);
}

std::optional<double> contentCornerFraction(const std::optional<CaptureTarget> &target, bool isPhoneTake,
                                            std::optional<double> measured)
{
    // Tested before the target, so a phone take needs none.
    if (isPhoneTake)
        return measured.value_or(0.13);
    if (!target)
        return std::nullopt;
    if (const auto *window = std::get_if<WindowTarget>(&*target)) {
        const QRect frame = window->window.frameGeometry;
        const double m = std::min(frame.width(), frame.height());
        // A 600 by 400 window gives 26 / 400 = 0.065; a shorter side of 40 would give 0.65 and is
        // held to 0.5. An empty frame yields nothing, which also avoids dividing by zero.
        if (m > 0)
            return std::min(26.0 / m, 0.5);
    }
    return std::nullopt;
}

QString captureKind(const std::optional<CaptureTarget> &target, bool isPhoneTake)
{
    if (isPhoneTake)
        return QStringLiteral("iphone");
    if (!target)
        return QStringLiteral("unknown");
    if (std::holds_alternative<DisplayTarget>(*target))
        return QStringLiteral("display");
    if (std::holds_alternative<WindowTarget>(*target))
        return QStringLiteral("window");
    // Whatever is neither a display nor a window ends up here, so a kind of target added later
    // would be reported as an area too.
    return QStringLiteral("area");
}

QString elapsedText(double seconds)
{
    // NaN, infinite and negative times become 0 before the cast, which is undefined for values an
    // integer cannot hold. 3725.9 seconds shows as "62:05".
    const qint64 total = std::isfinite(seconds) && seconds > 0 ? qint64(std::floor(seconds)) : 0;
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

double playheadForNewTake(const Project &project, const QUuid &sceneId, int fps)
{
    // At 60 fps the offset is about 0.0083 s, which puts the playhead past the scene's boundary. A
    // rate of 0 or less is treated as 1.
    return project.sceneStart(sceneId).value_or(project.totalDuration()) + 0.5 / std::max(fps, 1);
}

int screenIndexForDisplay(const x11::DisplayInfo &display, const QList<QString> &screenNames,
                          const QList<QRect> &screenGeometries)
{
    // An empty name must not match a screen that has no name either.
    if (!display.name.isEmpty()) {
        const qsizetype byName = screenNames.indexOf(display.name);
        if (byName >= 0)
            return int(byName);
    }
    return int(screenGeometries.indexOf(display.geometry));
}

int hudScreenIndex(const CaptureTarget &target, const QList<QRect> &screens, int primaryIndex)
{
    if (screens.isEmpty())
        return -1;
    // Guards against a primary index outside the list, such as -1.
    const int fallback = primaryIndex >= 0 && primaryIndex < screens.size() ? primaryIndex : 0;
    if (const auto *window = std::get_if<WindowTarget>(&target)) {
        const QPoint centre = window->window.frameGeometry.center();
        for (int i = 0; i < screens.size(); ++i) {
            if (screens[i].contains(centre))
                return i;
        }
        return fallback;
    }
    // Windows have returned by now; std::get would throw for a target that is neither a display
    // nor an area.
    const x11::DisplayInfo &display = std::holds_alternative<DisplayTarget>(target)
        ? std::get<DisplayTarget>(target).display
        : std::get<AreaTarget>(target).display;
    // The geometry must match exactly, so a display moved or resized since it was chosen gets the
    // fallback.
    const int i = int(screens.indexOf(display.geometry));
    return i >= 0 ? i : fallback;
}

} // namespace kinora::capture
