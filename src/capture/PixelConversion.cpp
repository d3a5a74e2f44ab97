/*
 * Converts BGRX rows to I420 planes in whole-number arithmetic, two rows and two columns at a
 * time: four luma samples and one sample each of U and V per block. Calls with separate even row
 * ranges write separate rows of every plane.
 */
#include "capture/PixelConversion.h"

namespace kinora::capture {
namespace {

// BT.709, limited range, in 1/65536 steps.
constexpr int kYR = 11966, kYG = 40254, kYB = 4064;          // 0.1826 0.6142 0.0620 (× 219/255 folded in)
// Each chroma row sums to zero, so any grey gives exactly 128.
constexpr int kUR = -6596, kUG = -22189, kUB = 28785;        // -0.1006 -0.3386 0.4392
constexpr int kVR = 28784, kVG = -26145, kVB = -2639;        // 0.4392 -0.3989 -0.0403

// Adding 32768, half a step, rounds the shift. White gives 219 + 16 = 235 and black 16.
inline uint8_t luma(int r, int g, int b)
{
    return uint8_t(((kYR * r + kYG * g + kYB * b + 32768) >> 16) + 16);
}

} // namespace

void convertBgrxToI420(const uint8_t *src, int srcStride, int width, int height, uint8_t *y, int yStride,
                       uint8_t *u, int uStride, uint8_t *v, int vStride, int rowBegin, int rowEnd)
{
    // A negative or too large end means the whole height.
    if (rowEnd < 0 || rowEnd > height)
        rowEnd = height;
    for (int row = rowBegin; row + 1 < rowEnd; row += 2) {
        const uint8_t *s0 = src + static_cast<long>(row) * srcStride;
        const uint8_t *s1 = s0 + srcStride;
        uint8_t *y0 = y + static_cast<long>(row) * yStride;
        uint8_t *y1 = y0 + yStride;
        uint8_t *uRow = u + static_cast<long>(row / 2) * uStride;
        uint8_t *vRow = v + static_cast<long>(row / 2) * vStride;
        for (int x = 0; x < width; x += 2) {
            const uint8_t *a = s0 + x * 4;
            const uint8_t *b = s1 + x * 4;
            y0[x] = luma(a[2], a[1], a[0]);
            y0[x + 1] = luma(a[6], a[5], a[4]);
            y1[x] = luma(b[2], b[1], b[0]);
            y1[x + 1] = luma(b[6], b[5], b[4]);
            // Sums of four: the chroma of the block's mean, rounded.
            const int r = a[2] + a[6] + b[2] + b[6];
            const int g = a[1] + a[5] + b[1] + b[5];
            const int bl = a[0] + a[4] + b[0] + b[4];
            // The shift is 18, not 16, because the sums hold four pixels; 131072 is half of that
            // step. Pure blue gives 112 + 128 = 240.
            uRow[x / 2] = uint8_t(((kUR * r + kUG * g + kUB * bl + 131072) >> 18) + 128);
            vRow[x / 2] = uint8_t(((kVR * r + kVG * g + kVB * bl + 131072) >> 18) + 128);
        }
    }
}

} // namespace kinora::capture
