// The video keyword ENB_ATLS that switches the lightmap atlas on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/VideoSettings.h"
#include "tests/support/TempDir.h"

namespace vx {

namespace {

struct AtlasFlagCase {
    const char* name;
    std::string text;
    bool expected;
};

class AtlasKeyword : public test::TempDirTest, public ::testing::WithParamInterface<AtlasFlagCase> {};

TEST_P(AtlasKeyword, ReadLikeTheOtherFlags) {
    const AtlasFlagCase& c = GetParam();
    // Each case starts from fresh settings, so Absent, whose text lacks the keyword, passes only
    // if the flag is off by default.
    VideoSettings v;
    LoadVideoSettings(Write("VXcfg.txt", c.text), v);
    EXPECT_EQ(v.AtlasEnabled, c.expected);
}

// The flag is on only when the low byte of the number equals 1: 257 is 256 + 1 and turns it on,
// 256 leaves a low byte of 0, and 2 is not 1 although it is nonzero. The keyword is case-sensitive
// and may stand in the middle of a line.
const std::vector<AtlasFlagCase> kAtlasFlagCases = {
    {"Absent", "/ENB_LGMP 1\n", false},
    {"One", "/ENB_ATLS 1\n", true},
    {"LowByteOne", "/ENB_ATLS 257\n", true},
    {"Zero", "/ENB_ATLS 0\n", false},
    {"Two", "/ENB_ATLS 2\n", false},
    {"LowByteZero", "/ENB_ATLS 256\n", false},
    {"LastWins", "/ENB_ATLS 1\n/ENB_ATLS 0\n", false},
    // One separator character is dropped: the value's first digit goes with it.
    {"NoBlankLosesTheDigit", "/ENB_ATLS1\n", false},
    {"WrongCase", "/enb_atls 1\n", false},
    {"AmongFreeText", "Atlas: /ENB_ATLS 1 drawn from pages\n", true},
};

// The case name becomes the test name's suffix, so names must be unique and hold no blanks or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, AtlasKeyword, ::testing::ValuesIn(kAtlasFlagCases),
                         [](const auto& param) { return std::string(param.param.name); });

class AtlasKeywordFile : public test::TempDirTest {};

TEST_F(AtlasKeywordFile, LeavesTheOtherVideoSettingsAlone) {
    VideoSettings v;
    // ENB_ATLS stands between other keywords, so misreading its value would show in the settings
    // that follow it.
    LoadVideoSettings(Write("VXcfg.txt",
                            "/SET_MAGL 9729\n/ENB_ATLS 1\n/SET_MINL 9987\n/ENB_LGMP 1\n"
                            "/SET_DEVM 1 2 3\n/ENB_TXMP 1\n"),
                      v);
    EXPECT_TRUE(v.AtlasEnabled);
    EXPECT_EQ(v.LightmapMagFilter, 9729);
    EXPECT_EQ(v.LightmapMinFilter, 9987);
    EXPECT_TRUE(v.LightmapsEnabled);
    EXPECT_TRUE(v.TexturesEnabled);
    // The third of the values 1 2 3.
    EXPECT_EQ(v.DisplayMode[2], 3);
    // Nothing in the text gives 8, so this is the value held without a keyword.
    EXPECT_EQ(v.LightmapTexelSize, 8.0f);
}

TEST_F(AtlasKeywordFile, MissingFileLeavesItOff) {
    VideoSettings v;
    // No file of this name is written here; the load must return normally, since an exception
    // would fail the test.
    LoadVideoSettings(Path("none.txt"), v);
    EXPECT_FALSE(v.AtlasEnabled);
}

}  // namespace

}  // namespace vx
