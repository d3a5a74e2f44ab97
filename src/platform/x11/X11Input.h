#pragma once

#include "platform/x11/X11Connection.h"

#include <QImage>
#include <QPoint>

#include <optional>
#include <vector>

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
// whoever has the pointer grabbed). Raw events carry the physical button; they are read
// through the pointer mapping, so that a left-handed user's primary button is button 1.
class RawButtonEvents
{
public:
    // Selects raw button presses and releases of the master devices on the root window
    // of `conn`, and reads the pointer mapping. The events then arrive on that connection.
    static Result<RawButtonEvents> select(Connection &conn);

    struct Transition
    {
        int button = 0;   // 1 primary (left), 2 secondary (right)
        bool down = false;
    };
    // The transition an event carries; nothing for other events and other buttons.
    std::optional<Transition> decode(const xcb_generic_event_t *event) const;
    // Reads the pointer mapping again when `event` says it changed. Call it for every
    // event of the connection, before `decode`.
    void follow(Connection &conn, const xcb_generic_event_t *event);

private:
    explicit RawButtonEvents(uint8_t opcode) : m_opcode(opcode) {}
    void readMapping(Connection &conn);
    uint8_t m_opcode = 0;
    std::vector<uint8_t> m_map; // physical button n is logical button m_map[n - 1]
};

} // namespace kinora::x11
