// vxtool import's library: models in, level folders out. Every case runs the
// real import (the reader in its child process) on small model files and
// looks at what the program would load from the folder, or at the error and
// the absence of any folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "config/VideoSettings.h"
#include "image/Bmp24.h"
#include "lighting/LightmapLimits.h"
#include "lighting/Lights.h"
#include "player/FrameStep.h"
#include "scene/Level.h"
#include "support/TempDir.h"
#include "tools/import/Import.h"
#include "tools/import/ModelWire.h"
#include "tools/import/TextureFiles.h"
#include "unit/import/ModelFiles.h"
#include "world/World.h"

namespace vx::import {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

#if defined(__SANITIZE_ADDRESS__)
// Runs whole imports on small models written to a temporary folder, then loads the level folder
// that comes out and compares its meshes, textures, lights and settings with values worked out by
// hand. Most tests follow one path: write a model, adjust the fixture's options, call Run or
// ErrorOf, then read the folder back with Load. A ModelReader handed to Run replaces the real
// reader, which is how crashes and hangs are staged. Texture path resolution and the model
// encoding are also tested directly. An output folder must be new or empty, so a test that imports
// twice removes it or picks another.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// An 8 m square floor at height 0 (Y up), faces up.
const char* kFloorObj =
    "v -4 0 -4\nv 4 0 -4\nv 4 0 4\nv -4 0 4\n"
    "vt 0 0\nvt 8 0\nvt 8 8\nvt 0 8\n";
// The order 1, 4, 3, 2 makes the normal point along +Y. The face is kept apart from the vertices
// so that a test can put material lines between them. Its numbers assume that kFloorObj supplies
// the first four vertices, so vertices a test adds start at 5.
const char* kFloorFace = "f 1/1 4/4 3/3 2/2\n";

Level LoadOutput(const std::string& folder, bool collisionIndexes = false) {
    VideoSettings video;
    // The configuration is read first because its hidden triangle removal mode is an argument of
    // the level load below.
    LoadVideoSettings(folder + "/VXcfg.txt", video);
    Level level;
    // The callback turns a texture reported as invalid into a test failure, so each test that
    // loads its output also checks the textures the import wrote.
    LoadLevelFile(level, folder + "/gms files/VXktm1.gms", Implementation::Fast, collisionIndexes,
                  [](const std::string& p) { ADD_FAILURE() << "invalid texture " << p; }, {},
                  HiddenTriangleRemovalOf(video.HiddenTriangleRemoval));
    return level;
}

class Import : public ::testing::Test {
protected:
    TempDir dir;

    // The out folder is named but not created, since creating it is the import's job. Sixty
    // seconds leaves slow builds enough time; tests about the time limit lower it.
    ImportOptions Options(const std::string& model) const {
        ImportOptions o;
        o.ModelPath = dir.Path(model);
        o.OutDir = dir.Path("out");
        o.DataDir = std::string(VX_SOURCE_DIR) + "/data";
        o.Limits.Seconds = 60;
        return o;
    }
    // With the default empty reader the import uses its own; a test passes one to control what the
    // reading step does.
    ImportSummary Run(const ImportOptions& o, const ModelReader& reader = {}) {
        return ImportModel(o, {}, reader);
    }
    // The folder as the program loads it (textures decoded, the removal
    // mode of its configuration).
    Level Load() const { return LoadOutput(dir.Path("out")); }
    // No level folder and no partial one beside it.
    void ExpectNothingWritten() const {
        // The search is for "out" anywhere in a name, which also finds a partial folder with
        // something added to that name. Files a test puts directly in the temporary folder must
        // therefore not have "out" in their names.
        for (const auto& e : fs::directory_iterator(dir.Path()))
            EXPECT_EQ(e.path().filename().string().find("out"), std::string::npos) << e.path();
    }
    std::string ErrorOf(const ImportOptions& o, const ModelReader& reader = {}) {
        try {
            // ImportError is the one type caught, so an exception of another type escapes and
            // fails the test: refusals have to reach the caller as ImportError.
            Run(o, reader);
        } catch (const ImportError& e) {
            return e.what();
        }
        // This text contains none of the expected messages, so an import that wrongly succeeds
        // fails the caller's search.
        return "(no error)";
    }
};

bool AllPixels(const Bmp24& image, std::array<uint8_t, 3> rgb) {
    // An image without pixels must not pass just because the loop finds nothing to compare.
    if (!image.Valid || image.Data.empty()) return false;
    // Pixels are three bytes in the order of rgb, without row padding. Data must hold Width *
    // Height * 3 bytes, since its size is not checked against that here.
    for (std::size_t i = 0; i + 2 < std::size_t(image.Width) * image.Height * 3; i += 3)
        if (!((image.Data[i] == rgb[0] && image.Data[i + 1] == rgb[1] && image.Data[i + 2] == rgb[2])))
            return false;
    return true;
}

// --- Geometry: axes, scale, triangulation, splitting, bad triangles -----------

TEST_F(Import, TurnsYUpToZUpAndScalesMetresToTheBodysEyeHeight) {
    // Vertex 6 has the largest height, Y = 3, so the MaxZ of 46.875 expected below shows both the
    // turn and the scale.
    dir.Write("m.obj", std::string(kFloorObj) + kFloorFace + "v 1 2 3\nv 1 3 3\nv 2 2 3\nf 5 7 6\n");
    const ImportSummary s = Run(Options("m.obj"));
    EXPECT_DOUBLE_EQ(s.Scale, 15.625);
    const Level level = Load();
    // (1, 2, 3) in Y-up metres is (1, -3, 2) turned, times 15.625.
    EXPECT_FLOAT_EQ(level.Meshes[0].MaxZ, 3 * 15.625f);
    // The floor's edge at Z = 4 turns to Y = -4, and -4 * 15.625 = -62.5.
    EXPECT_FLOAT_EQ(level.Meshes[0].MinY, -62.5f);
    EXPECT_FLOAT_EQ(level.Meshes[0].MaxY, 62.5f);
    float minY = 1e9f;
    for (const Mesh& m : level.Meshes) minY = std::min(minY, m.MinY);
    EXPECT_FLOAT_EQ(minY, -62.5f);
}

TEST_F(Import, ScaleAndUpAxisOptionsWin) {
    dir.Write("m.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 2\nf 1 2 3\nf 1 2 4\n");
    ImportOptions o = Options("m.obj");
    o.Scale = 10;
    // The up axis is given as an axis index and a sign, here +Z. The corner at Z = 2 then ends at
    // height 2 * 10 = 20. Had the file been read as Y up, the greatest height would be 1 * 10 =
    // 10.
    o.Up = UpAxis{2, 1};
    const ImportSummary s = Run(o);
    EXPECT_DOUBLE_EQ(s.Scale, 10);
    EXPECT_DOUBLE_EQ(s.Max.Z, 20);
    EXPECT_DOUBLE_EQ(s.Max.Y, 10);
}

// The two files describe the same triangle. In FBX the last index of a polygon is stored as its
// bitwise complement, so -3 closes the polygon at vertex 2. Its UpAxis 2 is Z, and a
// UnitScaleFactor of 1 means centimetres, matching the unit and up_axis elements of the COLLADA
// text.
TEST_F(Import, UnitsAndUpAxesTheFileStates) {
    // A triangle 100 units a side in the file's XY plane, Z up, in centimetres:
    // 1 m, so 15.625 world units, lying flat.
    const std::string fbx =
        "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n"
        "\t\tP: \"UpAxis\", \"int\", \"Integer\", \"\",2\n"
        "\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",1\n\t}\n}\n"
        "Objects:  {\n\tGeometry: 1, \"Geometry::t\", \"Mesh\" {\n\t\tVertices: *9 {\n"
        "\t\t\ta: 0,0,0,100,0,0,0,100,0\n\t\t}\n\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t}\n"
        "\tModel: 2, \"Model::t\", \"Mesh\" {\n\t}\n}\nConnections:  {\n\tC: \"OO\",1,2\n\tC: \"OO\",2,0\n}\n";
    const std::string dae =
        "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">"
        "<asset><unit name=\"centimeter\" meter=\"0.01\"/><up_axis>Z_UP</up_axis></asset>"
        "<library_geometries><geometry id=\"g\"><mesh><source id=\"p\"><float_array id=\"pa\" count=\"9\">"
        "0 0 0 100 0 0 0 100 0</float_array><technique_common><accessor source=\"#pa\" count=\"3\" stride=\"3\">"
        "<param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/>"
        "</accessor></technique_common></source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/>"
        "</vertices><triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p>"
        "</triangles></mesh></geometry></library_geometries><library_visual_scenes><visual_scene id=\"s\">"
        "<node id=\"n\"><instance_geometry url=\"#g\"/></node></visual_scene></library_visual_scenes>"
        "<scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>\n";
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"m.fbx", fbx}, {"m.dae", dae}}) {
        SCOPED_TRACE(name);
        // Each format gets its own folder, because the second import would be refused if it found
        // the first one's output.
        TempDir inner;
        ImportOptions o = Options("unused");
        o.ModelPath = inner.Write(name, text);
        o.OutDir = inner.Path("out");
        const ImportSummary s = Run(o);
        EXPECT_NEAR(s.Max.X - s.Min.X, 15.625, 1e-4);
        EXPECT_NEAR(s.Max.Y - s.Min.Y, 15.625, 1e-4);
        // A height of zero shows that the stated Z axis was honoured: taken as Y up, the triangle
        // would stand upright and measure 15.625 here and nothing along Y.
        EXPECT_NEAR(s.Max.Z - s.Min.Z, 0, 1e-4);
    }
}

TEST_F(Import, QuadsAndPolygonsBecomeTriangles) {
    // A quad and a hexagon: 2 + 4 triangles.
    dir.Write("m.obj", std::string(kFloorObj) + kFloorFace +
                           "v 0 1 0\nv 1 1 0\nv 1.5 1 0.5\nv 1 1 1\nv 0 1 1\nv -0.5 1 0.5\n"
                           "f 5 6 7 8 9 10\n");
    const ImportSummary s = Run(Options("m.obj"));
    EXPECT_EQ(s.Triangles, 6u);
}

TEST_F(Import, SplitsMeshesPastTheBlockLimit) {
    // A strip of 35,000 quads in one object: 70,000 triangles.
    std::ostringstream obj;
    // Two triangles a quad make 70,000, which exceeds the 65,536 of one block: the first block is
    // filled and the remaining 4,464 go into a second.
    const int quads = 35000;
    // Column i adds the vertices 2i+1 and 2i+2, counted from 1 as OBJ does. Quad i joins columns i
    // and i+1, so the first face is 1 3 4 2.
    for (int i = 0; i <= quads; ++i) obj << "v " << i * 0.01 << " 0 0\nv " << i * 0.01 << " 0 1\n";
    for (int i = 0; i < quads; ++i)
        obj << "f " << 2 * i + 1 << ' ' << 2 * i + 3 << ' ' << 2 * i + 4 << ' ' << 2 * i + 2 << '\n';
    dir.Write("m.obj", obj.str());
    const ImportSummary s = Run(Options("m.obj"));
    EXPECT_EQ(s.Triangles, 70000u);
    // This counts the source meshes that had to be split, not the blocks they became.
    EXPECT_EQ(s.SplitMeshes, 1u);
    const Level level = Load();
    ASSERT_EQ(level.Meshes.size(), 2u);
    EXPECT_EQ(level.Meshes[0].TriangleCount, 65536);
    EXPECT_EQ(level.Meshes[1].TriangleCount, 70000 - 65536);
    // Both blocks come from one mesh, so splitting must not give the second another texture.
    EXPECT_EQ(level.MeshTextureIndexes[0], level.MeshTextureIndexes[1]);
}

TEST_F(Import, LeavesOutTrianglesWithoutAreaOrWithNonFiniteCorners) {
    // glTF: a good triangle, one with a NaN corner, one with an infinite
    // corner and one whose corners lie on a line.
    const float nan = std::nanf(""), inf = INFINITY;
    // The corners are numbered from 0: 3 is the NaN one, 4 the infinite one, and 5 and 6 lie on
    // the X axis with corner 0. The triangles 0 1 2, 0 1 3, 0 1 4 and 0 5 6 are therefore good,
    // NaN, infinite and flat, in that order.
    dir.Write("m.gltf", test::GltfText({0, 0, 0, 1, 0, 0, 0, 0, -1,  //
                                        nan, 0, 0, inf, 1, 0,        //
                                        2, 0, 0, 3, 0, 0},
                                       {0, 1, 2, 0, 1, 3, 0, 1, 4, 0, 5, 6}));
    const ImportSummary s = Run(Options("m.gltf"));
    EXPECT_EQ(s.Triangles, 1u);
    // A triangle is counted under one reason only: 1 kept, 2 non-finite and 1 flat add up to the
    // four in the file.
    EXPECT_EQ(s.NonFiniteTriangles, 2u);
    EXPECT_EQ(s.FlatTriangles, 1u);
    const Level level = Load();
    for (const Mesh& m : level.Meshes)
        for (const Vec3f& v : m.Vertices) EXPECT_TRUE(std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z));
}

// --- Materials and textures ---------------------------------------------------

TEST_F(Import, EachMaterialGetsItsTextureAndMissingOnesAreGrey) {
    dir.Write("red.png", test::SolidPng({200, 30, 20}));
    // The size of 8 x 2 differs from that of the other textures' default, so the width check
    // further down can tell that this very picture was used.
    dir.Write("tex/blue.png", test::SolidPng({20, 40, 220}, 8, 2));
    dir.Write("m.mtl",
              "newmtl red\nmap_Kd red.png\n"
              "newmtl blue\nmap_Kd tex\\blue.png\n"  // a Windows separator
              "newmtl lost\nmap_Kd nowhere.png\n"
              "newmtl plain\nKd 0 1 0\n");
    // The objects share the vertices 5 to 7 and differ in material, so they must stay separate
    // meshes for the colours to be told apart.
    dir.Write("m.obj", std::string("mtllib m.mtl\n") + kFloorObj +
                           "o a\nusemtl red\n" + kFloorFace +
                           "v 0 1 0\nv 1 1 0\nv 1 1 1\n"
                           "o b\nusemtl blue\nf 5 6 7\n"
                           "o c\nusemtl lost\nf 5 7 6\n"
                           "o d\nusemtl plain\nf 6 5 7\n");
    const ImportSummary s = Run(Options("m.obj"));
    // Only the material that names an absent file is worth a warning. The one without a picture is
    // drawn in its own colour: Kd 0 1 0 becomes (0, 255, 0).
    ASSERT_EQ(s.Warnings.size(), 1u);
    EXPECT_NE(s.Warnings[0].find("nowhere.png"), std::string::npos);
    const Level level = Load();
    ASSERT_EQ(level.Meshes.size(), 4u);
    // The colours are listed in the order of the objects in the file; the loop relies on the
    // import keeping that order.
    std::vector<std::array<uint8_t, 3>> expected = {{200, 30, 20}, {20, 40, 220}, {128, 128, 128}, {0, 255, 0}};
    for (std::size_t m = 0; m < 4; ++m) {
        const int32_t t = level.MeshTextureIndexes[m];
        // These two stop the test before a bad index is used on TextureImages.
        ASSERT_GE(t, 0);
        ASSERT_LT(t, int32_t(level.TextureImages.size()));
        EXPECT_TRUE(AllPixels(level.TextureImages[std::size_t(t)], expected[m])) << "mesh " << m;
    }
    EXPECT_EQ(level.TextureImages[std::size_t(level.MeshTextureIndexes[1])].Width, 8);
    // Texture coordinates survive the program's 1/64 scaling: 8 widths across the floor.
    float maxU = 0;
    for (const TexCoord& t : level.Meshes[0].TexCoords) maxU = std::max(maxU, t.U);
    EXPECT_FLOAT_EQ(maxU, 8);
}

// The model sits in a subfolder so that secret.png, one level up, is a real and readable picture
// outside it. If a path got through, its colour (1, 2, 3) would replace the grey expected at the
// end.
TEST_F(Import, TexturePathsLeavingTheModelsFolderAreRefused) {
    dir.Write("secret.png", test::SolidPng({1, 2, 3}));
    dir.Write("model/m.mtl",
              "newmtl up\nmap_Kd ../secret.png\n"
              "newmtl abs\nmap_Kd " + dir.Path("secret.png") + "\n"
              "newmtl link\nmap_Kd link.png\n");
    // The name link.png looks harmless; only following the link shows that the picture lies
    // outside.
    fs::create_symlink(dir.Path("secret.png"), dir.Path("model/link.png"));
    dir.Write("model/m.obj", std::string("mtllib m.mtl\n") + kFloorObj + "usemtl up\n" + kFloorFace +
                                 "v 0 1 0\nv 1 1 0\nv 1 1 1\n"
                                 "o b\nusemtl abs\nf 5 6 7\no c\nusemtl link\nf 5 7 6\n");
    const ImportSummary s = Run(Options("model/m.obj"));
    // One warning for each material. A refused texture does not stop the import: the mesh is kept
    // and painted grey.
    ASSERT_EQ(s.Warnings.size(), 3u);
    for (const std::string& w : s.Warnings) EXPECT_NE(w.find("leaves the model's folder"), std::string::npos) << w;
    const Level level = Load();
    for (const Bmp24& image : level.TextureImages) EXPECT_TRUE(AllPixels(image, {128, 128, 128}));
}

TEST(TexturePaths, StayInsideTheModelsFolder) {
    TempDir dir;
    dir.Write("m/tex.png", "x");
    dir.Write("m/sub/tex.png", "x");
    dir.Write("outside.png", "x");
    // One link leads out of the folder and the next one stays in, so it is the target that
    // decides, not the fact of being a link.
    fs::create_symlink(dir.Path("outside.png"), dir.Path("m/link.png"));
    fs::create_symlink(dir.Path("m/tex.png"), dir.Path("m/inner.png"));
    // An empty Problem means the path is accepted. ".." is allowed as long as the result stays
    // inside: sub/../tex.png comes back to m/tex.png, while sub/../../outside.png climbs one level
    // too far. A drive letter path is refused on any platform, and a folder such as sub counts as
    // missing because it is not a file.
    const struct {
        const char* Path;
        const char* Problem;
    } cases[] = {
        {"tex.png", ""},
        {"sub/tex.png", ""},
        {"sub\\tex.png", ""},
        {"sub/../tex.png", ""},
        {"inner.png", ""},
        {"../outside.png", "leaves the model's folder"},
        {"sub/../../outside.png", "leaves the model's folder"},
        {"link.png", "leaves the model's folder"},
        {"/etc/passwd", "leaves the model's folder"},
        {"C:\\textures\\tex.png", "leaves the model's folder"},
        {"", "leaves the model's folder"},
        {"nothing.png", "missing"},
        {"sub", "missing"},
    };
    for (const auto& c : cases) EXPECT_EQ(ResolveTexturePath(dir.Path("m"), c.Path).Problem, c.Problem) << c.Path;
}

// --- Refused models: a clear error and no folder ---------------------------------

TEST_F(Import, RefusedModelsLeaveNothingBehind) {
    dir.Write("secret.bin", std::string(64, '\x40'));
    const std::string good = test::GltfText({0, 0, 0, 1, 0, 0, 0, 0, -1}, {0, 1, 2});
    // Each row breaks one thing, for example index 7 in a mesh of three corners. An empty File
    // means that no model is written and the import is pointed at a path that does not exist.
    const struct {
        const char* Name;
        std::string File, Text;
        const char* Message;
    } cases[] = {
        {"unsupported format", "m.xyz", "v 0 0 0\n", "unsupported format \".xyz\""},
        {"no such file", "", "", "no such file"},
        {"truncated glTF", "m.gltf", good.substr(0, good.size() / 2), "cannot import"},
        {"index out of range", "m.gltf", test::GltfText({0, 0, 0, 1, 0, 0, 0, 0, -1}, {0, 1, 7}), "cannot import"},
        {"buffer outside the folder", "m.gltf",
         test::GltfText({0, 0, 0, 1, 0, 0, 0, 0, -1}, {0, 1, 2}, "../secret.bin"), "cannot import"},
        {"no triangles", "m.obj", "v 0 0 0\nv 1 0 0\n", "cannot import"},
        {"only flat triangles", "m.obj", "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n", "no triangle left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir inner;
        std::string model = inner.Path("missing.obj");
        if (!c.File.empty()) model = inner.Write("model/" + c.File, c.Text);
        // The file that the model reaches for with ../ really exists, so this row cannot pass
        // merely because the buffer was not found.
        inner.Write("secret.bin", std::string(64, '\x40'));
        ImportOptions o = Options("unused");
        o.ModelPath = model;
        o.OutDir = inner.Path("out");
        const std::string error = ErrorOf(o);
        // The message must name the model by the path the user gave, followed by the particular
        // reason checked on the next line.
        EXPECT_NE(error.find("cannot import " + model + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(c.Message), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(inner.Path("out")));
        for (const auto& e : fs::directory_iterator(inner.Path()))
            EXPECT_EQ(e.path().filename().string().find("out"), std::string::npos) << e.path();
    }
}

TEST_F(Import, ReaderCrashesHangsAndLiesBecomeErrors) {
    // This model would import without trouble, so each error below comes from the reader passed
    // in.
    dir.Write("m.obj", std::string(kFloorObj) + kFloorFace);
    Model bad;  // a triangle naming a vertex the mesh does not have
    bad.Materials.resize(1);
    bad.Meshes.resize(1);
    bad.Meshes[0].Positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    bad.Meshes[0].Triangles = {{0, 1, 9}};
    // "hang" sleeps and uses no processor time while "busy" uses nothing else, so the limit has to
    // work on elapsed time to end both. The volatile counter keeps the endless loop from being
    // optimised away, and being unsigned it may wrap. "exits" ends without a signal and without a
    // result, which must not be taken for success. The last reader returns normally, so its model
    // has to be checked after it arrives.
    const struct {
        const char* Name;
        ModelReader Reader;
        const char* Message;
    } cases[] = {
        {"crash", [](const std::string&) -> Model { ::raise(SIGSEGV); return {}; }, "crashed (signal 11"},
        {"abort", [](const std::string&) -> Model { std::abort(); }, "crashed (signal 6"},
        {"hang", [](const std::string&) -> Model { for (;;) ::pause(); }, "took longer than 1 s"},
        {"busy", [](const std::string&) -> Model { for (volatile unsigned i = 0;; i = i + 1u) {} }, "took longer than 1 s"},
        {"throws", [](const std::string&) -> Model { throw std::runtime_error("bad chunk at 12"); }, "bad chunk at 12"},
        {"exits", [](const std::string&) -> Model { ::_exit(7); }, "without an answer"},
        {"out-of-range index", [bad](const std::string&) { return bad; }, "triangle index"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ImportOptions o = Options("m.obj");
        // The messages above quote this value. It is also what each of the two endless readers
        // costs in test time.
        o.Limits.Seconds = 1;
        const std::string error = ErrorOf(o, c.Reader);
        EXPECT_NE(error.find("cannot import " + dir.Path("m.obj") + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(c.Message), std::string::npos) << error;
        ExpectNothingWritten();
    }
}

TEST_F(Import, AReaderPastTheMemoryLimitBecomesAnError) {
    // AddressSanitizer reserves a huge range of addresses for itself, so a process under it could
    // not run within such a limit.
    if (kSanitized) GTEST_SKIP() << "the address-space limit is off under AddressSanitizer";
    dir.Write("m.obj", std::string(kFloorObj) + kFloorFace);
    ImportOptions o = Options("m.obj");
    o.Limits.MemoryBytes = uint64_t(256) << 20;
    // The reader asks for 1 GiB against a limit of 256 MiB, so the allocation throws before the
    // return is reached. Using an element of the vector in the result keeps the compiler from
    // dropping the allocation.
    const std::string error = ErrorOf(o, [](const std::string&) -> Model {
        std::vector<char> big(std::size_t(1) << 30, 1);  // 1 GiB
        return Model{{}, {}, {}, {}, double(big[12345]), false, {}, false, {}};
    });
    EXPECT_NE(error.find("ran out of memory (the limit is 256 MiB)"), std::string::npos) << error;
    ExpectNothingWritten();
}

TEST_F(Import, AnExistingFolderWithFilesIsNotTouched) {
    dir.Write("m.obj", std::string(kFloorObj) + kFloorFace);
    dir.Write("out/mine.txt", "keep");
    // The refusal has to come before anything is written: the user's file is read back on the next
    // line and must be as it was.
    EXPECT_NE(ErrorOf(Options("m.obj")).find("exists and is not an empty folder"), std::string::npos);
    EXPECT_EQ(test::ReadFileBytes(dir.Path("out/mine.txt")), "keep");
    fs::remove(dir.Path("out/mine.txt"));  // an empty one is filled
    EXPECT_NO_THROW(Run(Options("m.obj")));
    EXPECT_TRUE(fs::exists(dir.Path("out/VXcfg.txt")));
    ImportOptions deeper = Options("m.obj");  // missing parents are made
    deeper.OutDir = dir.Path("levels/mine/room");
    EXPECT_NO_THROW(Run(deeper));
    EXPECT_TRUE(fs::exists(dir.Path("levels/mine/room/VXcfg.txt")));
}

TEST(ModelWire, RoundTripsAndRefusesEveryCutShortForm) {
    // Each list of the model gets an entry so that the cuts below fall into every kind of record.
    // The values agree with each other, for instance 2 x 1 pixels with six bytes.
    Model m;
    m.MetresPerUnit = 0.01;
    m.Up = {2, -1};
    m.Images.push_back({2, 1, {1, 2, 3, 4, 5, 6}});
    m.Materials.push_back({"a", "a.png", 0, {1, 2, 3}});
    m.Meshes.push_back({"n / a", 0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0}, {1, 0}, {0, 1}}, {{0, 1, 2}}});
    m.Lights.push_back({"l", {1, 2, 3}});
    m.Warnings.push_back("w");
    const std::string bytes = EncodeModel(m);
    const Model back = DecodeModel(bytes);
    // Encoding the decoded model again and comparing bytes checks the encoded fields at once,
    // without comparing two models member by member.
    EXPECT_EQ(EncodeModel(back), bytes);
    // The cuts run from no bytes at all to one byte short. The decoder must therefore check what
    // is left before each read, counts and strings included, and throw instead of returning half a
    // model.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_THROW(DecodeModel(bytes.substr(0, cut)), std::runtime_error) << cut;
    // A left-over byte is refused as well: a valid message has to be used up exactly.
    std::string longer = bytes + "x";
    EXPECT_THROW(DecodeModel(longer), std::runtime_error);
}

// --- Lights, start, settings ---------------------------------------------------------

// The ball as the program loads it, dropped at the start the import chose.
Vec3f SettledBall(const std::string& folder) {
    // The collision indexes are asked for here because the ball is stepped against these meshes;
    // the other tests only look at the data and leave them out.
    const Level level = LoadOutput(folder, true);
    PlayerBody body;
    body.LoadBody(folder + "/meshes/boll.gms");
    body.ReadSettings(folder + "/VXcfg.txt");
    bool collided = false;
    // The command is empty, so nothing steers the ball while it drops. The collided flag is kept
    // outside the loop because each step takes over the value the last one left.
    for (int i = 0; i < 600; ++i) StepPlayer(body, collided, PlayerCommand{}, 0, level.Meshes);
    return body.Position;
}

TEST_F(Import, StartsTheBallOnTheCoveredGroundFloor) {
    // Two storeys of 8 m x 8 m, 3 m apart, under a roof, on a wide open ground.
    std::ostringstream obj;
    // Counts the vertices written so far. OBJ numbers them from 1 across the whole file, so the
    // corners of the next quad are v + 1 to v + 4.
    int v = 0;
    // Writes a level square of side 2 * half at height y. The flag picks the winding: up for
    // floors, down for ceilings, which are seen from below.
    auto Quad = [&](double y, double half, bool up) {
        obj << "v " << -half << ' ' << y << ' ' << -half << "\nv " << half << ' ' << y << ' ' << -half << "\nv "
            << half << ' ' << y << ' ' << half << "\nv " << -half << ' ' << y << ' ' << half << '\n';
        if (up) obj << "f " << v + 1 << ' ' << v + 4 << ' ' << v + 3 << ' ' << v + 2 << '\n';
        else obj << "f " << v + 1 << ' ' << v + 2 << ' ' << v + 3 << ' ' << v + 4 << '\n';
        v += 4;
    };
    Quad(-0.5, 40, true);  // open ground
    Quad(0, 4, true);      // ground floor (on a plinth)
    Quad(2.9, 4, false);   // its ceiling
    Quad(3, 4, true);      // first floor
    Quad(5.9, 4, false);   // roof
    dir.Write("m.obj", obj.str());
    const ImportSummary s = Run(Options("m.obj"));
    EXPECT_TRUE(s.StartRests);
    // The other surfaces are far enough off to be told apart: the open ground is at -0.5 * 15.625
    // = -7.8 and the first floor at 46.9.
    EXPECT_NEAR(s.Start.Z, 12, 0.01);  // just above the ground floor (height 0)
    // The house reaches 4 * 15.625 = 62.5 from its centre along each axis, so a start within that
    // radius is under its roof.
    EXPECT_LT(std::hypot(s.Start.X, s.Start.Y), 62.5);
    const Vec3f ball = SettledBall(dir.Path("out"));
    EXPECT_NEAR(ball.Z, 10, 1);  // resting on the floor, not fallen through
    EXPECT_EQ(s.HiddenTriangleRemoval, 2);  // open planes
    EXPECT_EQ(s.LightSource, "placed");
    LightList lights;
    lights.LoadFromFile(dir.Path("out/ligths.txt"));
    EXPECT_GE(lights.Count, 2u);  // over both storeys and the ground
    // No light may end up below the ground floor or above the roof, which is at 5.9 * 15.625 =
    // 92.2.
    for (const Vec3f& p : lights.Positions) EXPECT_TRUE(p.Z > 0 && p.Z < 5.9f * 15.625f) << p.Z;
}

TEST_F(Import, ClosedModelsKeepTheDefaultRemovalAndModelLightsAreUsed) {
    // A closed box room (glTF has lights; here an OBJ box with a light file).
    dir.Write("m.obj",
              "v -4 -1 -4\nv 4 -1 -4\nv 4 -1 4\nv -4 -1 4\nv -4 3 -4\nv 4 3 -4\nv 4 3 4\nv -4 3 4\n"
              // faces seen from inside (normals inward)
              "f 1 2 3 4\nf 5 8 7 6\nf 1 5 6 2\nf 2 6 7 3\nf 3 7 8 4\nf 4 8 5 1\n");
    dir.Write("l.txt", "1\n0 0 30 200 0.5\n");
    ImportOptions o = Options("m.obj");
    o.LightsFile = dir.Path("l.txt");
    const ImportSummary s = Run(o);
    // The closed box keeps mode 1, where the open planes of the previous test are given mode 2.
    EXPECT_EQ(s.HiddenTriangleRemoval, 1);
    EXPECT_EQ(s.LightSource, "file");
    // A light file supplied by the user is taken over byte for byte, not parsed and written again.
    EXPECT_EQ(test::ReadFileBytes(dir.Path("out/ligths.txt")), "1\n0 0 30 200 0.5\n");
    EXPECT_TRUE(s.StartRests);
    const std::string config = test::ReadFileBytes(dir.Path("out/VXcfg.txt"));
    // The line breaks on both sides make this match a whole line, so a value such as 10 would not
    // pass for 1.
    EXPECT_NE(config.find("\n/ENB_MTEX 1\n"), std::string::npos);
    EXPECT_NE(config.find("\n/SET_HTRM 1\n"), std::string::npos);
}

// A bumpy 24 m square of ground (Y up), 2 m cells: 288 triangles.
std::string TerrainObj() {
    std::ostringstream obj;
    // Twelve cells of 2 m a side make the 24 m, and 12 * 12 * 2 = 288 triangles. The grid has one
    // more row and column of vertices than cells: 13 * 13 = 169.
    const int n = 12;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
            obj << "v " << 2 * i << ' ' << 0.5 * std::sin(1.4 * i) * std::cos(j) << ' ' << 2 * j << '\n';
    // Number of the vertex at grid point (i, j), in the order the loops above write them: V(0, 0)
    // is 1, V(1, 0) is 14 and V(12, 12) is 169.
    auto V = [&](int i, int j) { return i * (n + 1) + j + 1; };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Both triangles of a cell share the diagonal from (i, j) to (i + 1, j + 1) and are
            // wound to face up.
            obj << "f " << V(i, j) << ' ' << V(i, j + 1) << ' ' << V(i + 1, j + 1) << '\n';
            obj << "f " << V(i, j) << ' ' << V(i + 1, j + 1) << ' ' << V(i + 1, j) << '\n';
        }
    return obj.str();
}

// Looks for part inside any of the lines. Callers end a setting with a space after its value, so
// "SET_LRAD 0 " does not match a value that merely begins with 0.
bool Contains(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

TEST_F(Import, ALevelPastTheBudgetsIsLitWithLessAndItsFolderSaysSo) {
    dir.Write("t.obj", TerrainObj());
    {  // Small enough for the bundled lighting: nothing given up, nothing written over.
        // This first run uses the default budgets and shows the starting point, full lighting with
        // 2 samples a side and a light radius of 8, from which the later runs step down.
        const ImportSummary s = Run(Options("t.obj"));
        EXPECT_TRUE(s.Lighting.Lightmaps);
        EXPECT_TRUE(s.Lighting.Lighting.Shadows && s.Lighting.Lighting.AmbientOcclusion);
        EXPECT_EQ(s.Lighting.Lighting.SamplesPerSide, 2);
        EXPECT_EQ(s.Lighting.Lighting.LightRadius, 8);
        EXPECT_TRUE(s.Lighting.Steps.empty());
        EXPECT_TRUE(s.Warnings.empty());
        const std::string config = test::ReadFileBytes(dir.Path("out/VXcfg.txt"));
        for (const char* line : {"\n/ENB_SHDW 1\n", "\n/SET_SMPL 2\n", "\n/SET_LRAD 8\n", "\n/ENB_AOCC 1\n",
                                 "\n/ENB_LGMP 1\n"})
            EXPECT_NE(config.find(line), std::string::npos) << line;
        // The next import would refuse the folder while it still holds files.
        fs::remove_all(dir.Path("out"));
    }
    // Budgets that hold the plain bake (a few hundred thousand units here)
    // but not the cheapest shadows (65 times that): every step is taken.
    ImportOptions o = Options("t.obj");
    // A quick budget of zero cannot be met by any real bake, so the steps go on to the cheapest
    // lighting. The program's budget of 1e6 still holds that one, so the lightmaps stay on and the
    // bake is marked as slow.
    o.QuickBake.Work = 0;
    o.Program.Work = 1e6;
    const ImportSummary s = Run(o);
    ASSERT_TRUE(s.Lighting.Lightmaps);
    EXPECT_TRUE(s.Lighting.Lighting.IsPlain());
    EXPECT_TRUE(s.Lighting.SlowBake);
    ASSERT_EQ(s.Lighting.Steps.size(), 5u);
    for (const char* step : {"SET_LRAD 0 ", "SET_SMPL 1 ", "ENB_AOCC 0 ", "ENB_SHDW 0 "})
        EXPECT_TRUE(Contains(s.Lighting.Steps, step)) << step;
    EXPECT_TRUE(Contains(s.Warnings, "the lighting was stepped down"));
    // The folder asks the program for exactly that, and its lightmaps fit
    // the budget they were chosen for.
    VideoSettings video;
    LoadVideoSettings(dir.Path("out/VXcfg.txt"), video);
    EXPECT_TRUE(video.LightmapsEnabled);
    EXPECT_FALSE(video.Lighting.Shadows || video.Lighting.AmbientOcclusion);
    EXPECT_EQ(video.Lighting.SamplesPerSide, 1);
    EXPECT_EQ(video.Lighting.LightRadius, 0);
    // The size is compared exactly, so the number written to the text file must read back as the
    // same value.
    EXPECT_EQ(double(video.LightmapTexelSize), s.TexelSize);
    LightList lights;
    lights.LoadFromFile(dir.Path("out/ligths.txt"));
    EXPECT_GT(lights.Count, 0u);
    // The level, lights and settings are all read back from the folder and checked against the
    // budget the import was given, so what it counted and what the program counts have to agree.
    EXPECT_NO_THROW(CheckLightmapLimits(Load(), lights, video.LightmapTexelSize, 16384, o.Program.Bytes,
                                        o.Program.Work, video.Lighting));
    // And what nothing holds: lightmaps off and no lights, which the
    // program's limits take.
    fs::remove_all(dir.Path("out"));
    // Half a unit of work is less than even the plain bake needs, so stepping down cannot help and
    // the lightmaps have to go.
    o.Program.Work = 0.5;
    const ImportSummary off = Run(o);
    EXPECT_FALSE(off.Lighting.Lightmaps);
    EXPECT_EQ(off.Lights, 0u);
    EXPECT_TRUE(Contains(off.Lighting.Steps, "ENB_LGMP 0 "));
    EXPECT_TRUE(Contains(off.Warnings, "the lightmaps are off"));
    // The light file is still written, with a count of zero, so the folder stays complete and
    // loads like any other.
    EXPECT_EQ(test::ReadFileBytes(dir.Path("out/ligths.txt")), "0\n");
    VideoSettings offVideo;
    LoadVideoSettings(dir.Path("out/VXcfg.txt"), offVideo);
    EXPECT_FALSE(offVideo.LightmapsEnabled);
    EXPECT_TRUE(offVideo.Lighting.IsPlain());
    LightList none;
    none.LoadFromFile(dir.Path("out/ligths.txt"));
    // This check uses the program's own limits instead of the tiny budget above: a level with its
    // lightmaps off must still pass them.
    EXPECT_NO_THROW(CheckLightmapLimits(Load(), none, offVideo.LightmapTexelSize, 16384, kMaxLevelLightmapBytes,
                                        kMaxLightmapWork, offVideo.Lighting));
}

}  // namespace
}  // namespace vx::import
