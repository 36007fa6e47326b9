/*
 * Builds tiny assets in memory, so a test can feed a loader without fixture files. GltfText packs
 * positions and indices into one byte buffer, turns it into text through Base64 unless the caller
 * gives a URI, and splices sizes and bounds into a fixed JSON skeleton. SolidPng works apart from
 * those two, and nothing is kept between calls.
 */
#pragma once
// Small model files for the import tests: OBJ text, glTF with its buffer in a
// data URI, PNG pictures of one colour.
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vx::test {

// A w x h PNG of one colour.
inline std::vector<uint8_t> SolidPng(std::array<uint8_t, 3> rgb, int w = 4, int h = 4) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), rgb.begin(), rgb.end());
    std::vector<uint8_t> png;
    // The encoder hands its output to the callback, which appends to the vector passed as context,
    // so output arriving in several pieces would still join up.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<uint8_t>*>(context);
            out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &png, w, h, 3, pixels.data(), w * 3);
    return png;
}

// Three bytes become four characters, and a short last group is padded with '='. The single byte
// "A" (0x41) gives v = 0x410000 and so "QQ==".
inline std::string Base64(const std::string& bytes) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The uint8_t cast keeps a byte of 0x80 or more from sign-extending over the other bits of
        // v.
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= uint8_t(bytes[i + 2]);
        out += k[(v >> 18) & 63];
        out += k[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? k[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? k[v & 63] : '=';
    }
    return out;
}

// A glTF 2.0 file with one mesh of the given positions and 16-bit indices,
// the buffer inline (or at bufferUri when it is not empty).
inline std::string GltfText(const std::vector<float>& positions, const std::vector<uint16_t>& indices,
                            const std::string& bufferUri = "") {
    std::string buffer(reinterpret_cast<const char*>(positions.data()), positions.size() * 4);
    // Taken before the indices are appended, as it serves as both the length of the position view
    // and the offset of the index view.
    const std::size_t indexOffset = buffer.size();
    // One triangle gives 36 + 6 = 42 bytes, padded to 44; the buffer's byteLength counts the
    // padding, the index view's does not.
    buffer.append(reinterpret_cast<const char*>(indices.data()), indices.size() * 2);
    while (buffer.size() % 4) buffer += '\0';
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (std::size_t i = 0; i < positions.size(); ++i) {
        lo[i % 3] = std::min(lo[i % 3], positions[i]);
        hi[i % 3] = std::max(hi[i % 3], positions[i]);
    }
    // JSON has no token for infinity or NaN, so a non-finite bound is written as 0 while the
    // buffer keeps the raw value.
    auto F = [](float v) { return std::to_string(std::isfinite(v) ? v : 0.0f); };
    // With a bufferUri the packed bytes are dropped and only their length is recorded, so the
    // caller must supply matching data there.
    const std::string uri = bufferUri.empty() ? "data:application/octet-stream;base64," + Base64(buffer) : bufferUri;
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
           R"("buffers":[{"byteLength":)" + std::to_string(buffer.size()) + R"(,"uri":")" + uri + R"("}],)"
           R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" + std::to_string(indexOffset) +
           R"(},{"buffer":0,"byteOffset":)" + std::to_string(indexOffset) + R"(,"byteLength":)" +
           std::to_string(indices.size() * 2) + R"(}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":)" + std::to_string(positions.size() / 3) +
           R"(,"type":"VEC3","min":[)" + F(lo[0]) + "," + F(lo[1]) + "," + F(lo[2]) + R"(],"max":[)" + F(hi[0]) + "," +
           F(hi[1]) + "," + F(hi[2]) + R"(]},{"bufferView":1,"componentType":5123,"count":)" +
           std::to_string(indices.size()) + R"(,"type":"SCALAR"}]})";
}

}  // namespace vx::test
