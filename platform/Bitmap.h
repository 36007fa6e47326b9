#pragma once
// The platform bitmap: a picture held in memory with 8-bit red, green and blue
// per pixel, addressed by column and row, row 0 at the top.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

struct Bitmap {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;  // RGB, Width * 3 bytes a row, row 0 = top

    void SetSize(int w, int h) { Width = w; Height = h; Pixels.assign(std::size_t(w) * h * 3, 0); }
    const uint8_t* PixelAt(int x, int y) const { return &Pixels[(std::size_t(y) * Width + x) * 3]; }
    uint8_t* PixelAt(int x, int y) { return &Pixels[(std::size_t(y) * Width + x) * 3]; }
};

// Loads any BMP file that SDL reads. Fails with "Cannot open file <name>".
Bitmap LoadBitmapFile(const std::string& fileName);

// The bytes of the 24-bit BMP file SaveBitmapFile writes. Throws VxError
// "Cannot encode a <w> x <h> picture as BMP" for a bitmap whose pixels do not
// fill its size.
std::vector<uint8_t> EncodeBmp(const Bitmap& bmp);

// Writes a 24-bit BMP file, whole or not at all (WriteFileAtomically: an
// existing file of the name is replaced). Fails with "Cannot create file
// <name>"; nothing is left behind and nothing else is removed on failure.
void SaveBitmapFile(const Bitmap& bmp, const std::string& fileName);

}  // namespace vx
