// The input settings (mouse, gamepad, Alt+Enter) read from the configuration
// file beside the other families: one table row a file and what it gives.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "config/InputSettings.h"
#include "platform/base/error.h"
#include "tests/support/TempDir.h"

namespace vx {

namespace {

// Runs LoadInputSettings over a table of small configuration texts and compares the five resulting
// fields, and the start of any error text, with the row. Each text is written to a temporary
// folder and loaded into a default-constructed InputSettings. Expected values come from applying a
// row's lambda to another default object, so a row names only the fields it sets. A separate
// fixture covers a path with no file behind it.
InputSettings Input(const std::function<void(InputSettings&)>& change) {
    InputSettings s;
    change(s);
    return s;
}

struct InputCase {
    const char* name;
    std::string text;
    InputSettings expected;
    // Empty: read without error; otherwise the error's text starts so.
    std::string error = "";
};

// Keywords match whole and by case: the first row's /set_msen and /SET_MSE must leave the defaults
// alone. A switch given 257 is on and one given 2 is off, which fits a test of the low byte for 1
// (257 mod 256 = 1).
const InputCase kInputCases[] = {
    {"NoneGivenKeepsTodaysBehaviour",
     "/ENB_LGMP 1\n/GO_VPRED W\n/set_msen 2\n/SET_MSE\n", Input([](InputSettings&) {})},
    {"MouseSensitivity", "/SET_MSEN 0.15\n", Input([](InputSettings& s) { s.MouseDegreesPerPixel = 0.15; })},
    {"MouseSensitivityInteger", "/SET_MSEN 1\n", Input([](InputSettings& s) { s.MouseDegreesPerPixel = 1; })},
    {"MouseSensitivityZeroTurnsNothing", "/SET_MSEN 0\n",
     Input([](InputSettings& s) { s.MouseDegreesPerPixel = 0; })},
    {"MouseSensitivityLargest", "/SET_MSEN 90\n", Input([](InputSettings& s) { s.MouseDegreesPerPixel = 90; })},
    {"RestOfLineSkipped", "/SET_MSEN 0.5 /SET_MSEN 2\n",
     Input([](InputSettings& s) { s.MouseDegreesPerPixel = 0.5; })},
    {"LastOneWins", "/SET_MSEN 0.5\n/SET_MSEN 0.25\n",
     Input([](InputSettings& s) { s.MouseDegreesPerPixel = 0.25; })},
    {"InvertedLook", "/ENB_INVY 1\n", Input([](InputSettings& s) { s.InvertVertical = true; })},
    {"InvertedLook257", "/ENB_INVY 257\n", Input([](InputSettings& s) { s.InvertVertical = true; })},
    {"InvertedLook2IsOff", "/ENB_INVY 2\n", Input([](InputSettings&) {})},
    {"Gamepad", "/ENB_GPAD 1\n/SET_GSEN 4.5\n", Input([](InputSettings& s) {
         s.GamepadEnabled = true;
         s.GamepadDegreesPerFrame = 4.5;
     })},
    {"AltEnter", "/ENB_ALTE 1\n", Input([](InputSettings& s) { s.WindowToggle = true; })},
    {"AllAmongOtherSettings",
     "/ENB_ATLS 1\n/SET_MSEN 0.2\n/ENB_INVY 1\nfree text\n/SET_GSEN 2\n/ENB_GPAD 1\n/ENB_ALTE 1\n",
     Input([](InputSettings& s) { s = {0.2, true, true, 2, true}; })},
    // Refused: what does not convert (error 106), a rate out of 0..90. The
    // settings read before stay.
    {"LettersStop", "/ENB_INVY 1\n/SET_MSEN fast\n", Input([](InputSettings& s) { s.InvertVertical = true; }),
     "Invalid numeric input"},
    {"NegativeMouse", "/SET_MSEN -0.3\n", Input([](InputSettings&) {}),
     "Invalid input setting: SET_MSEN -0.3 (0 to 90 degrees a pixel)"},
    {"TooFastMouse", "/SET_MSEN 91\n", Input([](InputSettings&) {}),
     "Invalid input setting: SET_MSEN 91 (0 to 90 degrees a pixel)"},
    {"NegativePad", "/ENB_GPAD 1\n/SET_GSEN -2\n", Input([](InputSettings& s) { s.GamepadEnabled = true; }),
     "Invalid input setting: SET_GSEN -2 (0 to 90 degrees a frame)"},
    {"TooFastPad", "/SET_GSEN 1e9\n", Input([](InputSettings&) {}), "Invalid input setting: SET_GSEN"},
};

class InputSettingCases : public test::TempDirTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(InputSettingCases, Load) {
    const InputCase& c = GetParam();
    // Kept outside the try so that settings loaded before a throw can still be compared: in
    // LettersStop, InvertVertical must be true although the next line fails.
    InputSettings s;
    std::string error = "";
    try {
        LoadInputSettings(Write("VXcfg.txt", c.text), s);
    } catch (const VxError& e) {
        error = e.what();
    }
    // An empty expectation needs its own branch: the prefix comparison below would cut any error
    // to zero characters and so accept it.
    if (c.error.empty())
        EXPECT_EQ(error, "");
    else
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    // Compared exactly, without a tolerance, so 0.15 in the file must give the same double as the
    // literal 0.15 in the row.
    EXPECT_EQ(s.MouseDegreesPerPixel, c.expected.MouseDegreesPerPixel);
    EXPECT_EQ(s.InvertVertical, c.expected.InvertVertical);
    EXPECT_EQ(s.GamepadEnabled, c.expected.GamepadEnabled);
    EXPECT_EQ(s.GamepadDegreesPerFrame, c.expected.GamepadDegreesPerFrame);
    EXPECT_EQ(s.WindowToggle, c.expected.WindowToggle);
}

// Row names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(All, InputSettingCases, ::testing::ValuesIn(kInputCases),
                         [](const ::testing::TestParamInfo<InputCase>& p) { return std::string(p.param.name); });

class InputSettingFiles : public test::TempDirTest {};

TEST_F(InputSettingFiles, MissingFileChangesNothing) {
    InputSettings s;
    // Set beforehand to show that loading does not reset the object when there is no file.
    s.MouseDegreesPerPixel = 0.5;
    EXPECT_NO_THROW(LoadInputSettings(Path("VXcfg.txt"), s));
    EXPECT_EQ(s.MouseDegreesPerPixel, 0.5);
    EXPECT_FALSE(s.GamepadEnabled);
}

}  // namespace

}  // namespace vx
