#pragma once
// Surface textures as plain pixels: an uncompressed 24-bit BMP file decoded
// into the RGB rows that OpenGL's default unpacking reads. No OpenGL here;
// the renderer uploads the result.
#include <cstddef>
#include <cstdint>
#include <functional>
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
// beforePixels, when given, is told the picture's width and rows once the
// headers are read and checked, before memory is taken for its pixels; it
// may throw to refuse the picture.
Bmp24 LoadBMP24(const std::string& fileName,
                const std::function<void(int32_t width, int32_t rows)>& beforePixels = {});

// Bytes a surface texture of width x rows takes while the level holds it:
// its decoded pixels (rows padded to 4 bytes) and the copy OpenGL keeps once
// it is uploaded with gluBuild2DMipmaps (each side taken to the power of two
// GLU picks, nearest in the sense of GLU's rounding, 4 bytes a texel as
// drivers store RGB, and a third more for the mipmaps).
std::size_t TextureHeldBytes(int64_t width, int64_t rows);

// The bytes of an uncompressed 24-bit BMP file (54-byte headers, 72 dpi, rows
// bottom-up and padded to 4 bytes, pixels blue-green-red) of a picture given
// as RGB rows without padding, top row first: what LoadBMP24 reads back.
std::vector<uint8_t> EncodeBMP24(uint32_t width, uint32_t height, const uint8_t* rgbTopRowFirst);

}  // namespace vx
