// vxtool lightmap: one triangle's lightmap, texel by texel.
#include "VxtoolRun.h"

#include <cstdio>
#include <cstdlib>

namespace vx {

namespace test {
namespace {

using LightmapCommand = VxtoolTest;

// Three corners as X Y Z command-line words, appended after the options: a base of 64 along X and
// an apex 24 up Y, all in the plane z = 0. At a texel size of 8 that is 8 by 3 texels.
const std::vector<std::string> kExampleCorners = {"0", "0", "0", "64", "0", "0", "32", "24", "0"};

// The command takes no texel size here, so the usual 8 applies. The light stands 10 above (8, 8,
// 0), with intensity 200 and falloff 1.
TEST_F(LightmapCommand, ReproducesTheWorkedExample) {
    std::vector<std::string> args{"lightmap", "--lights", Write("l.txt", "1\n8 8 10 200 1\n")};
    args.insert(args.end(), kExampleCorners.begin(), kExampleCorners.end());
    const ToolResult r = Run(args);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const Json j = Json::parse(r.Out);
    // 8 base texels + 6 is 14 and 3 height texels + 6 is 9; both sides come out as 16.
    EXPECT_EQ(j["Width"], 16);
    EXPECT_EQ(j["Height"], 16);
    // Times 16 these are texels (3, 3), (11, 3) and (7, 6): the triangle starts 3 texels in from
    // the map's edge.
    const float coords[3][2] = {{0.1875f, 0.1875f}, {0.6875f, 0.1875f}, {0.4375f, 0.375f}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(F(j["Coords"][k][0]), coords[k][0]) << k;
        EXPECT_EQ(F(j["Coords"][k][1]), coords[k][1]) << k;
    }
    const Json& t = j["Texels"];
    ASSERT_EQ(t.size(), 16u);
    ASSERT_EQ(t[0].size(), 16u);
    // Rows come first. Each value is 60 ambient + 200 - distance, with the fraction dropped: texel
    // (4, 4) lies at world (8, 8, 0), so 260 - 10 = 250, and the corner at the origin gives 260 -
    // 15.1, so 244.
    EXPECT_EQ(t[4][4], 250);   // distance 10
    EXPECT_EQ(t[3][3], 244);   // distance sqrt(228)
    EXPECT_EQ(t[3][11], 202);  // row 3, column 11
    EXPECT_EQ(t[6][7], 229);   // row 6, column 7
}

TEST_F(LightmapCommand, TexelSizeAndALightBehind) {
    // The light below the plane adds nothing; texel size 16 halves the map.
    std::vector<std::string> args{"lightmap", "--texel-size", "16", "--lights",
                                  Write("l.txt", "1\n8 8 -10 200 1\n")};
    args.insert(args.end(), kExampleCorners.begin(), kExampleCorners.end());
    const ToolResult r = Run(args);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const Json j = Json::parse(r.Out);
    EXPECT_EQ(j["Width"], 16);  // base 4 texels + 6
    EXPECT_EQ(j["Height"], 8);  // height 1.5 + 6
    // 60 is the ambient alone, expected in the margin texels as well as inside the triangle.
    for (const Json& row : j["Texels"])
        for (const Json& v : row) ASSERT_EQ(v, 60);
}

TEST_F(LightmapCommand, BadArguments) {
    const std::string lights = Write("l.txt", "0\n");
    // Wrong counts and words that are not numbers exit with 2 and the usage line. "nan" belongs
    // here, while an infinite or negative size parses as a number and exits with 1.
    const std::vector<std::vector<std::string>> usage = {
        {"lightmap", "0", "0", "0", "64", "0", "0", "32", "24", "0"},                // no --lights
        {"lightmap", "--lights", lights, "0", "0", "0", "64", "0", "0", "32", "24"},  // 8 numbers
        {"lightmap", "--lights", lights, "0", "0", "0", "64", "0", "0", "32", "x", "0"},
        {"lightmap", "--lights", lights, "--texel-size", "big", "0", "0", "0", "1", "0", "0", "0", "1", "0"},
        {"lightmap", "--lights", lights, "--texel-size", "nan", "0", "0", "0", "1", "0", "0", "0", "1", "0"},
    };
    for (const auto& args : usage) {
        const ToolResult r = Run(args);
        EXPECT_EQ(r.Status, 2) << r.Err;
        EXPECT_NE(r.Err.find("usage: vxtool lightmap"), std::string::npos) << r.Err;
    }
    // The corners are valid, so the unreadable lights file is the only error left, and it exits
    // with 1.
    std::vector<std::string> missing{"lightmap", "--lights", Path("none.txt")};
    missing.insert(missing.end(), kExampleCorners.begin(), kExampleCorners.end());
    const ToolResult r = Run(missing);
    EXPECT_EQ(r.Status, 1);
    // The box text last, the file before it.
    EXPECT_EQ(r.Err, Path("none.txt") + ": no such file\nFile not found.\n");
}

// The sizes SET_KSJL refuses are refused here with the program's text, for
// the corners and inside a level alike; 0 stays as given.
TEST_F(LightmapCommand, TexelSizesTheProgramRefusesAreRefused) {
    const std::string lights = Write("l.txt", "1\n8 8 10 200 1\n");
    const std::string scene = Write("s.gms", "0\n0\n" + BoxBlock({0, 0, 0}, {64, 64, 64}));
    const std::string range =
        " (a texel size of more than 0 world units, finite; 0 for the usual 8).\n";
    // 1e39 fits a double but is beyond the largest float, about 3.4e38, so it counts as infinite.
    for (const char* size : {"-8", "1e39", "-inf"}) {
        std::vector<std::string> corners{"lightmap", "--lights", lights, "--texel-size", size};
        corners.insert(corners.end(), kExampleCorners.begin(), kExampleCorners.end());
        const std::vector<std::string> inLevel{"lightmap", "--scene", scene, "--mesh", "0",
                                               "--triangle", "0", "--lights", lights,
                                               "--texel-size", size};
        for (const auto& args : {corners, inLevel}) {
            SCOPED_TRACE(std::string(size) + " " + args[1]);
            const ToolResult r = Run(args);
            EXPECT_EQ(r.Status, 1);
            EXPECT_EQ(r.Out, "");
            char shown[32];
            // The message prints the size in %g form, so 1e39 is expected as "1e+39".
            std::snprintf(shown, sizeof shown, "%g", std::strtod(size, nullptr));
            EXPECT_EQ(r.Err, "Invalid lightmap setting: --texel-size " + std::string(shown) + range);
        }
    }
    // In the configuration file 0 turns into 8, but on the command line it does not: the bake is
    // tried with 0 and fails on the map's size, not on the range check.
    std::vector<std::string> zero{"lightmap", "--lights", lights, "--texel-size", "0"};
    zero.insert(zero.end(), kExampleCorners.begin(), kExampleCorners.end());
    const ToolResult r = Run(zero);
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("Lightmap too large"), std::string::npos) << r.Err;
}

}  // namespace
}  // namespace test

}  // namespace vx
