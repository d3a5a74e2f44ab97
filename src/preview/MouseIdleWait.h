#pragma once

#include <QObject>

#include <functional>

namespace kinora::preview {

class PreviewEngine;

// Whether any mouse button is held in the application's windows.
bool mouseButtonHeld();

// Calls `proceed` once no mouse button is held: it looks every 50 ms while one is, then once
// more a turn of the event loop later (a press may follow a release at once), and calls
// `proceed` from the event loop. Nothing happens when `context` goes first. `buttonHeld`
// replaces where the state comes from.
void waitUntilMouseIdle(QObject *context, std::function<void()> proceed,
                        std::function<bool()> buttonHeld = mouseButtonHeld);

// Makes the engine's page loads wait until `buttonHeld` says no button is held, so no page
// is rebuilt under a press or a drag.
void installMouseIdleWait(PreviewEngine &engine, std::function<bool()> buttonHeld);

} // namespace kinora::preview
