// Hidden-triangle removal must only drop what nobody can see. For every
// triangle the removal drops from a generated level, a point just in front
// of it must lie inside another mesh: a dropped triangle with open air in
// front of it is a hole in the level. (Two solids whose faces lie on the
// same plane facing the same way both count as enclosing the other's face,
// so both faces go: the generator must not build such overlaps.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "scene/Level.h"
#include "tests/support/TempDir.h"
#include "tools/levelgen/StressLevel.h"
#include "world/World.h"

namespace vx {

namespace {

using Corners = std::tuple<float, float, float, float, float, float, float, float, float>;

Corners CornersOf(const Mesh& mesh, int32_t t) {
    const TriangleIndices& f = mesh.Faces[t];
    const Vec3f &a = mesh.Vertices[f[0]], &b = mesh.Vertices[f[1]], &c = mesh.Vertices[f[2]];
    return {a.X, a.Y, a.Z, b.X, b.Y, b.Z, c.X, c.Y, c.Z};
}

bool InsideAnotherMesh(const Level& level, std::size_t own, const Vec3f& p) {
    for (std::size_t k = 0; k < level.Meshes.size(); ++k) {
        const Mesh& m = level.Meshes[k];
        if (k == own || p.X < m.MinX || p.X > m.MaxX || p.Y < m.MinY || p.Y > m.MaxY ||
            p.Z < m.MinZ || p.Z > m.MaxZ)
            continue;
        if (m.ContainsPoint(p)) return true;
    }
    return false;
}

// The dropped triangles of the scene file that have nothing in front of
// them, described (at most a few).
std::vector<std::string> VisibleDropped(const std::string& sceneFile, std::size_t* dropped) {
    const auto ignore = [](const std::string&) {};
    Level all, kept;
    all.DecodeTextures = kept.DecodeTextures = false;
    LoadLevelFile(all, sceneFile, Implementation::Fast, false, ignore, {}, HiddenTriangleRemoval::Off);
    LoadLevelFile(kept, sceneFile, Implementation::Fast, false, ignore, {},
                  HiddenTriangleRemoval::AllMeshes);
    std::vector<std::string> visible;
    *dropped = 0;
    for (std::size_t m = 0; m < all.Meshes.size(); ++m) {
        std::map<Corners, int> left;
        for (int32_t t = 0; t < kept.Meshes[m].TriangleCount; ++t) ++left[CornersOf(kept.Meshes[m], t)];
        const Mesh& mesh = all.Meshes[m];
        for (int32_t t = 0; t < mesh.TriangleCount; ++t) {
            auto at = left.find(CornersOf(mesh, t));
            if (at != left.end() && at->second > 0) {
                --at->second;
                continue;
            }
            ++*dropped;
            const TriangleIndices& f = mesh.Faces[t];
            const Vec3f& n = mesh.FaceNormals[t];
            double c[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                const Vec3f& v = mesh.Vertices[f[k]];
                c[0] += v.X / 3.0, c[1] += v.Y / 3.0, c[2] += v.Z / 3.0;
            }
            const Vec3f front{float(c[0] + n.X * 0.01), float(c[1] + n.Y * 0.01),
                              float(c[2] + n.Z * 0.01)};
            if (!InsideAnotherMesh(all, m, front) && visible.size() < 5) {
                std::ostringstream s;
                s << "mesh " << m << " triangle " << t << " around (" << c[0] << " " << c[1] << " "
                  << c[2] << ") facing (" << n.X << " " << n.Y << " " << n.Z << ")";
                visible.push_back(s.str());
            }
        }
    }
    return visible;
}

// Levels of two and three rooms a side (doorways with lintels, rooms meeting
// at corners, furniture pieces overlapping) with different furniture; the
// million-triangle level's start view showed a hole through a wall where a
// lintel overlapped the wall beside its doorway.
TEST(RemovalVisibility, StressLevelsLoseNoVisibleTriangle) {
    const std::pair<long long, uint64_t> cases[] = {{100000, 1}, {100000, 2}, {230000, 3}};
    for (const auto& [triangles, seed] : cases) {
        SCOPED_TRACE(::testing::Message() << triangles << " triangles, seed " << seed);
        const levelgen::stress::Level level = levelgen::stress::BuildLevel(triangles, seed);
        ASSERT_GE(level.Rooms, 2);
        test::TempDir dir;
        std::ostringstream scene;
        levelgen::stress::WriteScene(scene, level, "sandstone.bmp");
        dir.Write("scene.gms", scene.str());
        std::size_t dropped = 0;
        const std::vector<std::string> visible = VisibleDropped(dir.Path() + "/scene.gms", &dropped);
        EXPECT_GT(dropped, 1000u);  // the removal had work
        for (const std::string& v : visible) ADD_FAILURE() << "dropped with open air in front: " << v;
    }
}

// The bundled level: a dais sunk through its floor slab, an altar flush
// with the dais' front and steps reaching back under each other once left
// holes in the dais, under the floor and in the back of the stairs.
TEST(RemovalVisibility, BundledLevelLosesNoVisibleTriangle) {
    const char* source = std::getenv("VX_SOURCE_DIR");
    const std::string data = std::string(source && *source ? source : VX_SOURCE_DIR) + "/data";
    std::size_t dropped = 0;
    const std::vector<std::string> visible = VisibleDropped(data + "/gms files/VXktm1.gms", &dropped);
    EXPECT_GT(dropped, 1000u);
    for (const std::string& v : visible) ADD_FAILURE() << "dropped with open air in front: " << v;
}

}  // namespace

}  // namespace vx
