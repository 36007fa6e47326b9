#pragma once
// Surface textures as plain pixels: an uncompressed 24-bit BMP file decoded
// into the RGB rows that OpenGL's default unpacking reads. No OpenGL here;
// the renderer uploads the result.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// A 24-bit BMP decoded for upload: RGB bytes, rows of 3 * Width bytes padded
// to a multiple of 4 (the OpenGL default unpack alignment), row 0 = the
// picture's bottom row (texture t = 0 at the bottom, picture upright).
struct Bmp24 {
    bool Valid = false;  // false: not a BMP, or not uncompressed 24-bit
    // Why a file read is not Valid ("it has 8 bits a pixel"); empty when Valid.
    std::string Problem;
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Data;
};

// Reads an uncompressed 24-bit BMP file. A file that is not one returns
// Valid = false (the caller shows "Invalid Bitmap"). A missing file throws
// I/O error 2, a file shorter than its headers I/O error 100, pixel data
// shorter than the header's size needs, or absurd sizes, a clear VxError.
Bmp24 LoadBMP24(const std::string& fileName);

// The bytes of an uncompressed 24-bit BMP file (54-byte headers, 72 dpi, rows
// bottom-up and padded to 4 bytes, pixels blue-green-red) of a picture given
// as RGB rows without padding, top row first: what LoadBMP24 reads back.
std::vector<uint8_t> EncodeBMP24(uint32_t width, uint32_t height, const uint8_t* rgbTopRowFirst);

}  // namespace vx
