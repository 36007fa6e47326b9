#pragma once
// Small helpers shared by the scene tests: mesh blocks as text, meshes read
// through the real block reader, and a temporary directory for scene files.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/TextReader.h"
#include "scene/Mesh.h"

namespace vx {

namespace scenetest {

using Tri = std::array<int, 3>;  // zero-based vertex indices

// A mesh block with no texture coordinates or colours; faces are zero-based
// here and written one-based, with texture and colour indices of 1.
inline std::string BlockText(const std::vector<Vec3f>& vertices, const std::vector<Tri>& faces,
                             const std::string& opening = "{") {
    std::ostringstream s;
    s.precision(9);
    s << opening << "\n0 0 4\n" << vertices.size() << "\n";
    for (const auto& v : vertices) s << v.X << " " << v.Y << " " << v.Z << "\n";
    s << "0\n0\n" << faces.size() << "\n";
    for (const auto& f : faces)
        s << f[0] + 1 << " " << f[1] + 1 << " " << f[2] + 1 << " 1 1 1 1 1 1\n";
    s << "}\n";
    return s.str();
}

inline Mesh ReadMesh(const std::string& text, const std::string& name = "mesh.gms") {
    vx::TextReader reader = vx::TextReader::FromString(text, name);
    Mesh mesh;
    mesh.ReadFromText(reader);
    return mesh;
}

inline Mesh MakeMesh(const std::vector<Vec3f>& vertices, const std::vector<Tri>& faces) {
    return ReadMesh(BlockText(vertices, faces));
}

// Closed box from Lo to Hi with outward face normals (corners counter-
// clockwise seen from outside), 8 vertices and 12 triangles.
inline Mesh MakeCube(Vec3f Lo, Vec3f Hi) {
    std::vector<Vec3f> v;
    for (int i = 0; i < 8; ++i)
        v.push_back({(i & 1) ? Hi.X : Lo.X, (i & 2) ? Hi.Y : Lo.Y, (i & 4) ? Hi.Z : Lo.Z});
    // Vertex i has X high when bit 0 is set, Y when bit 1, Z when bit 2.
    const std::vector<Tri> faces = {
        {0, 2, 3}, {0, 3, 1},  // bottom (-Z)
        {4, 5, 7}, {4, 7, 6},  // top (+Z)
        {0, 1, 5}, {0, 5, 4},  // front (-Y)
        {2, 6, 7}, {2, 7, 3},  // back (+Y)
        {0, 4, 6}, {0, 6, 2},  // left (-X)
        {1, 3, 7}, {1, 7, 5},  // right (+X)
    };
    return MakeMesh(v, faces);
}

// Texture files for scene loads. A file of 54 bytes that does not start
// with "BM" is read whole and found to be no BMP (an invalid texture); a
// 24-bit BMP of width x 1 pixels whose blue, green and red bytes are all
// shade is a valid one.
inline std::string NotABitmap() { return std::string(54, 'x'); }

inline std::string Bmp24Row(int32_t width, uint8_t shade) {
    const uint32_t stride = (uint32_t(width) * 3 + 3) / 4 * 4;
    std::string b(54, '\0');
    auto put = [&b](std::size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b[at + i] = char(v >> (8 * i));
    };
    put(0, 0x4D42, 2);  // "BM"
    put(2, 54 + stride, 4);
    put(10, 54, 4);     // pixel data right after the headers
    put(14, 40, 4);     // info header size
    put(18, uint32_t(width), 4);
    put(22, 1, 4);      // height
    put(26, 1, 2);      // planes
    put(28, 24, 2);     // bits per pixel
    put(34, stride, 4);
    std::string row(stride, '\0');
    std::fill(row.begin(), row.begin() + width * 3, char(shade));
    return b + row;
}

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/vxscene.XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Writes a file below the directory (bytes as given) and returns its path.
    std::string Write(const std::string& relative, const std::string& text) const {
        const std::string full = path_ + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary) << text;
        return full;
    }

private:
    std::string path_;
};

}  // namespace scenetest

}  // namespace vx
