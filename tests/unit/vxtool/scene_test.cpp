// vxtool scene: the level loaded as at startup, without uploading anything;
// hidden triangles removed; with --lights every lightmap baked and, with
// --lightmaps, one sheet per mesh written.
#include <numeric>

#include "VxtoolRun.h"
#include "platform/Bitmap.h"
#include "tests/support/BmpFiles.h"

namespace vx {

namespace test {
namespace {

using SceneCommand = VxtoolTest;

// An uncompressed 24-bit BMP of 2 x 2 pixels (image size field 0), or the
// same bytes with a signature that is not "BM".
std::string Bmp24(bool valid) {
    BmpHeader h;
    h.Width = 2;
    h.Height = 2;
    h.Signature = valid ? 0x4D42 : 0x4D58;  // "BM" or "XM"
    h.ImageSize = 0;
    return AsString(MakeBmpFile(h, std::vector<uint8_t>(16, 0)));
}

// A floor box and a small box sunk into it: the small box's bottom face (its
// two triangles) lies inside the floor box and is removed.
std::string TwoBoxScene() {
    return "2\nstone.bmp\nbroken.bmp\n0\n" + BoxBlock({0, 0, -16}, {256, 256, 0}) + "1\n" +
           BoxBlock({100, 100, -8}, {120, 120, 8});
}

TEST_F(SceneCommand, CountsAndRemovesHiddenTriangles) {
    Write("level/stone.bmp", Bmp24(true));
    Write("level/broken.bmp", Bmp24(false));
    const ToolResult r = Run({"scene", Write("level/scene.gms", TwoBoxScene())});
    ASSERT_EQ(r.Status, 0) << r.Err;
    // The texture that is not a BMP gets the box text and the load goes on.
    EXPECT_NE(r.Err.find("Invalid Bitmap"), std::string::npos) << r.Err;
    const Json j = Json::parse(r.Out);
    EXPECT_EQ(j["MeshCount"], 2);
    EXPECT_EQ(j["TextureCount"], 2);
    EXPECT_EQ(j["TextureNames"], Json::array({"stone.bmp", "broken.bmp"}));
    EXPECT_EQ(j["MeshTextureIndexes"], Json::array({0, 1}));
    EXPECT_EQ(j["TrianglesLoaded"], 24);
    EXPECT_EQ(j["TrianglesKept"], 22);
    ASSERT_EQ(j["Meshes"].size(), 2u);
    const Json& floor = j["Meshes"][0];
    const Json& sunk = j["Meshes"][1];
    EXPECT_EQ(floor["TriangleCount"], 12);
    EXPECT_EQ(floor["TrianglesLoaded"], 12);
    EXPECT_EQ(sunk["TriangleCount"], 10);
    EXPECT_EQ(sunk["TrianglesLoaded"], 12);
    EXPECT_EQ(sunk["VertexCount"], 8);
    EXPECT_EQ(F(sunk["MinZ"]), -8.0f);
    EXPECT_EQ(F(sunk["MaxX"]), 120.0f);
    EXPECT_EQ(sunk["MaxXIndex"], 1);
    EXPECT_FALSE(j.contains("TexelCount"));  // nothing baked without --lights
}

TEST_F(SceneCommand, MissingTextureStopsTheLoad) {
    Write("level/stone.bmp", Bmp24(true));  // broken.bmp is missing
    const ToolResult r = Run({"scene", Write("level/scene.gms", TwoBoxScene())});
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(r.Out.empty());
    EXPECT_EQ(r.Err, Path("level/broken.bmp") + ": no such file; the texture named on line 3 of " +
                         Path("level/scene.gms") + "\nFile not found.\n");
}

// One mesh holding only the triangle of the worked lightmap example, with
// the light in front of it, and a mesh without triangles (a lone vertex far
// off: with no triangles it would enclose every triangle its box touches);
// the texel size comes from --config or is 8.
struct BakeCase {
    const char* Name;
    const char* Config;  // nullptr: no --config
    int Width, Height;
};

class SceneBake : public VxtoolTest, public ::testing::WithParamInterface<BakeCase> {};

TEST_P(SceneBake, CountsTexelsAndWritesOneSheetPerMesh) {
    const BakeCase& c = GetParam();
    const std::string scene = Write(
        "scene.gms", "0\n0\n{\n0 0 4\n3\n0 0 0\n64 0 0\n32 24 0\n0\n0\n1\n1 2 3 1 1 1 1 1 1\n}\n"
                     "0\n{\n0 0 4\n1\n500 500 500\n0\n0\n0\n}\n");
    std::vector<std::string> args{"scene", scene, "--lights", Write("ligths.txt", "1\n8 8 10 200 1\n"),
                                  "--lightmaps", Path("sheets")};
    if (c.Config) {
        args.push_back("--config");
        args.push_back(Write("VXcfg.txt", c.Config));
    }
    const ToolResult r = Run(args);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const Json j = Json::parse(r.Out);
    EXPECT_EQ(j["MeshCount"], 2);
    EXPECT_EQ(j["TexelCount"], c.Width * c.Height);
    EXPECT_GE(j["BakeSeconds"].get<double>(), 0.0);

    // The sheet: the one map with a 1-pixel black border, its row 0 at the
    // bottom. Texel (4, 4) of the 16 x 16 map is 250.
    const vx::Bitmap sheet = vx::LoadBitmapFile(Path("sheets/mesh0.bmp"));
    ASSERT_EQ(sheet.Width, c.Width + 2);
    ASSERT_EQ(sheet.Height, c.Height + 2);
    EXPECT_EQ(sheet.PixelAt(0, 0)[0], 0);
    for (int x = 1; x <= c.Width; ++x) {
        for (int y = 1; y <= c.Height; ++y) ASSERT_GE(sheet.PixelAt(x, y)[0], 60) << x << "," << y;
    }
    if (c.Width == 16) {
        EXPECT_EQ(sheet.PixelAt(1 + 4, 1 + (c.Height - 1 - 4))[0], 250);
    }
    // A mesh without triangles still gets its (empty) sheet.
    EXPECT_TRUE(fs::exists(Path("sheets/mesh1.bmp")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SceneBake,
    ::testing::Values(BakeCase{"DefaultTexelSize", nullptr, 16, 16},
                      BakeCase{"ConfigTexelSize4", "/SET_KSJL 4\n", 32, 16},
                      BakeCase{"ConfigWithoutTexelSize", "/SET_MAGL 9729\n", 16, 16}),
    [](const auto& c) { return std::string(c.param.Name); });

// An open floor quad with a box standing on it, and far off a box whose
// every triangle has vertices of its own, loaded in the removal mode of
// --config: only when every mesh encloses does the floor's half-space take
// the standing box's bottom. Closedness is that of the meshes as read,
// whatever the mode.
struct RemovalModeCase {
    const char* Name;
    const char* Config;  // nullptr: no --config
    int Mode;
    int BoxKept;
};

class SceneRemovalMode : public VxtoolTest, public ::testing::WithParamInterface<RemovalModeCase> {};

TEST_P(SceneRemovalMode, FromTheConfiguration) {
    const RemovalModeCase& c = GetParam();
    const std::string floor =
        BlockText({{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}}, {{0, 1, 2}, {0, 2, 3}});
    const Mesh seams = MakeUnsharedMesh(BoxCorners({500, 500, 0}, {520, 520, 20}), BoxTriangles());
    std::vector<Tri> seamFaces;
    for (const TriangleIndices& f : seams.Faces) seamFaces.push_back({f[0], f[1], f[2]});
    const std::string scene =
        Write("scene.gms", "0\n0\n" + floor + "0\n" + BoxBlock({0, 0, 0}, {20, 20, 20}) + "0\n" +
                               BlockText(seams.Vertices, seamFaces));
    std::vector<std::string> args{"scene", scene};
    if (c.Config) {
        args.push_back("--config");
        args.push_back(Write("VXcfg.txt", c.Config));
    }
    const ToolResult r = Run(args);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const Json j = Json::parse(r.Out);
    EXPECT_EQ(j["HiddenTriangleRemoval"], c.Mode);
    EXPECT_EQ(j["TrianglesLoaded"], 26);
    EXPECT_EQ(j["TrianglesKept"], 14 + c.BoxKept);
    ASSERT_EQ(j["Meshes"].size(), 3u);
    EXPECT_EQ(j["Meshes"][0]["TriangleCount"], 2);
    EXPECT_EQ(j["Meshes"][1]["TriangleCount"], c.BoxKept);
    EXPECT_EQ(j["Meshes"][2]["TriangleCount"], 12);
    EXPECT_EQ(j["Meshes"][0]["Closed"], false);
    EXPECT_EQ(j["Meshes"][1]["Closed"], true);
    EXPECT_EQ(j["Meshes"][2]["Closed"], true);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SceneRemovalMode,
    ::testing::Values(RemovalModeCase{"NoConfig", nullptr, 1, 10},
                      RemovalModeCase{"ConfigWithoutMode", "/SET_MAGL 9729\n", 1, 10},
                      RemovalModeCase{"AllMeshes", "/SET_HTRM 1\n", 1, 10},
                      RemovalModeCase{"ClosedMeshes", "/SET_HTRM 2\n", 2, 12},
                      RemovalModeCase{"Off", "/SET_HTRM 0\n", 0, 12},
                      RemovalModeCase{"OtherValueIsAllMeshes", "/SET_HTRM 3\n", 1, 10}),
    [](const auto& c) { return std::string(c.param.Name); });

TEST_F(SceneCommand, LightmapsNeedLights) {
    const ToolResult r = Run({"scene", Write("s.gms", "0\n"), "--lightmaps", Path("out")});
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find("usage: vxtool scene"), std::string::npos) << r.Err;
}

}  // namespace
}  // namespace test

}  // namespace vx
