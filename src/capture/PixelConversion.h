#pragma once

#include <cstdint>

namespace kinora::capture {

// Converts 32-bit BGRX pixels (the X byte ignored) to 8-bit YUV 4:2:0 planes with the
// BT.709 matrix in limited range, each chroma sample the mean of its 2×2 block. `width`
// and `height` are even. Several times faster than the general scaler for this one case,
// which matters at 1080p and 60 frames a second. Rows [rowBegin, rowEnd) only (even
// bounds), so that callers can split a picture between threads.
void convertBgrxToI420(const uint8_t *src, int srcStride, int width, int height, uint8_t *y, int yStride,
                       uint8_t *u, int uStride, uint8_t *v, int vStride, int rowBegin = 0, int rowEnd = -1);

} // namespace kinora::capture
