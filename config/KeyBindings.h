#pragma once
// Key bindings of the 17 actions, read from the configuration file.
//
// A binding is one 8-bit character: for held actions the index into the
// held-key table (letters upper case, digits and the blank stand for their
// own keys, other keys are given as "#" and their virtual-key code); for
// typed actions the typed character, upper-cased. 0 binds no key.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

constexpr std::size_t kKeyActionCount = 17;

using KeyBindings = std::array<uint8_t, kKeyActionCount>;  // value-initialise: all 0

// Action numbers: indices into KeyBindings and KeyKeywords.
enum KeyAction : std::size_t {
    kKeyStepForward = 0,        // GO_VPRED, held
    kKeyStepBack = 1,           // GO_NAZAD, held
    kKeyStepLeft = 2,           // ST_VLEVO, held
    kKeyStepRight = 3,          // ST_VPRVO, held
    kKeyJump = 4,               // BN_PREJK, held
    kKeyReverseGravity = 5,     // SV_GRAVT, typed
    kKeyClose = 6,              // VX_CLOSE, typed
    kKeyFovUp = 7,              // ST_FOV_U, typed
    kKeyFovDown = 8,            // ST_FOV_D, typed
    kKeyScreenshot = 9,         // SV_SKRSH, typed
    kKeyNoCollision = 10,       // CH_ClPON, held
    kKeyFrameIntervalDown = 11, // ST_OGRUP, typed: FrameInterval - 1 ms
    kKeyFrameIntervalUp = 12,   // ST_OGRDW, typed: FrameInterval + 1 ms
    kKeyStayInAir = 13,         // ST_INAIR, held: no Integrate
    kKeyStopVelocity = 14,      // ST_NPNUL, held: Velocity := 0
    kKeyNoFriction = 15,        // ST_TRENI, held
    kKeyHelp = 16,              // SH_HELPK, stored, used by no action
};

// Keywords in action order. Note the lower-case "l" of CH_ClPON.
inline constexpr std::array<std::string_view, kKeyActionCount> KeyKeywords = {
    "GO_VPRED", "GO_NAZAD", "ST_VLEVO", "ST_VPRVO", "BN_PREJK", "SV_GRAVT",
    "VX_CLOSE", "ST_FOV_U", "ST_FOV_D", "SV_SKRSH", "CH_ClPON", "ST_OGRUP",
    "ST_OGRDW", "ST_INAIR", "ST_NPNUL", "ST_TRENI", "SH_HELPK",
};

// Sets the bindings of the keywords found in the file; others keep their
// value. A missing file changes nothing and is no error. A key is the one
// character after the keyword's separator, used as it is (a blank or a line
// feed too), or "#" and an integer whose low 8 bits are the code; a to z are
// stored as A to Z. Nothing after a key is skipped, so several bindings may
// share a line. Throws vx::VxError 106 for "#" without a number; bindings set
// before stay.
void LoadKeyBindings(const std::string& fileName, KeyBindings& keyBindings);

// Actions bound after the first 17, in a table of their own (the 17 keep
// their numbers and their table its size): read from the same file by
// LoadMoreKeyBindings, with the same rules.
constexpr std::size_t kMoreKeyActionCount = 1;

using MoreKeyBindings = std::array<uint8_t, kMoreKeyActionCount>;  // value-initialise: all 0

enum MoreKeyAction : std::size_t {
    kKeyRespawn = 0,  // VX_RSPWN, typed: the body back at its start, still, start view
};

inline constexpr std::array<std::string_view, kMoreKeyActionCount> MoreKeyKeywords = {
    "VX_RSPWN",
};

// As LoadKeyBindings, for the actions of MoreKeyKeywords.
void LoadMoreKeyBindings(const std::string& fileName, MoreKeyBindings& keyBindings);

}  // namespace vx
