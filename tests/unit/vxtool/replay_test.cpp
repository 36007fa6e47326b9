// vxtool replay: startup without a window in a data folder, then frames of
// the world driven by a script, one JSON line per frame.
#include <cmath>

#include "VxtoolRun.h"

namespace vx {

namespace test {
namespace {

// A level folder: a floor box (top at z = 0), a body box of half-size 4
// starting at z = 10, no lights, and the settings the tests use.
class ReplayCommand : public VxtoolTest {
protected:
    void SetUp() override {
        VxtoolTest::SetUp();
        Write("level/gms files/VXktm1.gms", "0\n0\n" + BoxBlock({0, 0, -16}, {256, 256, 0}));
        Write("level/meshes/boll.gms", BoxBlock({-4, -4, -4}, {4, 4, 4}));
        Write("level/ligths.txt", "0\n");
        Write("level/VXcfg.txt",
              "/GO_VPRED W\n/SV_GRAVT G\n/VX_CLOSE #27\n/ST_FOV_U ]\n/SV_SKRSH P\n/ST_OGRUP =\n"
              "/set_upr 0.9\n/set_ftr 0.8\n/set_ndl 8\n/set_fvt 4\n/set_cen 128 128 10\n"
              "/set_grv 0 0 0.5\n/set_skr 0.05 0.6\n");
        level_ = Path("level");
    }

    // Runs the replay in the level folder; every stdout line parsed.
    ToolResult Replay(std::vector<std::string> args, std::vector<Json>& lines) {
        args.insert(args.begin(), "replay");
        ToolResult r = Run(args, level_);
        lines.clear();
        for (const std::string& l : r.OutLines()) lines.push_back(Json::parse(l));
        return r;
    }

    std::string level_;
};

TEST_F(ReplayCommand, StartupLineThenOneLinePerFrame) {
    std::vector<Json> lines;
    const ToolResult r = Replay({"--frames", "10"}, lines);
    ASSERT_EQ(r.Status, 0) << r.Err;
    ASSERT_EQ(lines.size(), 11u);
    const Json& start = lines[0];
    EXPECT_EQ(start["MeshCount"], 1);
    EXPECT_EQ(start["TrianglesLoaded"], 12);
    EXPECT_EQ(start["TrianglesKept"], 12);
    EXPECT_EQ(start["Position"], Json::array({128.0, 128.0, 10.0}));
    EXPECT_EQ(start["Gravity"], Json::array({0.0, 0.0, 0.5}));

    // Integrate moves by the old velocity, then subtracts gravity.
    EXPECT_EQ(lines[1]["frame"], 1);
    EXPECT_EQ(lines[1]["Position"], Json::array({128.0, 128.0, 10.0}));
    EXPECT_EQ(lines[1]["Velocity"], Json::array({0.0, 0.0, -0.5}));
    EXPECT_EQ(lines[2]["Position"], Json::array({128.0, 128.0, 9.5}));
    EXPECT_EQ(lines[1]["Fov"], 90.0);
    EXPECT_EQ(lines[1]["FrameInterval"], 13);
    EXPECT_EQ(lines[1]["LightmapsEnabled"], false);
    EXPECT_EQ(lines[1]["Heading"], 0.0);
    bool landed = false;
    for (std::size_t f = 1; f < lines.size(); ++f) {
        EXPECT_EQ(lines[f]["frame"], int(f));
        landed = landed || lines[f]["Collided"].get<bool>();
        EXPECT_GT(F(lines[f]["Position"][2]), 0.0f) << "the body fell into the floor at frame " << f;
    }
    EXPECT_TRUE(landed);
}

TEST_F(ReplayCommand, ScriptEventsComeBeforeTheFrameAndMouseLookBeforeTheStep) {
    Write("script.txt",
          "# a comment\n"
          "   # an indented comment\n"
          "\n"
          "1 down w\n"       // held W, upper-cased
          "1 mouse 10 -10\n"
          "1 char ]\n"
          "1\tchar ]\n"      // tabs separate too; two typed characters, two commands
          "2 char g\n"       // typed lower case: KeyPress upper-cases
          "2 char =\n"
          "2 up #87\n"       // W by its code
          "3 char 0\n"       // the fixed lightmap toggle
          "4 char p\n"       // screenshot: skipped with a note
          "9 down W\n");     // past the last frame: never applied
    std::vector<Json> lines;
    const ToolResult r = Replay({"--frames", "5", "--script", Path("script.txt")}, lines);
    ASSERT_EQ(r.Status, 0) << r.Err;
    ASSERT_EQ(lines.size(), 6u);
    const Json& f1 = lines[1];
    const Json& f2 = lines[2];
    EXPECT_EQ(F(f1["Heading"]), 3.0f);
    EXPECT_EQ(F(f1["Pitch"]), -3.0f);
    EXPECT_EQ(F(f1["Fov"]), 92.0f);
    // The step of frame 1 already uses the heading of frame 1's mouse look:
    // forward at heading 3 degrees is (sin 3, cos 3) times the air speed.
    EXPECT_NEAR(F(f1["Velocity"][0]), 0.05 * std::sin(3 * M_PI / 180), 1e-6);
    EXPECT_NEAR(F(f1["Velocity"][1]), 0.05 * std::cos(3 * M_PI / 180), 1e-6);
    // Without a mouse line the cursor stands at the centre.
    EXPECT_EQ(F(f2["Heading"]), 3.0f);
    EXPECT_EQ(f2["Gravity"], Json::array({-0.0, -0.0, -0.5}));
    EXPECT_EQ(f2["FrameInterval"], 12);
    EXPECT_EQ(F(f2["Velocity"][2]), 0.0f);  // -0.5 - (-0.5)
    EXPECT_EQ(f2["Velocity"][0], f1["Velocity"][0]) << "W was released before frame 2";
    EXPECT_EQ(lines[2]["LightmapsEnabled"], false);
    EXPECT_EQ(lines[3]["LightmapsEnabled"], true);
    EXPECT_NE(r.Err.find("frame 4: screenshot"), std::string::npos) << r.Err;
}

// set_vew is the view of the start and of every respawn; VX_RSPWN brings the
// body that fell out of the level (C held) back to its start, still.
TEST_F(ReplayCommand, StartViewAndRespawnAfterFallingOut) {
    Write("level/VXcfg.txt",
          "/CH_ClPON C\n/VX_RSPWN R\n"
          "/set_upr 0.9\n/set_ftr 0.8\n/set_ndl 8\n/set_fvt 4\n/set_cen 128 128 10\n"
          "/set_grv 0 0 0.5\n/set_skr 0.05 0.6\n/set_vew 45 -85\n");
    Write("script.txt",
          "20 down C\n"       // through the floor
          "40 up C\n"
          "45 mouse 30 -20\n"  // the view turned
          "60 char r\n");      // back to the start
    std::vector<Json> lines;
    const ToolResult r = Replay({"--frames", "90", "--script", Path("script.txt")}, lines);
    ASSERT_EQ(r.Status, 0) << r.Err;
    ASSERT_EQ(lines.size(), 91u);
    EXPECT_EQ(F(lines[0]["Heading"]), 45.0f);
    EXPECT_EQ(F(lines[0]["Pitch"]), -85.0f);
    EXPECT_EQ(F(lines[1]["Heading"]), 45.0f);
    EXPECT_EQ(F(lines[1]["Pitch"]), -85.0f);
    bool landed = false;
    for (int f = 1; f < 20; ++f) landed = landed || lines[f]["Collided"].get<bool>();
    EXPECT_TRUE(landed) << "on the floor before C";
    EXPECT_EQ(F(lines[50]["Heading"]), 54.0f);
    EXPECT_LT(F(lines[59]["Position"][2]), -100.0f) << "fell out of the level";
    EXPECT_FALSE(lines[59]["Collided"].get<bool>());
    // Frame 60 starts from the start position at rest: one integration moves
    // it by the zero velocity, then gravity is taken off.
    EXPECT_EQ(lines[60]["Position"], Json::array({128.0, 128.0, 10.0}));
    EXPECT_EQ(lines[60]["Velocity"], Json::array({0.0, 0.0, -0.5}));
    EXPECT_EQ(F(lines[60]["Heading"]), 45.0f);
    EXPECT_EQ(F(lines[60]["Pitch"]), -85.0f);
    // From there on as after startup: the same positions as frames 1 to 19.
    for (int f = 1; f < 20; ++f) EXPECT_EQ(lines[59 + f]["Position"], lines[f]["Position"]) << "frame " << f;
}

TEST_F(ReplayCommand, CloseEndsTheReplayAtOnce) {
    Write("script.txt", "2 char ]\n3 char #27\n3 char ]\n");
    std::vector<Json> lines;
    const ToolResult r = Replay({"--frames", "10", "--script", Path("script.txt")}, lines);
    EXPECT_EQ(r.Status, 0) << r.Err;
    ASSERT_EQ(lines.size(), 3u);  // startup, frames 1 and 2
    EXPECT_EQ(lines[2]["frame"], 2);
}

struct BadScript {
    const char* Name;
    const char* Line;  // the script's third line, after a comment and a blank line
    int LineNo;
};

class ReplayScriptErrors : public ReplayCommand, public ::testing::WithParamInterface<BadScript> {};

TEST_P(ReplayScriptErrors, NameTheFileAndLine) {
    const BadScript& c = GetParam();
    Write("script.txt", std::string("# comment\n\n") + c.Line + "\n");
    std::vector<Json> lines;
    const ToolResult r = Replay({"--script", Path("script.txt")}, lines);
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(lines.empty()) << "the script is checked before startup";
    const std::string where = Path("script.txt") + ": line " + std::to_string(c.LineNo) + ": ";
    EXPECT_EQ(r.Err.rfind(where, 0), 0u) << r.Err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayScriptErrors,
    ::testing::Values(BadScript{"UnknownEvent", "1 jump W", 3},
                      BadScript{"FrameZero", "0 down W", 3},
                      BadScript{"FrameNotANumber", "x down W", 3},
                      BadScript{"NegativeFrame", "-1 down W", 3},
                      BadScript{"TwoCharacterKey", "1 down WW", 3},
                      BadScript{"NoKey", "1 char", 3},
                      BadScript{"NoEvent", "1", 3},
                      BadScript{"ExtraWord", "1 down W W", 3},
                      BadScript{"CodeTooLarge", "1 char #256", 3},
                      BadScript{"CodeNotANumber", "1 up #x", 3},
                      BadScript{"MouseOneOffset", "1 mouse 5", 3},
                      BadScript{"MouseNotANumber", "1 mouse 5 y", 3},
                      BadScript{"SecondMouseLine", "1 mouse 5 5\n2 mouse 1 1\n1 mouse 1 1", 5}),
    [](const auto& c) { return std::string(c.param.Name); });

TEST_F(ReplayCommand, MissingScriptOrLevelIsAnError) {
    std::vector<Json> lines;
    ToolResult r = Replay({"--script", Path("none.txt")}, lines);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, Path("none.txt") + ": File not found.\n");

    fs::remove(Path("level/gms files/VXktm1.gms"));
    r = Replay({}, lines);
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(r.Err, "gms files/VXktm1.gms: no such file in the working directory " +
                         fs::canonical(Path("level")).string() + "\nFile not found.\n");
}

TEST_F(ReplayCommand, UsageErrors) {
    std::vector<Json> lines;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--frames", "-1"}, {"--frames", "ten"}, {"--frames"}, {"level"}}) {
        const ToolResult r = Replay(args, lines);
        EXPECT_EQ(r.Status, 2);
        EXPECT_NE(r.Err.find("usage: vxtool replay [--frames N] [--script FILE]"), std::string::npos) << r.Err;
    }
}

}  // namespace
}  // namespace test

}  // namespace vx
