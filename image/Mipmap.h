#pragma once
// The mipmap chain of an RGB image, computed on the CPU exactly as
// gluBuild2DMipmaps computes it for unsigned bytes, so that a texture
// uploaded level by level matches one built by GLU texel for texel.
#include <cstddef>
#include <cstdint>

namespace vx {

bool IsPowerOfTwo(unsigned v);

// Bytes per row of an RGB image of this width as OpenGL steps through it
// under the given unpack alignment (1, 2, 4 or 8).
std::size_t RowStride(std::size_t width, std::size_t alignment);

// The next mipmap level of a power-of-two RGB image w x h (rows srcStride
// bytes apart) into dst (rows dstStride bytes apart): while both sides
// exceed 1, each texel is the mean of a 2 x 2 block rounded half up,
// (a + b + c + d + 2) / 4; once one side is 1, the mean of the two
// neighbours along the other side rounded down, (a + b) / 2. The sides of
// dst are the halves (at least 1); nothing is checked.
void HalveRGB(const uint8_t* src, std::size_t srcStride, std::size_t w, std::size_t h,
              uint8_t* dst, std::size_t dstStride);
// Copies a row of n RGB texels that are grey (red, green and blue equal)
// into n bytes, one a texel. False, the row copied in part, at the first
// texel that is not grey.
bool GreyRow(const uint8_t* rgb, std::size_t n, uint8_t* grey);

// HalveRGB for an image of one byte a texel: each texel what HalveRGB makes
// of each of its three channels.
void HalveGrey(const uint8_t* src, std::size_t srcStride, std::size_t w, std::size_t h,
               uint8_t* dst, std::size_t dstStride);

}  // namespace vx
