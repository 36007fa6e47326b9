// Decoding of uncompressed 24-bit BMP files into RGB bytes laid out for
// upload.
#include "image/Bmp24.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/base/error.h"
#include "platform/base/files.h"

namespace vx {

namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kHeaderBytes = 54;  // file header + BITMAPINFOHEADER
constexpr uint16_t kSignatureBM = 19778;  // "BM"
// Largest side accepted: no OpenGL implementation takes more, and it keeps
// every size product far from overflow.
constexpr int64_t kMaxBmpSide = 32768;

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string SizeText(int64_t w, int64_t h) { return std::to_string(w) + " x " + std::to_string(h); }

}  // namespace

namespace {

// The power of two gluBuild2DMipmaps takes for a side: the value's top bit,
// one higher when the next bit is set too (3 -> 4, 5 -> 4, 6 -> 8).
uint64_t GluSide(uint64_t side) {
    uint64_t p = 1;
    while (side > 1) {
        if (side == 3) return p * 4;
        side >>= 1;
        p *= 2;
    }
    return p;
}

}  // namespace

std::size_t TextureHeldBytes(int64_t width, int64_t rows) {
    if (width <= 0 || rows <= 0) return 0;
    const uint64_t stride = (uint64_t(width) * 3 + 3) / 4 * 4;
    const uint64_t texels = GluSide(uint64_t(width)) * GluSide(uint64_t(rows));
    return std::size_t(stride * uint64_t(rows) + texels * 16 / 3);
}

Bmp24 LoadBMP24(const std::string& fileName,
                const std::function<void(int32_t width, int32_t rows)>& beforePixels) {
    const std::string path = MapPath(fileName);
    std::unique_ptr<std::FILE, FileCloser> file(OpenForReading(fileName));

    std::fseek(file.get(), 0, SEEK_END);
    const long fileSize = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);

    uint8_t header[kHeaderBytes];
    if (std::fread(header, 1, kHeaderBytes, file.get()) != kHeaderBytes) ThrowIoError(100);

    Bmp24 bmp;
    const uint16_t signature = U16(header + 0);
    const uint32_t offBits = U32(header + 10);
    const uint32_t infoSize = U32(header + 14);
    const int32_t width = I32(header + 18);
    const int32_t height = I32(header + 22);
    const uint16_t bitCount = U16(header + 28);
    const uint32_t compression = U32(header + 30);

    // Anything but an uncompressed 24-bit picture would be decoded as garbage;
    // it takes the same way as a file that is not a BMP at all.
    if (signature != kSignatureBM) {
        bmp.Problem = "it is not a BMP file (it does not begin with \"BM\")";
        return bmp;
    }
    if (infoSize < 40) {
        bmp.Problem = "it has an old " + std::to_string(infoSize) + "-byte header";
        return bmp;
    }
    if (bitCount != 24) {
        bmp.Problem = "it has " + std::to_string(bitCount) + " bits a pixel";
        return bmp;
    }
    if (compression != 0) {
        bmp.Problem = "it is compressed (method " + std::to_string(compression) + ")";
        return bmp;
    }

    // A negative height marks rows stored top-down.
    const bool topDown = height < 0;
    const int64_t rows = topDown ? -int64_t(height) : int64_t(height);
    if (width <= 0 || rows == 0 || width > kMaxBmpSide || rows > kMaxBmpSide)
        throw VxError(path + ": unsupported picture size " + SizeText(width, height));

    const std::size_t rowBytes = std::size_t(width) * 3;
    const std::size_t stride = (rowBytes + 3) / 4 * 4;
    const std::size_t need = stride * std::size_t(rows);
    if (need > kMaxArrayBytes)
        throw VxError(path + ": unsupported picture size " + SizeText(width, height));

    const uint64_t dataStart = offBits;
    if (dataStart < kFileHeaderBytes + uint64_t(infoSize))
        throw VxError(path + ": pixel data offset " + std::to_string(offBits) +
                      " lies inside the headers");
    if (fileSize < 0 || uint64_t(fileSize) < dataStart ||
        uint64_t(fileSize) - dataStart < uint64_t(need))
        throw VxError(path + ": pixel data is shorter than a " + SizeText(width, rows) +
                      " picture needs");

    if (beforePixels) beforePixels(width, int32_t(rows));

    // The rows are read straight into the output and turned there: no second
    // copy of the picture is ever held.
    bmp.Data.resize(need);
    if (std::fseek(file.get(), long(dataStart), SEEK_SET) != 0 ||
        std::fread(bmp.Data.data(), 1, need, file.get()) != need)
        throw VxError(path + ": pixel data is shorter than a " + SizeText(width, rows) +
                      " picture needs");
    file.reset();

    // Output row 0 is the picture's bottom row whichever way the file stores
    // them (a top-down file has its rows swapped end for end); each pixel
    // turns from blue-green-red into red-green-blue and the row padding is
    // zeroed (the 4-byte unpack alignment reads it).
    uint8_t* const data = bmp.Data.data();
    if (topDown)
        for (int64_t r = 0; r < rows / 2; ++r)
            std::swap_ranges(data + std::size_t(r) * stride, data + std::size_t(r + 1) * stride,
                             data + std::size_t(rows - 1 - r) * stride);
    for (int64_t r = 0; r < rows; ++r) {
        uint8_t* row = data + std::size_t(r) * stride;
        for (std::size_t k = 0; k < rowBytes; k += 3) std::swap(row[k], row[k + 2]);
        std::fill(row + rowBytes, row + stride, uint8_t(0));
    }
    bmp.Valid = true;
    bmp.Width = width;
    bmp.Height = int32_t(rows);
    return bmp;
}


std::vector<uint8_t> EncodeBMP24(uint32_t width, uint32_t height, const uint8_t* rgbTopRowFirst) {
    const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    const std::size_t pixelBytes = stride * height;
    std::vector<uint8_t> out(54 + pixelBytes, 0);
    auto put16 = [&](std::size_t at, uint32_t v) {
        out[at] = uint8_t(v & 0xFF);
        out[at + 1] = uint8_t((v >> 8) & 0xFF);
    };
    auto put32 = [&](std::size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, uint32_t(out.size()));  // file size
    put32(10, 54);                   // offset of the pixel data
    put32(14, 40);                   // BITMAPINFOHEADER
    put32(18, width);
    put32(22, height);  // positive: bottom row first
    put16(26, 1);       // planes
    put16(28, 24);      // bits per pixel; compression 0 (BI_RGB)
    put32(34, uint32_t(pixelBytes));
    put32(38, 2835);  // 72 dpi
    put32(42, 2835);
    for (std::size_t row = 0; row < height; ++row) {
        const uint8_t* src = rgbTopRowFirst + (height - 1 - row) * std::size_t(width) * 3;
        uint8_t* dst = out.data() + 54 + row * stride;
        for (std::size_t x = 0; x < width; ++x) {
            dst[x * 3] = src[x * 3 + 2];
            dst[x * 3 + 1] = src[x * 3 + 1];
            dst[x * 3 + 2] = src[x * 3];
        }
    }
    return out;
}

}  // namespace vx
