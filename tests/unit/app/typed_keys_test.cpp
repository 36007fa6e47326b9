// Typed characters: every matching command in its order, the fixed "0" key,
// and the held-key table.
#include <gtest/gtest.h>

#include "world/World.h"

namespace vx {

namespace {

// Gives each test its own world, so a toggle or counter from one case cannot leak into the next.
// Letters are bound in upper case; the 'g' row below shows that a lower-case character still
// matches. Fields not set here keep the defaults of World, which the 'q' row states: field of view
// 90, interval 13, lightmaps off.
vx::World WithBindings() {
    vx::World w;
    w.Bindings[kKeyReverseGravity] = 'G';
    w.Bindings[kKeyClose] = 27;
    w.Bindings[kKeyFovUp] = ']';
    w.Bindings[kKeyFovDown] = '[';
    w.Bindings[kKeyScreenshot] = 'P';
    w.Bindings[kKeyFrameIntervalDown] = '=';
    w.Bindings[kKeyFrameIntervalUp] = '-';
    // Three different components, so that a test can tell a flipped Z from a change to X or Y.
    w.Player.Gravity = {0.5f, -1, 0.15f};
    return w;
}

TEST(TypedKeys, EachCommandChangesItsValue) {
    struct Case {
        uint8_t key;
        float fov;
        int32_t interval;
        bool lightmaps;
        float gravityZ;
        unsigned commands;
    } cases[] = {
        {']', 91, 13, false, 0.15f, vx::kNoCommand},
        {'[', 89, 13, false, 0.15f, vx::kNoCommand},
        {'=', 90, 12, false, 0.15f, vx::kNoCommand},
        {'-', 90, 14, false, 0.15f, vx::kNoCommand},
        {'g', 90, 13, false, -0.15f, vx::kNoCommand},  // lower case matches the binding
        {'0', 90, 13, true, 0.15f, vx::kNoCommand},
        {27, 90, 13, false, 0.15f, vx::kCloseCommand},
        {'p', 90, 13, false, 0.15f, vx::kScreenshotCommand},
        {'q', 90, 13, false, 0.15f, vx::kNoCommand},
    };
    for (const Case& c : cases) {
        vx::World w = WithBindings();
        EXPECT_EQ(w.KeyPress(c.key), c.commands) << c.key;
        EXPECT_EQ(w.Fov, c.fov) << c.key;
        EXPECT_EQ(w.FrameInterval, c.interval) << c.key;
        EXPECT_EQ(w.Video.LightmapsEnabled, c.lightmaps) << c.key;
        EXPECT_EQ(w.Player.Gravity.Z, c.gravityZ) << c.key;
    }
}

// One press of '0' must do three things: toggle the lightmaps through the fixed key, raise the
// field of view from 90 to 91, and return the screenshot command.
TEST(TypedKeys, OneCharacterRunsEveryCommandItMatches) {
    vx::World w = WithBindings();
    w.Bindings[kKeyFovUp] = '0';  // shares the fixed lightmap key
    w.Bindings[kKeyScreenshot] = '0';
    EXPECT_EQ(w.KeyPress('0'), vx::kScreenshotCommand);
    EXPECT_TRUE(w.Video.LightmapsEnabled);
    EXPECT_EQ(w.Fov, 91);
}

TEST(TypedKeys, RepeatedCommandsHaveNoBounds) {
    vx::World w = WithBindings();
    // The interval starts at 13, so 14 steps down give 13 - 14 = -1: nothing stops it at zero.
    for (int i = 0; i < 14; ++i) w.KeyPress('=');
    EXPECT_EQ(w.FrameInterval, -1);
    w.KeyPress('g');
    w.KeyPress('g');
    EXPECT_EQ(w.Player.Gravity.X, 0.5f);
    EXPECT_EQ(w.Player.Gravity.Y, -1);
    EXPECT_EQ(w.Player.Gravity.Z, 0.15f);
}

TEST(HeldKeys, OnlyTheLowEightBitsOfTheCodeCount) {
    vx::World w;
    // 0x141 is 321, and 321 & 255 = 65, the code of 'A'.
    w.KeyDown(0x141);  // low 8 bits: 'A'
    EXPECT_TRUE(w.KeyState['A']);
    w.KeyUp('A');
    EXPECT_FALSE(w.KeyState['A']);
}

TEST(MouseLook, OffsetFromTheCentreTurnsTheView) {
    vx::World w;
    w.MouseLook(650, 350, 640, 360);  // 10 right, 10 up
    EXPECT_EQ(w.Heading, 3.0f);
    EXPECT_EQ(w.Pitch, -3.0f);
    // A pointer on the centre has offset zero, so the angles from the first call must stay: they
    // accumulate and are not recomputed from the pointer.
    w.MouseLook(640, 360, 640, 360);
    EXPECT_EQ(w.Heading, 3.0f);
    EXPECT_EQ(w.Pitch, -3.0f);
}

}  // namespace

}  // namespace vx
