#include "preview/EngineSwitches.h"

#include <QByteArrayList>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace kinora::preview {

namespace {

bool hasSwitch(const QByteArrayList &switches, std::initializer_list<QByteArrayView> spellings)
{
    for (const QByteArray &item : switches) {
        // "--name" and "--name=value" both name the switch.
        const qsizetype equals = item.indexOf('=');
        const QByteArray name = equals < 0 ? item : item.left(equals);
        for (QByteArrayView spelling : spellings) {
            if (name == spelling)
                return true;
        }
    }
    return false;
}

} // namespace

EngineSwitches engineSwitches(const EngineStart &start)
{
    const QByteArray user = start.userFlags.simplified();
    const QByteArrayList given = user.split(' ');
    QByteArrayList ours;
    EngineSwitches result;
    // The engine used to call its blocklist a blacklist; either spelling is the user's choice.
    if (!hasSwitch(given, {"--ignore-gpu-blocklist", "--ignore-gpu-blacklist"}))
        ours << QByteArrayLiteral("--ignore-gpu-blocklist");
    // A page whose view is hidden still renders exports and captures, and waits for its GPU
    // work by polling on short timers. Throttled, those polls wake once a second, and once a
    // minute after five minutes hidden: a frame then took tens of seconds.
    if (!hasSwitch(given, {"--disable-background-timer-throttling"}))
        ours << QByteArrayLiteral("--disable-background-timer-throttling");
    if (start.runsAsRoot && !start.sandboxDisabledByUser && !hasSwitch(given, {"--no-sandbox"})) {
        ours << QByteArrayLiteral("--no-sandbox");
        result.sandboxOffForRoot = true;
    }
    if (!user.isEmpty())
        ours << user;
    result.flags = ours.join(' ');
    return result;
}

QByteArray sandboxOffNotice()
{
    return QByteArrayLiteral("plinkwave-kinora: running as root, so the web engine's sandbox is off");
}

void applyEngineSwitches()
{
    EngineStart start;
    start.userFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // The engine itself only asks whether the variable is there.
    start.sandboxDisabledByUser = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
    start.runsAsRoot = ::geteuid() == 0;
    const EngineSwitches switches = engineSwitches(start);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", switches.flags);
    if (switches.sandboxOffForRoot)
        std::fprintf(stderr, "%s\n", sandboxOffNotice().constData());
}

} // namespace kinora::preview
