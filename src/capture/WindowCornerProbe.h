#pragma once

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Windows.h"

#include <QImage>
#include <QRectF>

#include <optional>

namespace kinora::capture {

// The opaque part of a window's picture and how round its corners are.
struct ProbedContent
{
    QRectF rect;                          // in the window frame's coordinates (root pixels)
    std::optional<double> cornerFraction; // top-left corner height / shorter side, at most 0.5

    friend bool operator==(const ProbedContent &, const ProbedContent &) = default;
};

// Scans a picture of one window for its opaque content (alpha 250 or more), ignoring a
// transparent margin. Nothing when the picture or frame is empty, nothing is opaque, or
// the opaque box covers less than a quarter of the picture. The corner is measured on
// the top-left corner only, along rows.
std::optional<ProbedContent> measureOpaqueContent(const QImage &image, const QRectF &windowFrame);

// Takes a picture of the window alone (its frame, without what covers it) and measures it.
std::optional<ProbedContent> probeWindowContent(x11::Connection &conn, const x11::WindowInfo &window);

} // namespace kinora::capture
