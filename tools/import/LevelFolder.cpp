#include "tools/import/LevelFolder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace vx::import {

namespace fs = std::filesystem;

StagingFolder::StagingFolder(const std::string& destination) : destination_(destination) {
    std::error_code ec;
    const fs::path dest(destination);
    if (fs::exists(fs::symlink_status(dest, ec))) {
        if (!fs::is_directory(fs::symlink_status(dest, ec)) || !fs::is_empty(dest, ec))
            throw std::runtime_error(destination + " exists and is not an empty folder");
    }
    fs::path parent = dest.parent_path();
    if (parent.empty()) parent = ".";
    fs::create_directories(parent, ec);  // a failure shows at mkdtemp
    std::string pattern = (parent / ("." + dest.filename().string() + ".partial-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
        throw std::runtime_error("cannot create a folder in " + parent.string() + ": " + std::strerror(errno));
    path_ = name.data();
}

StagingFolder::~StagingFolder() {
    if (committed_) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void StagingFolder::Commit() {
    std::error_code ec;
    const fs::path dest(destination_);
    if (fs::is_directory(fs::symlink_status(dest, ec)) && fs::is_empty(dest, ec)) fs::remove(dest, ec);
    fs::rename(path_, dest, ec);
    if (ec) throw std::runtime_error("cannot move the level into " + destination_ + ": " + ec.message());
    committed_ = true;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Bmp24Bytes(const ModelImage& image) {
    const std::size_t stride = (std::size_t(image.Width) * 3 + 3) & ~std::size_t(3);
    const std::size_t pixels = stride * image.Height;
    std::string out(54 + pixels, '\0');
    auto Put16 = [&](std::size_t at, uint32_t v) {
        out[at] = char(v & 0xFF);
        out[at + 1] = char((v >> 8) & 0xFF);
    };
    auto Put32 = [&](std::size_t at, uint32_t v) {
        Put16(at, v & 0xFFFF);
        Put16(at + 2, v >> 16);
    };
    out[0] = 'B';
    out[1] = 'M';
    Put32(2, uint32_t(out.size()));
    Put32(10, 54);
    Put32(14, 40);
    Put32(18, image.Width);
    Put32(22, image.Height);  // positive: bottom row first
    Put16(26, 1);
    Put16(28, 24);
    Put32(34, uint32_t(pixels));
    Put32(38, 2835);
    Put32(42, 2835);
    for (std::size_t row = 0; row < image.Height; ++row) {
        const uint8_t* src = image.Rgb.data() + (image.Height - 1 - row) * std::size_t(image.Width) * 3;
        char* dst = out.data() + 54 + row * stride;
        for (std::size_t x = 0; x < image.Width; ++x) {
            dst[x * 3] = char(src[x * 3 + 2]);
            dst[x * 3 + 1] = char(src[x * 3 + 1]);
            dst[x * 3 + 2] = char(src[x * 3]);
        }
    }
    return out;
}

}  // namespace vx::import
