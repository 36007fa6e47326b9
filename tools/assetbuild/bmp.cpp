/*
 * Writes images to disk as 24-bit BMP or binary PPM. Both writers assemble the complete file in
 * memory and pass it to one shared function, which replaces an existing file and throws on
 * failure.
 */
#include "tools/assetbuild/bmp.h"

#include <fstream>
#include <stdexcept>

#include "image/Bmp24.h"

namespace assets {
namespace {

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open leaves the stream in a failed state, so this test catches it as well.
    if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void WriteBmp24(const std::string& path, const Image& img) {
    WriteAll(path, vx::EncodeBMP24(uint32_t(img.Width), uint32_t(img.Height), img.Rgb.data()));
}

void WritePpm(const std::string& path, const Image& img) {
    const std::string head =
        "P6\n" + std::to_string(img.Width) + " " + std::to_string(img.Height) + "\n255\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    out.insert(out.end(), img.Rgb.begin(), img.Rgb.end());
    WriteAll(path, out);
}

}  // namespace assets
