#pragma once

#include <QIcon>

namespace kinora::capture {

// The small white line drawings of the capture panels' buttons.
enum class Glyph { close, display, window, area, phone, record, restart };

QIcon captureGlyph(Glyph glyph, int size, QColor colour = Qt::white);

} // namespace kinora::capture
