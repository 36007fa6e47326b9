// The program's two implementations of the startup work (fast, and the
// straightforward one kept for measuring it) must give the same world: the
// same kept triangles (in every removal mode), the same lightmaps texel for
// texel, and the same motion frame after frame when the body walks, jumps and
// runs into walls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "world/World.h"
#include "lighting/Lightmap.h"
#include "tests/support/MeshBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/support/CurrentDir.h"

namespace vx {

namespace {

std::string DataDir() {
    const char* env = std::getenv("VX_SOURCE_DIR");
    return std::string(env && *env ? env : VX_SOURCE_DIR) + "/data";
}

struct WorldRun {
    std::vector<int32_t> Kept;                // triangles per mesh after removal
    std::vector<std::vector<uint8_t>> Maps;   // every lightmap: size, coordinates, texels
    std::vector<Vec3f> Positions;         // body centre after each frame
};

void Append(std::vector<uint8_t>& out, const void* p, std::size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

// Lighting: the configuration's when Lighting is null.
WorldRun StartAndWalk(vx::Implementation paths, const LightingSettings* lighting = nullptr) {
    vx::World w;
    w.Paths = paths;
    WorldRun run;
    vx::LoadConfig(w);
    if (lighting) w.Video.Lighting = *lighting;
    vx::LoadLevel(w, nullptr, nullptr);
    vx::BakeLightmaps(
        w,
        [&run](std::size_t, std::size_t, const vx::LightmapImage& image) {
            std::vector<uint8_t> m;
            Append(m, &image.Width, sizeof image.Width);
            Append(m, &image.Height, sizeof image.Height);
            Append(m, image.Coords, sizeof image.Coords);
            Append(m, image.Texels.data(), image.Texels.size());
            run.Maps.push_back(std::move(m));
        },
        nullptr);
    for (unsigned i = 0; i < w.Scene.MeshCount; ++i) run.Kept.push_back(w.Scene.Meshes[i].TriangleCount);
    vx::LoadBody(w);
    // Walk forward turning slowly, strafe, and jump now and then: the body
    // crosses rooms, meets walls and the ramp.
    const uint8_t forward = w.Bindings[kKeyStepForward];
    const uint8_t left = w.Bindings[kKeyStepLeft];
    const uint8_t jump = w.Bindings[kKeyJump];
    for (int frame = 0; frame < 600; ++frame) {
        w.KeyState[forward] = frame >= 30;
        w.KeyState[left] = frame % 200 > 150;
        w.KeyState[jump] = frame % 90 == 60;
        w.Heading = float(double(w.Heading) + 0.6);
        w.Step();
        run.Positions.push_back(w.Player.Position);
    }
    return run;
}

// The bundled level lit with shadows and occlusion, one sample a texel and
// point lights (the straightforward bake of its own settings takes long).
TEST(Implementations, FastAndStraightforwardStartupGiveTheSameWorld) {
    test::CurrentDir in(DataDir());
    ASSERT_TRUE(in.ok()) << DataDir();
    const LightingSettings lit{true, 1, 0, true};
    const WorldRun fast = StartAndWalk(vx::Implementation::Fast, &lit);
    const WorldRun plain = StartAndWalk(vx::Implementation::Straightforward, &lit);

    EXPECT_EQ(fast.Kept, plain.Kept);
    ASSERT_EQ(fast.Maps.size(), plain.Maps.size());
    for (std::size_t i = 0; i < fast.Maps.size(); ++i)
        ASSERT_TRUE(fast.Maps[i] == plain.Maps[i]) << "lightmap " << i;
    ASSERT_EQ(fast.Positions.size(), plain.Positions.size());
    for (std::size_t f = 0; f < fast.Positions.size(); ++f)
        ASSERT_EQ(0, std::memcmp(&fast.Positions[f], &plain.Positions[f], sizeof(Vec3f)))
            << "frame " << f;
    // The walk went somewhere (it is not a body resting on both sides).
    const Vec3f& a = fast.Positions.front();
    const Vec3f& b = fast.Positions.back();
    EXPECT_GT(std::abs(double(a.X) - b.X) + std::abs(double(a.Y) - b.Y), 100.0);
}

// The lighting settings written out at the values that mean "off" (and with
// none of them) bake every lightmap of the bundled level exactly as the
// plain straightforward bake does.
TEST(Implementations, LightingSettingsOffBakeThePlainLightmaps) {
    test::TempDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(DataDir()))
        std::filesystem::copy(entry.path(), dir.Path() + "/" + entry.path().filename().string(),
                              std::filesystem::copy_options::recursive);
    std::string config;
    {
        std::ifstream in(DataDir() + "/VXcfg.txt");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("/ENB_SHDW", 0) != 0 && line.rfind("/SET_SMPL", 0) != 0 &&
                line.rfind("/SET_LRAD", 0) != 0 && line.rfind("/ENB_AOCC", 0) != 0)
                config += line + "\n";
    }
    const LightingSettings plain{};
    test::CurrentDir in(dir.Path());
    ASSERT_TRUE(in.ok());
    for (const char* lines : {"", "/ENB_SHDW 0\n/SET_SMPL 1\n/SET_LRAD 0\n/ENB_AOCC 0\n"}) {
        SCOPED_TRACE(lines);
        dir.Write("VXcfg.txt", config + lines);
        vx::World w;
        vx::LoadConfig(w);
        EXPECT_TRUE(w.Video.Lighting.IsPlain());
        const WorldRun fast = StartAndWalk(vx::Implementation::Fast);
        const WorldRun reference = StartAndWalk(vx::Implementation::Straightforward, &plain);
        ASSERT_EQ(fast.Maps.size(), reference.Maps.size());
        for (std::size_t i = 0; i < fast.Maps.size(); ++i)
            ASSERT_TRUE(fast.Maps[i] == reference.Maps[i]) << "lightmap " << i;
    }
}

// LoadLevel removes hidden triangles in the mode LoadConfig read, in both
// implementations: of an open floor quad with a box standing on it, the box
// loses its bottom (in the floor's half-space) only when every mesh encloses.
TEST(Implementations, LoadLevelRemovesInTheConfiguredMode) {
    const std::string scene =
        "0\n0\n" +
        test::BlockText({{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}}, {{0, 1, 2}, {0, 2, 3}}) +
        "0\n" + test::BlockText(test::BoxCorners({0, 0, 0}, {20, 20, 20}), test::BoxTriangles());
    const struct {
        const char* config;
        int32_t kept;
    } cases[] = {{"", 12}, {"/SET_HTRM 1\n", 12}, {"/SET_HTRM 2\n", 14}, {"/SET_HTRM 0\n", 14}};
    for (const auto& c : cases)
    for (vx::Implementation paths : {vx::Implementation::Fast, vx::Implementation::Straightforward}) {
        SCOPED_TRACE(::testing::Message() << "config \"" << c.config << "\" straightforward "
                                          << (paths == vx::Implementation::Straightforward));
        test::TempDir dir;
        dir.Write("VXcfg.txt", c.config);
        dir.Write("gms files/VXktm1.gms", scene);
        dir.Write("ligths.txt", "0\n");
        test::CurrentDir in(dir.Path());
        ASSERT_TRUE(in.ok());
        vx::World w;
        w.Paths = paths;
        vx::LoadConfig(w);
        vx::LoadLevel(w, nullptr, nullptr);
        EXPECT_EQ(w.TrianglesLoaded, 14);
        EXPECT_EQ(w.TrianglesKept, c.kept);
    }
}

}  // namespace

}  // namespace vx
