#pragma once

#include "platform/x11/X11Connection.h"

#include <QRect>
#include <QString>

#include <vector>

namespace kinora::x11 {

// One monitor of the X screen, as RandR reports it.
struct DisplayInfo
{
    quint32 id = 0;   // the monitor's name atom: stable while the server runs
    QString name;     // "DP-1", "screen" ...
    QRect geometry;   // in root window pixels (top-left origin, y downward)
    bool primary = false;

    friend bool operator==(const DisplayInfo &, const DisplayInfo &) = default;
};

// The monitors in RandR's order. A server without RandR 1.5 monitors (or with none
// configured) gives one display covering the whole root window.
Result<std::vector<DisplayInfo>> listDisplays(Connection &conn);

} // namespace kinora::x11
