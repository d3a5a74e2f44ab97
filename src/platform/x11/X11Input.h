#pragma once

#include "platform/x11/X11Connection.h"

#include <QImage>
#include <QPoint>

#include <optional>

namespace kinora::x11 {

struct PointerState
{
    QPoint position;      // root pixels
    uint16_t buttons = 0; // the core key-and-button mask
};

// Where the pointer is now (one round trip).
Result<PointerState> queryPointer(Connection &conn);

// The cursor the server shows now (XFixes).
struct CursorImage
{
    QImage image;         // ARGB32 premultiplied
    QPoint hotSpot;       // from the image's top-left corner
    QPoint position;      // the pointer, in root pixels
    quint32 serial = 0;   // changes whenever the cursor image changes
};

// Makes XFixes usable on this connection (version handshake); once per connection.
Status<QString> initFixes(Connection &conn);
Result<CursorImage> currentCursorImage(Connection &conn);

// Button transitions anywhere on screen, read from XInput 2 raw events (they reach us
// whoever has the pointer grabbed).
class RawButtonEvents
{
public:
    // Selects raw button presses and releases of the master devices on the root window
    // of `conn`. The events then arrive on that connection.
    static Result<RawButtonEvents> select(Connection &conn);

    struct Transition
    {
        int button = 0;   // 1 left (primary), 2 right (secondary)
        bool down = false;
    };
    // The transition an event carries; nothing for other events and other buttons.
    std::optional<Transition> decode(const xcb_generic_event_t *event) const;

private:
    explicit RawButtonEvents(uint8_t opcode) : m_opcode(opcode) {}
    uint8_t m_opcode = 0;
};

} // namespace kinora::x11
