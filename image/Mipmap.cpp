#include "image/Mipmap.h"

namespace vx {

bool IsPowerOfTwo(unsigned v) { return v != 0 && (v & (v - 1)) == 0; }

// Bytes per row as OpenGL steps through an unpacked image.
std::size_t RowStride(std::size_t width, std::size_t alignment) {
    return (width * 3 + alignment - 1) / alignment * alignment;
}

// The next mipmap level of a power-of-two RGB image, as gluBuild2DMipmaps
// makes it for unsigned bytes (found by reading its levels back from the GL):
// while both sides exceed 1, each texel is the mean of a 2 x 2 block,
// rounded half up, (a + b + c + d + 2) / 4; once one side is 1, the mean of
// the two neighbours along the other side, rounded down, (a + b) / 2.
void HalveRGB(const uint8_t* src, std::size_t srcStride, std::size_t w, std::size_t h,
              uint8_t* dst, std::size_t dstStride) {
    if (w > 1 && h > 1) {
        const std::size_t ow = w / 2, oh = h / 2;
        for (std::size_t y = 0; y < oh; ++y) {
            const uint8_t* a = src + 2 * y * srcStride;  // two texels of this row
            const uint8_t* b = a + srcStride;            // and the two below
            uint8_t* o = dst + y * dstStride;
            for (std::size_t x = 0; x < ow; ++x, a += 6, b += 6, o += 3)
                for (std::size_t c = 0; c < 3; ++c)
                    o[c] = uint8_t((unsigned(a[c]) + a[c + 3] + b[c] + b[c + 3] + 2) >> 2);
        }
    } else if (w > 1) {  // one row
        const uint8_t* a = src;
        uint8_t* o = dst;
        for (std::size_t x = 0; x < w / 2; ++x, a += 6, o += 3)
            for (std::size_t c = 0; c < 3; ++c) o[c] = uint8_t((unsigned(a[c]) + a[c + 3]) >> 1);
    } else {  // one column
        for (std::size_t y = 0; y < h / 2; ++y) {
            const uint8_t* a = src + 2 * y * srcStride;
            const uint8_t* b = a + srcStride;
            for (std::size_t c = 0; c < 3; ++c)
                dst[y * dstStride + c] = uint8_t((unsigned(a[c]) + b[c]) >> 1);
        }
    }
}

bool GreyRow(const uint8_t* rgb, std::size_t n, uint8_t* grey) {
    for (std::size_t x = 0; x < n; ++x, rgb += 3) {
        if (rgb[1] != rgb[0] || rgb[2] != rgb[0]) return false;
        grey[x] = rgb[0];
    }
    return true;
}

void HalveGrey(const uint8_t* src, std::size_t srcStride, std::size_t w, std::size_t h,
               uint8_t* dst, std::size_t dstStride) {
    if (w > 1 && h > 1) {
        for (std::size_t y = 0; y < h / 2; ++y) {
            const uint8_t* a = src + 2 * y * srcStride;
            const uint8_t* b = a + srcStride;
            uint8_t* o = dst + y * dstStride;
            for (std::size_t x = 0; x < w / 2; ++x, a += 2, b += 2)
                o[x] = uint8_t((unsigned(a[0]) + a[1] + b[0] + b[1] + 2) >> 2);
        }
    } else if (w > 1) {  // one row
        for (std::size_t x = 0; x < w / 2; ++x)
            dst[x] = uint8_t((unsigned(src[2 * x]) + src[2 * x + 1]) >> 1);
    } else {  // one column
        for (std::size_t y = 0; y < h / 2; ++y)
            dst[y * dstStride] = uint8_t((unsigned(src[2 * y * srcStride]) + src[(2 * y + 1) * srcStride]) >> 1);
    }
}

}  // namespace vx
