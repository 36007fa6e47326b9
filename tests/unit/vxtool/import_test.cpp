// vxtool import: the command line around the import library (whose cases are
// in tests/unit/import): the summary, the start it prints, usage errors and
// refused models with the error box text and exit status 1.
#include "VxtoolRun.h"

namespace vx {

namespace test {
namespace {

using ImportCommand = VxtoolTest;

const char* kRoom =
    "v -4 0 -4\nv 4 0 -4\nv 4 0 4\nv -4 0 4\nf 1 4 3 2\n"
    "v 1 0 1\nv 2 0 1\nv 2 1 1\nv 1 1 1\nv 1 0 2\nv 2 0 2\nv 2 1 2\nv 1 1 2\n"
    "f 5 8 7 6\nf 9 10 11 12\nf 5 6 10 9\nf 8 12 11 7\nf 5 9 12 8\nf 6 7 11 10\n";

TEST_F(ImportCommand, WritesTheFolderAndSummarisesIt) {
    Write("room.obj", kRoom);
    const ToolResult r = Run({"import", "room.obj", "level", "--scale", "10", "--up", "y"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const Json j = Json::parse(r.Out);
    EXPECT_EQ(j["Meshes"], 1);  // one node, one material
    EXPECT_EQ(j["Triangles"], 14);
    EXPECT_EQ(j["Scale"], 10.0);
    EXPECT_EQ(j["Up"], "y");
    EXPECT_EQ(j["LightSource"], "placed");
    EXPECT_TRUE(j["StartRests"].get<bool>());
    EXPECT_EQ(j["Max"][2], 10.0);  // the box's top, 1 m up, now on Z
    EXPECT_NE(r.Err.find("the ball starts at"), std::string::npos) << r.Err;
    EXPECT_TRUE(fs::exists(Path("level/gms files/VXktm1.gms")));
    // The folder is a level the tools (and the program) start in.
    const ToolResult replay = Run({"replay", "--frames", "5"}, Path("level"));
    EXPECT_EQ(replay.Status, 0) << replay.Err;
}

// The import bakes the folder's lightmap file, which the first start then
// reads (the tools find it valid for the folder's own settings and lights);
// with --no-bake the keyword is written but the file is left to that start.
TEST_F(ImportCommand, BakesTheLightmapFileUnlessAskedNotTo) {
    Write("room.obj", kRoom);
    for (const bool bake : {true, false}) {
        const std::string level = bake ? "baked" : "unbaked";
        std::vector<std::string> args = {"import", "room.obj", level, "--scale", "10", "--up", "y"};
        if (!bake) args.push_back("--no-bake");
        const ToolResult r = Run(args);
        ASSERT_EQ(r.Status, 0) << r.Err;
        const Json j = Json::parse(r.Out);
        EXPECT_EQ(j["LightmapFile"].get<bool>(), bake);
        EXPECT_NE(ReadFileBytes(Path(level + "/VXcfg.txt")).find("\n/ENB_LMCF 1\n"), std::string::npos);
        EXPECT_EQ(fs::exists(Path(level + "/lightmaps.vxl")), bake);
        const ToolResult s = Run({"scene", Path(level) + "/gms files/VXktm1.gms", "--lights", Path(level) + "/ligths.txt",
                                  "--config", Path(level) + "/VXcfg.txt"});
        ASSERT_EQ(s.Status, 0) << s.Err;
        EXPECT_EQ(Json::parse(s.Out)["LightmapFile"], bake ? "valid" : "missing") << level;
    }
}

TEST_F(ImportCommand, RefusesBadArgumentsAndModels) {
    Write("room.obj", kRoom);
    Write("room.txt", kRoom);
    const struct {
        std::vector<std::string> Args;
        int Status;
        const char* Err;
    } cases[] = {
        {{"import", "room.obj"}, 2, "needs MODEL and OUTDIR"},
        {{"import", "room.obj", "out", "--up", "w"}, 2, "--up takes x, y or z"},
        {{"import", "room.obj", "out", "--scale", "0"}, 2, "--scale needs a positive number"},
        {{"import", "room.obj", "out", "--time-limit", "0"}, 2, "S"},
        {{"import", "room.txt", "out"}, 1, "cannot import room.txt: unsupported format \".txt\""},
        {{"import", "none.obj", "out"}, 1, "cannot import none.obj: no such file"},
        {{"import", "room.obj", "out", "--lights", "none.txt"}, 1, "cannot import room.obj: "},
    };
    for (const auto& c : cases) {
        const ToolResult r = Run(c.Args);
        EXPECT_EQ(r.Status, c.Status) << c.Args.back() << ": " << r.Err;
        EXPECT_NE(r.Err.find(c.Err), std::string::npos) << r.Err;
        EXPECT_FALSE(fs::exists(Path("out")));
    }
}

}  // namespace
}  // namespace test
}  // namespace vx
