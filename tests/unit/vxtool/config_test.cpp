// vxtool config: the three readers in startup order, every setting printed,
// the first error stopping the rest with the box text in "error".
#include "VxtoolRun.h"

namespace vx {

namespace test {
namespace {

using ConfigCommand = VxtoolTest;

TEST_F(ConfigCommand, PrintsEverySettingOfAGoodFile) {
    const std::string file = Write("VXcfg.txt",
                                   "free text, ignored\n"
                                   "/GO_VPRED w\n/BN_PREJK #32\n/VX_CLOSE #27 /SH_HELPK #321\n"
                                   "/SET_MAGL 9729\n/SET_MINL 9987\n/SET_KSJL 0\n/ENB_LGMP 257\n"
                                   "/ENB_TXMP 2\n/SET_MAGF 9728\n/SET_MINF 9986\n/SET_DEVM 1280 720 32\n"
                                   "/ENB_ATLS 1\n/ENB_MTEX 257\n/SET_HTRM 0\n"
                                   "/set_upr 0.9\n/set_ftr0.8\n/set_ndl 8\n/set_fvt 4\n/set_jmp 0 0 4\n"
                                   "/set_cen 1 2 3\n/set_grv 0 0 0.15\n/set_skr 0.05 0.6\n");
    const ToolResult r = Run({"config", file});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const Json j = Json::parse(r.Out);
    EXPECT_FALSE(j.contains("error"));

    std::vector<int> keys(17, 0);
    keys[0] = 'W';   // lower case binds the upper-case letter
    keys[4] = 32;
    keys[6] = 27;    // two bindings on one line are both read
    keys[16] = 'A';  // #321: low 8 bits
    EXPECT_EQ(j["KeyBindings"].get<std::vector<int>>(), keys);

    EXPECT_EQ(j["LightmapMagFilter"], 9729);
    EXPECT_EQ(j["LightmapMinFilter"], 9987);
    EXPECT_EQ(F(j["LightmapTexelSize"]), 8.0f);  // 0 becomes 8
    EXPECT_EQ(j["LightmapsEnabled"], true);      // 257: low byte 1
    EXPECT_EQ(j["TexturesEnabled"], false);      // 2
    EXPECT_EQ(j["TextureMagFilter"], 9728);
    EXPECT_EQ(j["TextureMinFilter"], 9986);
    EXPECT_EQ(j["DisplayMode"].get<std::vector<int>>(), (std::vector<int>{1280, 720, 32}));
    EXPECT_EQ(j["AtlasEnabled"], true);
    EXPECT_EQ(j["PerMeshTextures"], true);     // 257: low byte 1
    EXPECT_EQ(j["HiddenTriangleRemoval"], 0);

    EXPECT_EQ(F(j["Elasticity"]), 0.9f);
    EXPECT_EQ(F(j["Friction"]), 0.8f);  // a player keyword needs no blank
    EXPECT_EQ(F(j["ProbeDepth"]), 8.0f);
    EXPECT_EQ(F(j["PushOut"]), 4.0f);
    EXPECT_EQ(F(j["JumpImpulse"][2]), 4.0f);
    EXPECT_EQ(F(j["Position"][0]), 1.0f);
    EXPECT_EQ(F(j["Position"][2]), 3.0f);
    EXPECT_EQ(F(j["Gravity"][2]), 0.15f);  // read back as a float: the same value
    EXPECT_EQ(F(j["AirSpeed"]), 0.05f);
    EXPECT_EQ(F(j["GroundSpeed"]), 0.6f);
}

// The start view, the step height and the respawn key: printed as read, and
// as the program's usual behaviour when absent.
TEST_F(ConfigCommand, StartViewStepHeightAndRespawnKey) {
    struct Case {
        const char* Text;
        std::vector<double> View;
        double Step;
        int Respawn;
    };
    for (const Case& c : {Case{"/set_ftr 0.5\n", {0, 0}, 0, 0},
                          Case{"/set_vew 30 -80\n/set_stp 18\n/VX_RSPWN r\n", {30, -80}, 18, 'R'}}) {
        SCOPED_TRACE(c.Text);
        const ToolResult r = Run({"config", Write("VXcfg.txt", c.Text)});
        ASSERT_EQ(r.Status, 0) << r.Err;
        const Json j = Json::parse(r.Out);
        EXPECT_EQ(j["StartView"].get<std::vector<double>>(), c.View);
        EXPECT_EQ(j["StepHeight"], c.Step);
        EXPECT_EQ(j["MoreKeyBindings"].get<std::vector<int>>(), std::vector<int>{c.Respawn});
        EXPECT_EQ(j["KeyBindings"].size(), 17u);
    }
    const ToolResult bad = Run({"config", Write("VXcfg.txt", "/set_stp -2\n")});
    EXPECT_EQ(bad.Status, 1);
    EXPECT_NE(bad.Err.find("Invalid player setting: set_stp -2 (a step height of 0 to 1000000 world units)."),
              std::string::npos)
        << bad.Err;
}

// Absent, the two newest video settings print the program's usual
// behaviour: the first mesh's texture for all, every mesh enclosing.
TEST_F(ConfigCommand, PerMeshTexturesAndRemovalModeDefaults) {
    const ToolResult r = Run({"config", Write("VXcfg.txt", "/SET_MAGL 9729\n/set_ftr 0.5\n")});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const Json j = Json::parse(r.Out);
    EXPECT_EQ(j["PerMeshTextures"], false);
    EXPECT_EQ(j["HiddenTriangleRemoval"], 1);
    EXPECT_EQ(j["Shadows"], false);
    EXPECT_EQ(j["SamplesPerSide"], 1);
    EXPECT_EQ(F(j["LightRadius"]), 0.0f);
    EXPECT_EQ(j["AmbientOcclusion"], false);
    EXPECT_EQ(j["VertexArrays"], false);
    EXPECT_EQ(j["Culling"], 0);
}

// The overlay band, the fixed time step and the loading screen: off when
// absent, on with 1, each by its own keyword.
TEST_F(ConfigCommand, ScreenSettings) {
    struct Case {
        const char* Content;
        bool Backdrop, Fixed, Loading;
    } cases[] = {
        {"/SET_MAGL 9729\n/set_ftr 0.5\n", false, false, false},
        {"/ENB_HUDB 1\n/set_ftr 0.5\n", true, false, false},
        {"/ENB_FIXT 1\n/ENB_LOAD 0\n/set_ftr 0.5\n", false, true, false},
        {"/ENB_LOAD 1\n/ENB_HUDB 2\n/set_ftr 0.5\n", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Content);
        const ToolResult r = Run({"config", Write("VXcfg.txt", c.Content)});
        ASSERT_EQ(r.Status, 0) << r.Err;
        const Json j = Json::parse(r.Out);
        EXPECT_EQ(j["OverlayBackdrop"], c.Backdrop);
        EXPECT_EQ(j["FixedTimeStep"], c.Fixed);
        EXPECT_EQ(j["LoadingScreen"], c.Loading);
    }
}

TEST_F(ConfigCommand, LightingSettings) {
    const ToolResult r = Run({"config", Write("VXcfg.txt", "/ENB_SHDW 1\n/SET_SMPL 2\n/SET_LRAD 6.5\n/ENB_AOCC 1\n")});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const Json j = Json::parse(r.Out);
    EXPECT_EQ(j["Shadows"], true);
    EXPECT_EQ(j["SamplesPerSide"], 2);
    EXPECT_EQ(F(j["LightRadius"]), 6.5f);
    EXPECT_EQ(j["AmbientOcclusion"], true);
}

// Each case: file content (none: no file at all), the error text, and one
// value that shows how far the readers got before it.
struct BadConfig {
    const char* Name;
    const char* Content;  // nullptr: the file does not exist
    const char* Error;
    const char* Field;
    double Value;
};

class ConfigErrors : public VxtoolTest, public ::testing::WithParamInterface<BadConfig> {};

TEST_P(ConfigErrors, PrintWhatWasReadAndTheBoxText) {
    const BadConfig& c = GetParam();
    const std::string file = c.Content ? Write("VXcfg.txt", c.Content) : Path("VXcfg.txt");
    const ToolResult r = Run({"config", file});
    EXPECT_EQ(r.Status, 1);
    const Json j = Json::parse(r.Out);
    EXPECT_EQ(j["error"], c.Error);
    EXPECT_NE(r.Err.find(c.Error), std::string::npos) << r.Err;
    const Json& v = j[c.Field];
    EXPECT_EQ(v.is_boolean() ? double(v.get<bool>()) : v.get<double>(), c.Value) << c.Field;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigErrors,
    ::testing::Values(
        // The key and video readers skip a missing file; the player reader does not.
        BadConfig{"Missing", nullptr, "File not found.", "LightmapTexelSize", 8},
        // A bad video value stops before the texel-size default and the player reader.
        BadConfig{"BadVideoValue", "/SET_MAGL 9729\n/SET_MINL abc\n/set_ftr 0.5\n",
                  "Invalid numeric input.", "LightmapTexelSize", 0},
        BadConfig{"BadVideoValueKeepsEarlierOnes", "/SET_MAGL 9729\n/SET_MINL abc\n",
                  "Invalid numeric input.", "LightmapMagFilter", 9729},
        BadConfig{"BadVideoValueStopsPlayerReader", "/set_ftr 0.5\n/SET_MINL abc\n",
                  "Invalid numeric input.", "Friction", 0},
        BadConfig{"BadPlayerValue", "/ENB_LGMP 1\n/set_ftr 0.5\n/set_upr x\n",
                  "Invalid numeric input.", "Friction", 0.5},
        BadConfig{"BadKeyCode", "/GO_VPRED #\n/ENB_LGMP 1\n", "Invalid numeric input.",
                  "LightmapsEnabled", 0},
        // As the program refuses them: a size no lightmap can have.
        BadConfig{"NegativeTexelSize", "/SET_MAGL 9729\n/SET_KSJL -8\n",
                  "Invalid lightmap setting: SET_KSJL -8 (a texel size of more than 0 world "
                  "units, finite; 0 for the usual 8).",
                  "LightmapMagFilter", 9729},
        BadConfig{"InfiniteTexelSize", "/SET_KSJL 1e39\n/set_ftr 0.5\n",
                  "Invalid lightmap setting: SET_KSJL 1e+39 (a texel size of more than 0 world "
                  "units, finite; 0 for the usual 8).",
                  "Friction", 0}),
    [](const auto& c) { return std::string(c.param.Name); });

TEST_F(ConfigCommand, UsageErrorsExitWithTwo) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"config"}, {"config", "a", "b"}, {"config", "--bogus", "a"}}) {
        const ToolResult r = Run(args);
        EXPECT_EQ(r.Status, 2);
        EXPECT_TRUE(r.Out.empty());
        EXPECT_NE(r.Err.find("usage: vxtool config FILE"), std::string::npos) << r.Err;
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    }
}

TEST_F(ConfigCommand, HelpNamesEveryCommand) {
    const ToolResult r = Run({"--help"});
    EXPECT_EQ(r.Status, 0);
    for (const char* usage :
         {"vxtool config FILE", "vxtool mesh FILE [--recenter]",
          "vxtool scene FILE [--lights FILE] [--config FILE] [--lightmaps DIR]",
          "vxtool lightmap --lights FILE [--texel-size S] X1 Y1 Z1 X2 Y2 Z2 X3 Y3 Z3",
          "vxtool replay [--frames N] [--script FILE]"})
        EXPECT_NE(r.Out.find(usage), std::string::npos) << usage;
    EXPECT_EQ(Run({}).Status, 2);
    EXPECT_EQ(Run({"nosuchcommand"}).Status, 2);
}

}  // namespace
}  // namespace test

}  // namespace vx
