// The gamepad as the player's input: the sticks' dead zone, the left stick
// and the held buttons as the same command the keys give, the typed
// commands of the other buttons, the right stick's look and the mouse
// look's sensitivity and inversion, and the virtual pad's script.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/base/error.h"
#include "player/PlayerCommand.h"
#include "tests/support/MeshBuilder.h"
#include "tests/support/TempDir.h"
#include "world/Gamepad.h"
#include "world/ReplayScript.h"
#include "world/World.h"

namespace vx {

namespace {

// The tilt runs linearly from 0 at the edge of the dead zone to 1 at 32767, so with N = 32767 -
// kStickDeadZone the first step outside is 1/N. The halfway row divides N by two as an integer.
// Its expected 0.5 - 0.5/N holds because N is odd: (N - 1)/2 steps over N. A change of
// kStickDeadZone that makes N even needs a different expected value there.
TEST(StickTilt, DeadZoneThenEvenlyToTheEnds) {
    struct Case {
        int16_t raw;
        double tilt;
    } cases[] = {
        {0, 0},
        {kStickDeadZone, 0},
        {-kStickDeadZone, 0},
        {kStickDeadZone + 1, 1.0 / (32767 - kStickDeadZone)},
        {-kStickDeadZone - 1, -1.0 / (32767 - kStickDeadZone)},
        {int16_t(kStickDeadZone + (32767 - kStickDeadZone) / 2), 0.5 - 0.5 / (32767 - kStickDeadZone)},
        {32767, 1},
        {-32767, -1},
        {-32768, -1},  // one step further than the positive end: still full tilt
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(StickTilt(c.raw), c.tilt) << c.raw;
}

// The command's actions as in test_command.cpp: "F" Forward, "B" Back,
// "L" Left, "R" Right, "J" Jump, "C" NoCollision, "Z" Freeze, "S" Stop,
// "N" NoFriction, "-" for each action that is off.
std::string Actions(const PlayerCommand& c) {
    // Two passes: the first marks each action '*' or '-', the second replaces a '*' by the letter
    // at the same position. Back and Jump give "-*--*----" and then "-B--J----".
    std::string s;
    // The order here must match the letters below, since position alone ties an action to its
    // letter.
    for (bool on : {c.Forward, c.Back, c.Left, c.Right, c.Jump, c.NoCollision, c.Freeze, c.Stop,
                    c.NoFriction})
        s += on ? '*' : '-';
    const char* letters = "FBLRJCZSN";
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == '*') s[i] = letters[i];
    return s;
}

// A pad reading with the given left stick and button bits; the right stick keeps PadState's
// defaults. Negative ly is the stick pushed forward, positive ly pulled back.
PadState Pad(int16_t lx, int16_t ly, uint32_t buttons = 0) {
    PadState p;
    p.LeftX = lx;
    p.LeftY = ly;
    p.Buttons = buttons;
    return p;
}

// Pad and keys reach the command by separate ways, PadHeld and KeyState, and CommandFromHeld joins
// them. Neither overrides the other: the stick pulled back with W down gives both Back and
// Forward. The move threshold is inclusive: a stick at exactly kStickMoveThreshold holds Right,
// one step less holds nothing on either axis.
TEST(GamepadCommand, LeftStickAndButtonsHoldTheKeysActions) {
    struct Case {
        const char* name;
        PadState pad;
        const char* keys;  // held keys, bound as the bundled configuration binds them
        const char* expected;
    } cases[] = {
        {"Centred", Pad(0, 0), "", "---------"},
        {"Forward", Pad(0, -32768), "", "F--------"},
        {"Back", Pad(0, 32767), "", "-B-------"},
        {"Left", Pad(-20000, 0), "", "--L------"},
        {"Right", Pad(kStickMoveThreshold, 0), "", "---R-----"},
        {"LessThanHalfWayIsNothing", Pad(kStickMoveThreshold - 1, -(kStickMoveThreshold - 1)), "", "---------"},
        {"DiagonalHoldsTwo", Pad(30000, -30000), "", "F--R-----"},
        {"SouthJumps", Pad(0, 0, PadBit(PadButton::South)), "", "----J----"},
        {"EastStops", Pad(0, 0, PadBit(PadButton::East)), "", "-------S-"},
        {"WestStaysInTheAir", Pad(0, 0, PadBit(PadButton::West)), "", "------Z--"},
        {"LeftShoulderNoFriction", Pad(0, 0, PadBit(PadButton::LeftShoulder)), "", "--------N"},
        {"RightShoulderNoCollision", Pad(0, 0, PadBit(PadButton::RightShoulder)), "", "-----C---"},
        {"TypedButtonsHoldNothing",
         Pad(0, 0, PadBit(PadButton::North) | PadBit(PadButton::Start) | PadBit(PadButton::DpadUp)), "",
         "---------"},
        {"PadAndKeysTogether", Pad(0, 32767, PadBit(PadButton::South)), "W", "FB--J----"},
        {"KeysAloneAsBefore", Pad(0, 0), "WD", "F--R-----"},
    };
    for (const Case& c : cases) {
        World w;
        // Just the two keys used by the rows are bound. Jump, Stop and the other actions have no
        // key here, so their letters can come from the pad alone.
        w.Bindings[kKeyStepForward] = 'W';
        w.Bindings[kKeyStepRight] = 'D';
        for (const char* k = c.keys; *k; ++k) w.KeyDown(uint8_t(*k));
        w.GamepadInput(c.pad);
        EXPECT_EQ(Actions(CommandFromHeld(w.KeyState, w.Bindings, w.PadHeld)), c.expected) << c.name;
    }
}

// With no key down and every binding 0, both letters must come from the pad. A key binding of 0
// means never held, but that rule must not switch off the pad's own actions.
TEST(GamepadCommand, UnboundActionsAreHeldByThePad) {
    const HeldActions held = HeldFromPad(Pad(0, -32768, PadBit(PadButton::South)));
    EXPECT_EQ(Actions(CommandFromHeld({}, KeyBindings{}, held)), "F---J----");
}

TEST(GamepadCommand, StepMovesTheBodyAsTheForwardKeyDoes) {
    // The same body on the same floor, once with the forward key held and
    // once with the stick pushed forward: the same motion, frame by frame.
    World byKey, byPad;
    for (World* w : {&byKey, &byPad}) {
        // The body starts 0.5 deep in the floor, so the run includes contact, push-out and
        // friction and not just free fall.
        test::BuildOctahedron(w->Player, Vec3f{0, 0, 0.5f});
        w->Player.ProbeDepth = 1;
        w->Player.PushOut = 1;
        w->Player.Friction = 0.5f;
        w->Player.GroundSpeed = 0.5f;
        w->Player.AirSpeed = 0.25f;
        w->Player.Gravity = Vec3f{0, 0, 0.125f};
        w->Scene.Meshes.push_back(test::MakeFloor(0));
        w->Bindings[kKeyStepForward] = 'W';
        // A slanted heading makes forward act on both axes, so a wrong direction shows in X as
        // well as Y: a ground step of 0.5 at 30 degrees adds 0.25 to X and about 0.433 to Y.
        w->Heading = 30;
    }
    byKey.KeyDown('W');
    for (int f = 0; f < 20; ++f) {
        // The pad is read anew each frame, as a polled device would be, while the key went down
        // once before the loop and stays held. Positions are compared exactly, since both inputs
        // must lead to the same arithmetic.
        byPad.GamepadInput(Pad(0, -32768));
        byKey.Step();
        byPad.Step();
        EXPECT_EQ(byPad.Player.Position.X, byKey.Player.Position.X) << f;
        EXPECT_EQ(byPad.Player.Position.Y, byKey.Player.Position.Y) << f;
        EXPECT_EQ(byPad.Player.Position.Z, byKey.Player.Position.Z) << f;
    }
    // Guards against an empty success: two bodies that never moved would also agree in every
    // frame.
    EXPECT_GT(byPad.Player.Position.Y, 1.0f);
}

// Checks that a button acts when it goes down and not for as long as it is down. Settings change
// inside the World, while screenshot and close are handed back as the return value for the caller
// to carry out. The columns give the state after one press, so the starting values can be read
// from the Guide row: 90, 13, false, -1.
TEST(GamepadButtons, EachPressRunsItsCommandOnce) {
    struct Case {
        PadButton button;
        float fov;
        int32_t interval;
        bool lightmaps;
        float gravityZ;
        unsigned commands;
    } cases[] = {
        {PadButton::DpadUp, 91, 13, false, -1, kNoCommand},
        {PadButton::DpadDown, 89, 13, false, -1, kNoCommand},
        {PadButton::DpadLeft, 90, 12, false, -1, kNoCommand},
        {PadButton::DpadRight, 90, 14, false, -1, kNoCommand},
        {PadButton::North, 90, 13, false, 1, kNoCommand},
        {PadButton::LeftStick, 90, 13, true, -1, kNoCommand},
        {PadButton::Back, 90, 13, false, -1, kScreenshotCommand},
        {PadButton::Start, 90, 13, false, -1, kCloseCommand},
        {PadButton::Guide, 90, 13, false, -1, kNoCommand},
        {PadButton::RightStick, 90, 13, false, -1, kNoCommand},
        {PadButton::South, 90, 13, false, -1, kNoCommand},  // held, not typed
    };
    for (const Case& c : cases) {
        World w;  // no key bound: the pad's commands do not need bindings
        // Gravity must not be zero here, or the reversal by North (-1 to 1) could not be seen.
        w.Player.Gravity = {0, 0, -1};
        const PadState down = Pad(0, 0, PadBit(c.button));
        EXPECT_EQ(w.GamepadInput(down), c.commands) << int(c.button);
        // Held down for more frames: nothing more.
        EXPECT_EQ(w.GamepadInput(down), kNoCommand) << int(c.button);
        // The settings are checked after the second reading, so a repeat while held would show:
        // DpadUp would have reached 92 and not 91, and North would have turned gravity back to -1.
        EXPECT_EQ(w.Fov, c.fov) << int(c.button);
        EXPECT_EQ(w.FrameInterval, c.interval) << int(c.button);
        EXPECT_EQ(w.Video.LightmapsEnabled, c.lightmaps) << int(c.button);
        EXPECT_EQ(w.Player.Gravity.Z, c.gravityZ) << int(c.button);
        // Let go and pressed again: once more.
        EXPECT_EQ(w.GamepadInput(Pad(0, 0)), kNoCommand) << int(c.button);
        // The reading with no buttons in between is what makes this a new press; Back and Start
        // must return their command again.
        EXPECT_EQ(w.GamepadInput(down), c.commands) << int(c.button);
    }
}

TEST(GamepadButtons, PulledOutLetsEverythingGo) {
    World w;
    // Forward and Jump are held first, so the dashes at the end prove a release. Each reading
    // replaces the pad's held actions as a whole and does not add to them.
    w.GamepadInput(Pad(0, -32768, PadBit(PadButton::South)));
    w.GamepadInput(PadState{});  // what the program reads with no pad plugged in
    EXPECT_EQ(Actions(CommandFromHeld(w.KeyState, w.Bindings, w.PadHeld)), "---------");
}

// The mouse turns by pixels from the centre times its sensitivity (10 * 0.3 = 3 degrees), the
// stick by its tilt times the degrees per frame, so full tilt at 2.5 gives 2.5. Inversion flips
// the pitch of both devices and leaves the heading alone. A sensitivity of 0 switches the mouse
// off.
TEST(Look, MouseAndRightStickWithSensitivityAndInversion) {
    struct Case {
        const char* name;
        double mouse, pad;  // SET_MSEN, SET_GSEN
        bool invert;        // ENB_INVY
        int dx, dy;         // cursor offset
        int16_t rx, ry;     // right stick
        float heading, pitch;
    } cases[] = {
        {"MouseAsBefore", 0.3, 3, false, 10, -10, 0, 0, 3.0f, -3.0f},
        {"MouseSlower", 0.15, 3, false, 20, 40, 0, 0, 3.0f, 6.0f},
        {"MouseInverted", 0.3, 3, true, 10, -10, 0, 0, 3.0f, 3.0f},
        {"MouseOff", 0, 3, false, 100, 100, 0, 0, 0, 0},
        {"StickFullRightAndDown", 0.3, 3, false, 0, 0, 32767, 32767, 3, 3},
        {"StickFullLeftAndUp", 0.3, 2.5, false, 0, 0, -32768, -32768, -2.5f, -2.5f},
        {"StickInverted", 0.3, 3, true, 0, 0, 0, -32768, 0, 3},
        {"StickInTheDeadZone", 0.3, 3, false, 0, 0, kStickDeadZone, -kStickDeadZone, 0, 0},
        {"MouseAndStick", 0.3, 3, false, 10, 0, 32767, 0, 6, 0},
    };
    for (const Case& c : cases) {
        World w;
        w.Input.MouseDegreesPerPixel = c.mouse;
        w.Input.GamepadDegreesPerFrame = c.pad;
        w.Input.InvertVertical = c.invert;
        // The last two arguments are the centre the cursor offset is measured from.
        w.MouseLook(640 + c.dx, 360 + c.dy, 640, 360);
        PadState p;
        p.RightX = c.rx;
        p.RightY = c.ry;
        // Mouse and stick act on the same World, so their turns add up: 3 degrees from each makes
        // the 6 of the last row.
        w.GamepadInput(p);
        EXPECT_FLOAT_EQ(w.Heading, c.heading) << c.name;
        EXPECT_FLOAT_EQ(w.Pitch, c.pitch) << c.name;
    }
}

TEST(Look, DefaultMouseTurnsExactlyAsBefore) {
    // 0.3 as a double, the arithmetic of the program before SET_MSEN.
    World w;
    // The moves accumulate in one World, so rounding to float after each move is part of what is
    // compared. The heading goes through about 0.3, 2.4, -1.5 and 98.4, the pitch through the same
    // with opposite sign; the last pitch, about -98.4, shows that MouseLook does not stop at 90
    // degrees.
    for (int dx : {1, 7, -13, 333}) {
        // Both expected values must be computed before MouseLook, which overwrites the angles they
        // start from.
        const float heading = float(double(w.Heading) + double(dx) * 0.3);
        const float pitch = float(double(w.Pitch) + double(-dx) * 0.3);
        w.MouseLook(640 + dx, 360 - dx, 640, 360);
        EXPECT_EQ(w.Heading, heading);
        EXPECT_EQ(w.Pitch, pitch);
    }
}

class PadScriptFiles : public test::TempDirTest {};

// Comment lines and blank lines give no event, and leading spaces or a tab between words are
// accepted, so these eight lines make six events.
TEST_F(PadScriptFiles, ReadsEveryKindOfChange) {
    const std::string path = Write("pad.txt",
                                   "# turn, then walk\n"
                                   "\n"
                                   "10 axis rightx 32767\n"
                                   "  12\taxis lefty -32768\n"
                                   "12 button south 1\n"
                                   "13 button dpright 0\n"
                                   "20 unplug\n"
                                   "30 plug\n");
    const std::vector<PadScriptEvent> e = ReadPadScript(path);
    // An ASSERT, because the checks below index up to e[5] and would read past the end of a
    // shorter list.
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].Frame, 10);
    EXPECT_EQ(e[0].Kind, PadScriptEvent::Axis);
    // What Index means depends on Kind: for an axis its number (lefty is 1, rightx is 2), for a
    // button its PadButton value.
    EXPECT_EQ(e[0].Index, 2);
    EXPECT_EQ(e[0].Value, 32767);
    EXPECT_EQ(e[1].Index, 1);
    EXPECT_EQ(e[1].Value, -32768);
    EXPECT_EQ(e[2].Kind, PadScriptEvent::Button);
    EXPECT_EQ(e[2].Index, int(PadButton::South));
    EXPECT_EQ(e[2].Value, 1);
    EXPECT_EQ(e[3].Index, int(PadButton::DpadRight));
    EXPECT_EQ(e[3].Value, 0);
    EXPECT_EQ(e[4].Kind, PadScriptEvent::Unplug);
    EXPECT_EQ(e[5].Kind, PadScriptEvent::Plug);
    EXPECT_EQ(e[5].Frame, 30);
}

TEST_F(PadScriptFiles, BadLinesNameTheFileLineAndFault) {
    struct Case {
        const char* line;
        const char* error;  // after "<file>: line 2: "
    } cases[] = {
        {"0 plug", "\"0\" is not a frame number"},
        {"5", "a change (axis, button, unplug or plug) must follow the frame number"},
        {"5 axis leftz 0", "unknown axis \"leftz\""},
        {"5 axis leftx 32768", "\"32768\" is not an axis value (-32768..32767)"},
        {"5 axis leftx", "\"axis\" takes an axis and a value"},
        {"5 button a 1", "unknown button \"a\""},
        {"5 button south 2", "\"2\" is not a button state (1 down, 0 up)"},
        {"5 plug now", "\"plug\" takes nothing after it"},
        {"5 shake", "unknown change \"shake\""},
    };
    for (const Case& c : cases) {
        const std::string path = Write("pad.txt", std::string("1 plug\n") + c.line + "\n");
        // Stays empty if nothing is thrown, and the comparison below then fails for that row.
        std::string error;
        try {
            ReadPadScript(path);
        } catch (const VxError& e) {
            error = e.what();
        }
        const std::string start = path + ": line 2: " + c.error;
        // Compares the beginning only, so the message may go on after the expected text. A shorter
        // message still fails, since substr then returns all of it.
        EXPECT_EQ(error.substr(0, start.size()), start) << c.line;
    }
    std::string missing;
    try {
        ReadPadScript(Path("none.txt"));
    } catch (const VxError& e) {
        missing = e.what();
    }
    // A file that cannot be opened is reported without a line number, and here the whole message
    // must match.
    EXPECT_EQ(missing, Path("none.txt") + ": File not found");
}

}  // namespace

}  // namespace vx
