#pragma once
// BMP files for the tests of the texture, font and level readers: any header
// values, any pixel bytes, and the two stock textures of the scene loads.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx {

namespace test {

// Header values of a BMP file; the defaults give an ordinary bottom-up,
// uncompressed 24-bit file with a 40-byte info header and data at byte 54.
struct BmpHeader {
    int32_t Width = 0;
    int32_t Height = 0;
    uint16_t Signature = 0x4D42;  // "BM"
    uint16_t BitCount = 24;
    uint32_t Compression = 0;
    uint32_t InfoSize = 40;
    uint32_t OffBits = 0;         // 0: right after the headers (and palette)
    uint32_t ColoursUsed = 0;
    std::optional<uint32_t> FileSize;   // unset: the file's true size
    std::optional<uint32_t> ImageSize;  // unset: the pixel data's true size
};

inline void PutLE(std::vector<uint8_t>& b, std::size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// File header, info header (InfoSize bytes), palette (4 bytes an entry), then
// gap bytes 0xAB up to OffBits, then the pixel data exactly as given. The
// first 54 bytes always hold the fields, whatever InfoSize and OffBits say;
// fields that the header has no value for are 0.
inline std::vector<uint8_t> MakeBmpFile(const BmpHeader& h, const std::vector<uint8_t>& pixelData,
                                        const std::vector<uint8_t>& palette = {}) {
    const std::size_t headers = 14 + h.InfoSize + palette.size();
    const std::size_t off = h.OffBits ? h.OffBits : headers;
    std::vector<uint8_t> b(std::max({headers, off, std::size_t(54)}), 0xAB);
    std::fill(b.begin(), b.begin() + std::ptrdiff_t(14 + h.InfoSize), 0);
    std::copy(palette.begin(), palette.end(), b.begin() + std::ptrdiff_t(14 + h.InfoSize));
    PutLE(b, 0, h.Signature, 2);
    PutLE(b, 2, h.FileSize.value_or(uint32_t(off + pixelData.size())), 4);
    PutLE(b, 10, uint32_t(off), 4);
    PutLE(b, 14, h.InfoSize, 4);
    PutLE(b, 18, uint32_t(h.Width), 4);
    PutLE(b, 22, uint32_t(h.Height), 4);
    PutLE(b, 26, 1, 2);
    PutLE(b, 28, h.BitCount, 2);
    PutLE(b, 30, h.Compression, 4);
    PutLE(b, 34, h.ImageSize.value_or(uint32_t(pixelData.size())), 4);
    PutLE(b, 46, h.ColoursUsed, 4);
    b.resize(std::max(off, std::size_t(54)));  // short headers: fields stay readable
    b.insert(b.end(), pixelData.begin(), pixelData.end());
    return b;
}

inline std::string AsString(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Texture files for scene loads. A file of 54 bytes that does not start
// with "BM" is read whole and found to be no BMP (an invalid texture); a
// 24-bit BMP of width x 1 pixels whose blue, green and red bytes are all
// shade is a valid one.
inline std::string NotABitmap() { return std::string(54, 'x'); }

inline std::string Bmp24Row(int32_t width, uint8_t shade) {
    BmpHeader h;
    h.Width = width;
    h.Height = 1;
    std::vector<uint8_t> row((uint32_t(width) * 3 + 3) / 4 * 4, 0);
    std::fill(row.begin(), row.begin() + width * 3, shade);
    return AsString(MakeBmpFile(h, row));
}

}  // namespace test

}  // namespace vx
