#pragma once
// Small files for the render tests: a temporary folder removed at the end of
// the test, and a writer of BMP files with any header values.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vx {

class TempDir {
public:
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "vxrender.XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        path_ = templ;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }
    std::string Write(const std::string& name, const std::string& text) const {
        std::ofstream(File(name), std::ios::binary) << text;
        return File(name);
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(File(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return File(name);
    }

private:
    std::filesystem::path path_;
};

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
};

inline void PutLE(std::vector<uint8_t>& b, std::size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// File header, info header (InfoSize bytes), palette (4 bytes an entry), then
// gap bytes 0xAB up to OffBits, then the pixel data exactly as given. The
// first 54 bytes always hold the fields, whatever InfoSize and OffBits say.
inline std::vector<uint8_t> MakeBmpFile(const BmpHeader& h, const std::vector<uint8_t>& pixelData,
                                        const std::vector<uint8_t>& palette = {}) {
    const std::size_t headers = 14 + h.InfoSize + palette.size();
    const std::size_t off = h.OffBits ? h.OffBits : headers;
    std::vector<uint8_t> b(std::max({headers, off, std::size_t(54)}), 0xAB);
    std::fill(b.begin(), b.begin() + std::ptrdiff_t(14 + h.InfoSize), 0);
    std::copy(palette.begin(), palette.end(), b.begin() + std::ptrdiff_t(14 + h.InfoSize));
    PutLE(b, 0, h.Signature, 2);
    PutLE(b, 2, uint32_t(off + pixelData.size()), 4);
    PutLE(b, 10, uint32_t(off), 4);
    PutLE(b, 14, h.InfoSize, 4);
    PutLE(b, 18, uint32_t(h.Width), 4);
    PutLE(b, 22, uint32_t(h.Height), 4);
    PutLE(b, 26, 1, 2);
    PutLE(b, 28, h.BitCount, 2);
    PutLE(b, 30, h.Compression, 4);
    PutLE(b, 34, uint32_t(pixelData.size()), 4);
    PutLE(b, 46, h.ColoursUsed, 4);
    b.resize(std::max(off, std::size_t(54)));  // short headers: fields stay readable
    b.insert(b.end(), pixelData.begin(), pixelData.end());
    return b;
}

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vx
