#pragma once

#include "platform/x11/X11Connection.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

namespace kinora::x11 {

// Whether a core key-and-button state mask has a pointer button (1 to 5) down; the
// modifier bits do not count.
bool holdsPointerButton(uint16_t mask);

// Asks the X server whether a pointer button is held now, whichever client's window it is
// over. The server's answer follows every press and release, synthetic ones included,
// where a toolkit's own record of the buttons can miss a release that went elsewhere.
// One round trip per question, on a connection of its own opened on first use and again
// after it broke. Thread: the one that asks.
class PointerButtonProbe
{
public:
    // `displayName` empty: $DISPLAY.
    explicit PointerButtonProbe(QByteArray displayName = {});

    // False when the server cannot be reached: then nothing waits on the buttons.
    bool buttonHeld();

private:
    QByteArray m_displayName;
    std::shared_ptr<Connection> m_conn;
};

} // namespace kinora::x11
