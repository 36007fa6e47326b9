// vxtool bake and the lightmap file in vxtool scene and vxtool stress: the
// file the tools write is the one the program reads, and scene tells whether
// a level's file still fits.
#include <fstream>

#include "VxtoolRun.h"
#include "tests/support/DataPath.h"

namespace vx {

namespace test {
namespace {

using BakeCommand = VxtoolTest;

// One level folder goes through every state in turn, and each step starts from the files the step
// before left behind, so the order matters: valid, stale, valid again, damaged, missing, valid.
TEST_F(BakeCommand, StressBakesTheFileThatSceneFindsValidUntilALightMoves) {
    const std::string level = Path("level");
    ToolResult r = Run({"stress", "--triangles", "500", "--data", DataPath(""), level});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Json::parse(r.Out)["LightmapFile"], level + "/lightmaps.vxl");
    // The leading newline makes the match start at the beginning of a line, so the setting cannot
    // be found in the middle of another one.
    EXPECT_NE(ReadFileBytes(level + "/VXcfg.txt").find("\n/ENB_LMCF 1\n"), std::string::npos);

    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and this lambda
    // returns a string.
    auto fileState = [&] {
        const ToolResult s = Run({"scene", level + "/gms files/VXktm1.gms", "--lights",
                                  level + "/ligths.txt", "--config", level + "/VXcfg.txt"});
        EXPECT_EQ(s.Status, 0) << s.Err;
        return Json::parse(s.Out)["LightmapFile"].get<std::string>();
    };
    EXPECT_EQ(fileState(), "valid");

    const std::string lights = ReadFileBytes(level + "/ligths.txt");
    std::string moved = lights;
    // Overwrites one character, the one after the first newline: an X of 30 becomes 70. An X that
    // already began with 7 would leave the text as it was and the file valid.
    moved.replace(moved.find('\n') + 1, 1, "7");  // the first light's X
    // The unnamed stream is closed at the end of the statement, so the new text is on disk before
    // the tool reads it.
    std::ofstream(level + "/ligths.txt", std::ios::trunc) << moved;
    EXPECT_EQ(fileState(), "stale");

    r = Run({"bake", level});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const Json j = Json::parse(r.Out);
    // Before is the state bake found, not the one it leaves.
    EXPECT_EQ(j["Before"], "stale");
    EXPECT_GT(j["Triangles"].get<long long>(), 0);
    EXPECT_EQ(j["Bytes"].get<long long>(), (long long)fs::file_size(level + "/lightmaps.vxl"));
    EXPECT_EQ(fileState(), "valid");

    std::ofstream(level + "/lightmaps.vxl", std::ios::trunc) << "not lightmaps";
    EXPECT_EQ(fileState(), "damaged");
    fs::remove(level + "/lightmaps.vxl");
    EXPECT_EQ(fileState(), "missing");
    r = Run({"bake"}, level);  // the working directory
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Json::parse(r.Out)["Before"], "missing");
    EXPECT_EQ(fileState(), "valid");
}

// The setting stays on in the config although no lightmap file is written.
TEST_F(BakeCommand, NoBakeLeavesTheFileToTheFirstStart) {
    const std::string level = Path("level");
    const ToolResult r =
        Run({"stress", "--triangles", "500", "--no-bake", "--data", DataPath(""), level});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_FALSE(Json::parse(r.Out).contains("LightmapFile"));
    EXPECT_FALSE(fs::exists(level + "/lightmaps.vxl"));
    EXPECT_NE(ReadFileBytes(level + "/VXcfg.txt").find("\n/ENB_LMCF 1\n"), std::string::npos);
}

// Status 1 is a level that cannot be found, 2 a command line that is wrong: too many folders or an
// unknown option.
TEST_F(BakeCommand, AFolderWithoutALevelOrAWrongLineFails) {
    ToolResult r = Run({"bake", Path("nothing here")});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("File not found"), std::string::npos) << r.Err;
    r = Run({"bake", "a", "b"});
    EXPECT_EQ(r.Status, 2);
    r = Run({"bake", "--fast"});
    EXPECT_EQ(r.Status, 2);
}

}  // namespace
}  // namespace test

}  // namespace vx
