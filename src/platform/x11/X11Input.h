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
