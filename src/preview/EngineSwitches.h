#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace kinora::preview {

// The command-line switches the web engine starts with (QTWEBENGINE_CHROMIUM_FLAGS), chosen
// before the engine starts:
//   - the preview cannot draw without WebGL 2, and the engine refuses WebGL 2 on software
//     GL (its GPU blocklist), so the blocklist is ignored;
//   - the engine refuses to start as root with its sandbox on, so for root it is off.
// The user's own switches are kept, after ours, so that a switch of theirs wins.
struct EngineSwitches
{
    QByteArray flags;              // the whole switch line to start the engine with
    bool sandboxOffForRoot = false; // we turned the sandbox off because the user is root
};

struct EngineStart
{
    QByteArray userFlags;            // QTWEBENGINE_CHROMIUM_FLAGS as the user set it
    bool sandboxDisabledByUser = false; // QTWEBENGINE_DISABLE_SANDBOX is set
    bool runsAsRoot = false;
};

EngineSwitches engineSwitches(const EngineStart &start);

// The line told on standard error when the sandbox is off because the user is root.
QByteArray sandboxOffNotice();

// Reads the environment and the user id, sets QTWEBENGINE_CHROMIUM_FLAGS and, for root,
// tells the user once on standard error. Call before the web engine starts (before the
// application object exists).
void applyEngineSwitches();

} // namespace kinora::preview
