#include "tools/assetbuild/bmp.h"

#include <fstream>
#include <stdexcept>

namespace assets {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void WriteBmp24(const std::string& path, const Image& img) {
    const uint32_t rowBytes = (uint32_t(img.Width) * 3 + 3) & ~3u;
    const uint32_t dataBytes = rowBytes * uint32_t(img.Height);
    std::vector<uint8_t> out;
    out.reserve(54 + dataBytes);
    // BITMAPFILEHEADER
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + dataBytes);  // file size
    Put32(out, 0);               // reserved
    Put32(out, 54);              // offset of the pixel data
    // BITMAPINFOHEADER
    Put32(out, 40);
    Put32(out, uint32_t(img.Width));
    Put32(out, uint32_t(img.Height));  // positive: bottom-up
    Put16(out, 1);                     // planes
    Put16(out, 24);                    // bits per pixel
    Put32(out, 0);                     // BI_RGB, no compression
    Put32(out, dataBytes);
    Put32(out, 2835);  // 72 dpi
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = img.Height - 1; y >= 0; --y) {
        for (int x = 0; x < img.Width; ++x) {
            const uint8_t* p = img.At(x, y);
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
        }
        for (uint32_t pad = uint32_t(img.Width) * 3; pad < rowBytes; ++pad) out.push_back(0);
    }
    WriteAll(path, out);
}

void WritePpm(const std::string& path, const Image& img) {
    const std::string head =
        "P6\n" + std::to_string(img.Width) + " " + std::to_string(img.Height) + "\n255\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    out.insert(out.end(), img.Rgb.begin(), img.Rgb.end());
    WriteAll(path, out);
}

}  // namespace assets
