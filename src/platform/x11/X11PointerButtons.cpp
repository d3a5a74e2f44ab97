/*
 * Tells whether a pointer button is down by asking the server each time, replacing a broken
 * connection first and reading a failure as not held.
 */
#include "platform/x11/X11PointerButtons.h"

#include "platform/x11/X11Input.h"

namespace kinora::x11 {

bool holdsPointerButton(uint16_t mask)
{
    // Shift with button 1 down is 0x0101; these bits cover 0x1f00, which leaves 0x0100, so true.
    // Shift alone leaves 0.
    constexpr uint16_t buttons = XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3
                                 | XCB_KEY_BUT_MASK_BUTTON_4 | XCB_KEY_BUT_MASK_BUTTON_5;
    return (mask & buttons) != 0;
}

PointerButtonProbe::PointerButtonProbe(QByteArray displayName) : m_displayName(std::move(displayName)) {}

bool PointerButtonProbe::buttonHeld()
{
    if (m_conn && m_conn->hasError())
        m_conn.reset();
    if (!m_conn) {
        auto opened = Connection::open(m_displayName);
        if (!opened.ok())
            return false;
        m_conn = *opened;
    }
    const Result<PointerState> pointer = queryPointer(*m_conn);
    return pointer.ok() && holdsPointerButton(pointer->buttons);
}

} // namespace kinora::x11
