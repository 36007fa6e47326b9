/*
 * Turns a texture path written in a model into a real file under the model's folder, and turns
 * picture bytes into RGB pixels. Path resolving reports a problem as text, so a caller can carry
 * on without the texture, while decoding throws. Reading a file checks its size, loads it whole
 * and hands the bytes to the same decoder that takes pictures from memory.
 */
#include "tools/import/TextureFiles.h"

#include <stb_image.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vx::import {

namespace fs = std::filesystem;

namespace {

// True when path lies inside folder (both absolute and normal).
bool Inside(const fs::path& folder, const fs::path& path) {
    auto f = folder.begin();
    auto p = path.begin();
    // Compares whole path components, so /models/car2 does not count as inside /models/car, as a
    // plain text prefix would. The folder itself counts as inside.
    for (; f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // a trailing separator
        if (p == path.end() || *f != *p) return false;
    }
    return true;
}

}  // namespace

ResolvedTexture ResolveTexturePath(const std::string& modelFolder, const std::string& pathInFile) {
    std::string rel = pathInFile;
    for (char& c : rel)
        if (c == '\\') c = '/';
    const bool drive = rel.size() >= 2 && rel[1] == ':';
    // Joining an absolute path to the folder with / would throw the folder away, so such paths are
    // refused before the join.
    if (rel.empty() || rel[0] == '/' || drive) return {"", "leaves the model's folder"};
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(fs::absolute(modelFolder), ec);
    if (ec) return {"", "missing"};
    const fs::path lexical = (folder / rel).lexically_normal();
    // Checked twice: here on the text, before the disk is asked about a path with too many "..",
    // and again on the real path, since a link inside the folder can point out of it.
    if (!Inside(folder, lexical)) return {"", "leaves the model's folder"};
    if (!fs::exists(lexical, ec)) return {"", "missing"};
    const fs::path real = fs::canonical(lexical, ec);  // follows symbolic links
    if (ec) return {"", "missing"};
    if (!Inside(folder, real)) return {"", "leaves the model's folder"};
    if (!fs::is_regular_file(real, ec)) return {"", "missing"};
    return {real.string(), ""};
}

bool FileInsideFolder(const std::string& folder, const std::string& file) {
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(fs::absolute(folder), ec);
    if (ec) return false;
    const fs::path real = fs::canonical(fs::absolute(file), ec);
    return !ec && Inside(base, real);
}

ModelImage DecodeImage(const uint8_t* bytes, std::size_t size) {
    if (size == 0 || size > kMaxTextureFileBytes) throw std::runtime_error("not a picture (size)");
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes, int(size), &w, &h, &channels))
        throw std::runtime_error(std::string("not a picture stb_image reads (") +
                                 stbi_failure_reason() + ")");
    // The pixel limit is tighter than the two sides together: 16384 x 4096 just fits, 16384 x 8192
    // does not. The product is taken in 64 bits.
    if (w <= 0 || h <= 0 || uint32_t(w) > kMaxTextureSide || uint32_t(h) > kMaxTextureSide ||
        uint64_t(w) * uint64_t(h) > kMaxTexturePixels)
        throw std::runtime_error("picture of " + std::to_string(w) + " x " + std::to_string(h) +
                                 " pixels, more than the importer takes (" +
                                 std::to_string(kMaxTextureSide) + " a side, 64 Mpixels)");
    // The last argument asks for three channels whatever the file holds, which the copy of w * h *
    // 3 bytes below relies on. The pointer frees the pixels even if that copy throws.
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(bytes, int(size), &w, &h, &channels, 3), stbi_image_free);
    if (!pixels)
        throw std::runtime_error(std::string("picture does not decode (") + stbi_failure_reason() + ")");
    ModelImage image;
    image.Width = uint32_t(w);
    image.Height = uint32_t(h);
    image.Rgb.assign(pixels.get(), pixels.get() + std::size_t(w) * std::size_t(h) * 3);
    return image;
}

ModelImage DecodeImageFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot be read");
    in.seekg(0, std::ios::end);
    // tellg gives -1 on failure, which the size test below turns away along with an empty file.
    const std::streamoff size = in.tellg();
    if (size <= 0 || std::size_t(size) > kMaxTextureFileBytes)
        throw std::runtime_error("file of " + std::to_string(size) + " bytes, not a texture");
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) throw std::runtime_error("cannot be read");
    return DecodeImage(bytes.data(), bytes.size());
}

}  // namespace vx::import
