#pragma once
// Minimal image type and 24-bit BMP writer for the asset builder.
#include <cstdint>
#include <string>
#include <vector>

namespace assets {

// RGB image, 3 bytes per pixel (red, green, blue), row 0 = the TOP row of the
// picture, no row padding.
struct Image {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgb;

    Image() = default;
    Image(int w, int h) : Width(w), Height(h), Rgb(std::size_t(w) * h * 3, 0) {}
    uint8_t* At(int x, int y) { return &Rgb[(std::size_t(y) * Width + x) * 3]; }
    const uint8_t* At(int x, int y) const { return &Rgb[(std::size_t(y) * Width + x) * 3]; }
};

// Writes an uncompressed 24-bit BMP: 14-byte file header, 40-byte info header,
// pixel data at offset 54, rows bottom-up (positive height), each row padded
// to a multiple of 4 bytes, pixels in blue-green-red order. Throws
// std::runtime_error when the file cannot be written.
void WriteBmp24(const std::string& path, const Image& img);

// Binary PPM (P6), for previews only.
void WritePpm(const std::string& path, const Image& img);

}  // namespace assets
