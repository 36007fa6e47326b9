// The held keys as a player command: which binding drives which action, and
// that an unbound action is never held.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

#include "config/KeyBindings.h"
#include "player/PlayerCommand.h"
#include "world/World.h"

namespace vx {

namespace {

// Bindings by action number, as the configuration table numbers them.
KeyBindings TestBindings() {
    KeyBindings B{};
    B[kKeyStepForward] = 'W';     // GO_VPRED
    B[kKeyStepBack] = 'S';        // GO_NAZAD
    B[kKeyStepLeft] = 'A';        // ST_VLEVO
    B[kKeyStepRight] = 'D';       // ST_VPRVO
    B[kKeyJump] = ' ';            // BN_PREJK
    B[kKeyReverseGravity] = 'G';  // SV_GRAVT (typed, never looked at here)
    B[kKeyNoCollision] = 'C';     // CH_ClPON
    B[kKeyStayInAir] = 'I';       // ST_INAIR
    B[kKeyStopVelocity] = 'N';    // ST_NPNUL
    B[kKeyNoFriction] = 'T';      // ST_TRENI
    return B;
}

// The command's actions as a string in declaration order: "F" Forward,
// "B" Back, "L" Left, "R" Right, "J" Jump, "C" NoCollision, "Z" Freeze,
// "S" Stop, "N" NoFriction, "-" for each action that is off.
std::string Actions(const PlayerCommand& C) {
    std::string s;
    s += C.Forward ? 'F' : '-';
    s += C.Back ? 'B' : '-';
    s += C.Left ? 'L' : '-';
    s += C.Right ? 'R' : '-';
    s += C.Jump ? 'J' : '-';
    s += C.NoCollision ? 'C' : '-';
    s += C.Freeze ? 'Z' : '-';
    s += C.Stop ? 'S' : '-';
    s += C.NoFriction ? 'N' : '-';
    return s;
}

struct CommandCase {
    const char* Name;
    bool Unbound;      // every binding 0 instead of TestBindings
    std::string Keys;  // held key codes (a '\0' is key code 0)
    const char* Expected;
};

void PrintTo(const CommandCase& C, std::ostream* Os) { *Os << C.Name; }

class CommandFromKeysTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandFromKeysTest, HeldBindingsBecomeTheirActions) {
    const CommandCase& C = GetParam();
    std::array<bool, 256> KeyState{};
    for (char K : C.Keys) KeyState[static_cast<uint8_t>(K)] = true;
    const KeyBindings Bindings = C.Unbound ? KeyBindings{} : TestBindings();
    EXPECT_EQ(Actions(CommandFromKeys(KeyState, Bindings)), C.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CommandFromKeysTest,
    ::testing::Values(
        CommandCase{"NoKey", false, "", "---------"},
        CommandCase{"Forward", false, "W", "F--------"},
        CommandCase{"Back", false, "S", "-B-------"},
        CommandCase{"Left", false, "A", "--L------"},
        CommandCase{"Right", false, "D", "---R-----"},
        CommandCase{"Jump", false, " ", "----J----"},
        CommandCase{"NoCollision", false, "C", "-----C---"},
        CommandCase{"Freeze", false, "I", "------Z--"},
        CommandCase{"Stop", false, "N", "-------S-"},
        CommandCase{"NoFriction", false, "T", "--------N"},
        CommandCase{"TypedActionIsNoHeldAction", false, "G", "---------"},
        CommandCase{"UnboundKeyIsNothing", false, "X", "---------"},
        CommandCase{"LowerCaseCodeIsAnotherKey", false, "w", "---------"},
        CommandCase{"ForwardRightJump", false, "WD ", "F--RJ----"},
        CommandCase{"EveryHeldAction", false, "WSAD CINT", "FBLRJCZSN"},
        // An unbound action (code 0) is never held, even with key 0 down.
        CommandCase{"KeyZeroWithSomeActionsUnbound", false, std::string(1, '\0'), "---------"},
        CommandCase{"KeyZeroWithEveryActionUnbound", true, std::string(1, '\0'), "---------"},
        CommandCase{"EveryKeyWithEveryActionUnbound", true,
                    std::string("\0WSAD CINT", 10), "---------"}),
    [](const ::testing::TestParamInfo<CommandCase>& Info) { return std::string(Info.param.Name); });

}  // namespace

}  // namespace vx
