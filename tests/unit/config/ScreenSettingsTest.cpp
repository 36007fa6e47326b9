// The screen settings (overlay backing, fixed time step, loading screen)
// read from the configuration file: one table row a file and what it gives.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "config/ScreenSettings.h"
#include "platform/base/error.h"
#include "tests/support/TempDir.h"

namespace vx {

namespace {

// Loads short configuration texts through LoadScreenSettings and checks the three on/off fields
// and the start of any error text. Each table row is written to a temporary file and read into
// default settings. Its expected value is a default object changed by the row's lambda. A last
// test loads from a path with no file and expects neither an error nor a change.
ScreenSettings Screen(const std::function<void(ScreenSettings&)>& change) {
    ScreenSettings s;
    change(s);
    return s;
}

struct ScreenCase {
    const char* name;
    std::string text;
    ScreenSettings expected;
    std::string error = "";  // empty: read without error; otherwise how the error starts
};

// LettersStop shows that loading ends at the bad value: the backdrop set before it stays on, while
// /ENB_FIXT 1 after it has no effect. In the row on repeated lines, the second /ENB_LOAD wins with
// 0, and the 1 further along that line is ignored.
const ScreenCase kScreenCases[] = {
    {"NoneGivenKeepsTodaysBehaviour", "/ENB_LGMP 1\n/enb_hudb 1\n/ENB_HUD 1\n/ENB_FIX\n",
     Screen([](ScreenSettings&) {})},
    {"Backdrop", "/ENB_HUDB 1\n", Screen([](ScreenSettings& s) { s.OverlayBackdrop = true; })},
    {"FixedStep", "/ENB_FIXT 1\n", Screen([](ScreenSettings& s) { s.FixedTimeStep = true; })},
    {"LoadingScreen", "/ENB_LOAD 1\n", Screen([](ScreenSettings& s) { s.LoadingScreen = true; })},
    {"ZeroIsOff", "/ENB_HUDB 0\n/ENB_FIXT 0\n/ENB_LOAD 0\n", Screen([](ScreenSettings&) {})},
    {"TwoIsOff257IsOn", "/ENB_HUDB 2\n/ENB_FIXT 257\n",
     Screen([](ScreenSettings& s) { s.FixedTimeStep = true; })},
    {"LastOneWinsRestOfLineSkipped", "/ENB_LOAD 1\n/ENB_LOAD 0 /ENB_LOAD 1\n",
     Screen([](ScreenSettings&) {})},
    {"AllAmongOtherSettings", "/ENB_ATLS 1\n/ENB_HUDB 1\nfree text\n/SET_MSEN 2\n/ENB_FIXT 1\n/ENB_LOAD 1\n",
     Screen([](ScreenSettings& s) { s = {true, true, true}; })},
    {"LettersStop", "/ENB_HUDB 1\n/ENB_LOAD yes\n/ENB_FIXT 1\n",
     Screen([](ScreenSettings& s) { s.OverlayBackdrop = true; }), "Invalid numeric input"},
};

class ScreenSettingCases : public test::TempDirTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ScreenSettingCases, Load) {
    const ScreenCase& c = GetParam();
    // Lives outside the try so that its fields can be checked after a throw too.
    ScreenSettings s;
    std::string error = "";
    try {
        LoadScreenSettings(Write("VXcfg.txt", c.text), s);
    } catch (const VxError& e) {
        error = e.what();
    }
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    // Needed beside the prefix check, which any error passes when the row expects none, since zero
    // characters are then compared.
    EXPECT_EQ(error.empty(), c.error.empty()) << error;
    EXPECT_EQ(s.OverlayBackdrop, c.expected.OverlayBackdrop);
    EXPECT_EQ(s.FixedTimeStep, c.expected.FixedTimeStep);
    EXPECT_EQ(s.LoadingScreen, c.expected.LoadingScreen);
}

INSTANTIATE_TEST_SUITE_P(All, ScreenSettingCases, ::testing::ValuesIn(kScreenCases),
                         [](const ::testing::TestParamInfo<ScreenCase>& p) { return std::string(p.param.name); });

class ScreenSettingFiles : public test::TempDirTest {};

TEST_F(ScreenSettingFiles, MissingFileChangesNothing) {
    ScreenSettings s;
    // Turned on first, so a loader that reset the settings for a missing file would fail here.
    s.LoadingScreen = true;
    EXPECT_NO_THROW(LoadScreenSettings(Path("VXcfg.txt"), s));
    EXPECT_TRUE(s.LoadingScreen);
    EXPECT_FALSE(s.OverlayBackdrop);
    EXPECT_FALSE(s.FixedTimeStep);
}

}  // namespace

}  // namespace vx
