#pragma once
// Small helpers shared by the scene tests: mesh blocks as text, meshes read
// through the real block reader, and a temporary directory for scene files.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/TextReader.h"
#include "scene/Mesh.h"

namespace scenetest {

using Tri = std::array<int, 3>;  // zero-based vertex indices

// A mesh block with no texture coordinates or colours; faces are zero-based
// here and written one-based, with texture and colour indices of 1.
inline std::string BlockText(const std::vector<TVector3f>& vertices, const std::vector<Tri>& faces,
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

inline TGLMesh1 ReadMesh(const std::string& text, const std::string& name = "mesh.gms") {
    vx::TextReader reader = vx::TextReader::FromString(text, name);
    TGLMesh1 mesh;
    mesh.ReadFromText(reader);
    return mesh;
}

inline TGLMesh1 MakeMesh(const std::vector<TVector3f>& vertices, const std::vector<Tri>& faces) {
    return ReadMesh(BlockText(vertices, faces));
}

// Closed box from Lo to Hi with outward face normals (corners counter-
// clockwise seen from outside), 8 vertices and 12 triangles.
inline TGLMesh1 MakeCube(TVector3f Lo, TVector3f Hi) {
    std::vector<TVector3f> v;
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
