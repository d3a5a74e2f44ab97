#pragma once

#include <QSize>
#include <QSizeF>

#include <optional>

namespace kinora::app {

// A document window never gets smaller than this.
inline constexpr QSize kDocumentWindowMinimumSize{900, 600};

// The size a new document window opens at: 0.85 of the main screen's available
// area, clamped to 1280-1720 x 800-1080; 1280 x 800 without a screen.
QSize defaultDocumentWindowSize(std::optional<QSizeF> availableScreenArea);

} // namespace kinora::app
