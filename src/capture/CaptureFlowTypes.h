#pragma once

#include "platform/x11/X11Displays.h"
#include "platform/x11/X11Windows.h"

#include <vector>

namespace kinora::capture {

// What the capture toolbar offers to record, in the toolbar's order.
enum class CaptureMode { display, window, area, iphone };

// What happens to a take's movie once its session reports that it finished.
enum class StopIntent {
    ingest,   // import it into the project
    discard,  // delete it
    restart,  // delete it and record the same target again
};

// The displays and windows a capture may record, read when the capture begins.
struct ShareableContent
{
    std::vector<x11::DisplayInfo> displays;
    std::vector<x11::WindowInfo> windows; // on screen only, bottom to top
};

} // namespace kinora::capture
