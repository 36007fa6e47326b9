// vxtool applies the program's limits and file checks: lightmaps the program
// would refuse are refused before a texel is baked, and the data files stress
// copies must be regular files.
#include <sys/stat.h>

#include "VxtoolRun.h"

namespace vx {

namespace test {
namespace {

using ToolLimits = VxtoolTest;

// Right triangles with legs of `leg` units in the plane z = 0, facing up,
// side by side, as one mesh.
std::string TrianglesScene(int count, float leg) {
    std::vector<Vec3f> vertices;
    std::vector<Tri> faces;
    for (int k = 0; k < count; ++k) {
        const float x = float(k) * (leg + 1000);
        const int32_t n = int32_t(vertices.size());
        vertices.insert(vertices.end(), {{x, 0, 0}, {x + leg, 0, 0}, {x, leg, 0}});
        faces.push_back({n, n + 1, n + 2});
    }
    return "1\nt.bmp\n0\n" + BlockText(vertices, faces);
}

TEST_F(ToolLimits, LightmapsTheProgramRefusesAreRefusedBeforeBaking) {
    Write("t.bmp", std::string(54, 'x'));  // not a BMP: "Invalid Bitmap", the load goes on
    const std::string lights = Write("l.txt", "1\n5000 3000 100 250 1\n");
    const std::string config = Write("VXcfg.txt", "/SET_KSJL 1\n");
    // Four lightmaps of 16384 x 8192 texels take the 1.5 GiB exactly; a
    // fifth is past it.
    const std::string atLimit = Write("four.gms", TrianglesScene(4, 10000));
    const std::string past = Write("five.gms", TrianglesScene(5, 10000));
    const std::string tooLarge =
        "Lightmap too large for OpenGL: triangle 1 of mesh 1 needs 32768 x 16384 texels, and "
        "OpenGL takes at most 16384 a side (SET_KSJL 1 world units a texel).\n";
    const std::string tooMuch =
        "Out of memory: the level's lightmaps need more than the 1536 MiB they may take "
        "together (SET_KSJL 1 world units a texel).\n";
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        std::string ErrEnd;
    };
    const Case cases[] = {
        {"one triangle wider than OpenGL takes",
         {"lightmap", "--lights", lights, "--texel-size", "1", "0", "0", "0", "23000", "0", "0",
          "0", "23000", "0"},
         tooLarge},
        {"a level past the memory limit", {"scene", past, "--lights", lights, "--config", config},
         tooMuch},
        {"a triangle of a level past the memory limit",
         {"lightmap", "--scene", past, "--mesh", "0", "--triangle", "0", "--lights", lights,
          "--config", config},
         tooMuch},
        {"the limits at the size --texel-size gives",
         {"lightmap", "--scene", atLimit, "--mesh", "0", "--triangle", "0", "--lights", lights,
          "--config", config, "--texel-size", "4096"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const ToolResult r = Run(c.Args);
        if (c.ErrEnd.empty()) {
            EXPECT_EQ(r.Status, 0) << r.Err;
            EXPECT_GT(Json::parse(r.Out)["Width"].get<int>(), 0);
            continue;
        }
        EXPECT_EQ(r.Status, 1) << r.Err;
        EXPECT_TRUE(r.Out.empty()) << r.Out.substr(0, 200);
        ASSERT_GE(r.Err.size(), c.ErrEnd.size()) << r.Err;
        EXPECT_EQ(r.Err.substr(r.Err.size() - c.ErrEnd.size()), c.ErrEnd);
    }
}

// The data folder of stress with one file that is not a regular file: the
// program's "File access denied", at once, nothing written.
TEST_F(ToolLimits, StressRefusesDataFilesThatAreNotRegularFiles) {
    const fs::path bundled = fs::path(VX_SOURCE_DIR) / "data";
    struct Case {
        const char* Name;
        void (*Make)(const std::string& font);
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& font) { ASSERT_EQ(::mkfifo(font.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const std::string& font) { fs::create_symlink("/dev/zero", font); }},
        {"a folder", [](const std::string& font) { fs::create_directory(font); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string data = Path("data" + std::to_string(++n));
        for (const char* f : {"meshes", "gms files"}) fs::create_directories(data + "/" + f);
        for (const char* f : {"meshes/boll.gms", "gms files/sandstone.bmp", "VXcfg.txt"})
            fs::copy_file(bundled / f, data + "/" + f);
        c.Make(data + "/font.bmp");
        const std::string out = Path("out" + std::to_string(n));
        const ToolResult r = Run({"stress", "--triangles", "500", "--data", data, out});
        EXPECT_EQ(r.Status, 1) << r.Err;
        EXPECT_TRUE(r.Out.empty());
        EXPECT_NE(r.Err.find(data + "/font.bmp"), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find("File access denied."), std::string::npos) << r.Err;
        EXPECT_FALSE(fs::exists(out));
    }
}

}  // namespace

}  // namespace test

}  // namespace vx
