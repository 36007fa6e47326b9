#pragma once
// A game controller as plain data, and what its sticks and buttons do. The
// left stick and the buttons hold the same actions the keys hold (they join
// the held keys in CommandFromHeld, so physics sees one PlayerCommand); the
// other buttons run typed commands when pressed; the right stick turns the
// view (World::PadLook). The window system's layer fills PadState.
#include <array>
#include <cstddef>
#include <cstdint>

#include "config/KeyBindings.h"

namespace vx {

// Buttons by place, as a standard controller lays them out.
enum class PadButton : uint8_t {
    South, East, West, North,  // A, B, X, Y on an Xbox-style pad
    Back, Guide, Start,
    LeftStick, RightStick,  // the sticks pressed in
    LeftShoulder, RightShoulder,
    DpadUp, DpadDown, DpadLeft, DpadRight,
};
constexpr std::size_t kPadButtonCount = 15;

constexpr uint32_t PadBit(PadButton b) { return uint32_t(1) << unsigned(b); }

// One reading of a controller. Axes run from -32768 to 32767; X grows to
// the right, Y downwards (a stick pushed forward reads negative Y).
struct PadState {
    int16_t LeftX = 0, LeftY = 0, RightX = 0, RightY = 0;
    uint32_t Buttons = 0;  // PadBit of every button held down
};

// Stick readings within this distance of the centre count as centred (a
// worn stick rests a little off it).
constexpr int kStickDeadZone = 8000;
// The left stick holds a movement action once it is pushed past half-way.
constexpr int kStickMoveThreshold = 16384;

// One axis reading with the dead zone taken out: 0 inside it, then rising
// evenly to -1 and 1 at the ends.
double StickTilt(int16_t raw);

// What a button does: nothing, hold a key action (as its key held), run a
// typed key action once when pressed, or switch the lightmaps (the "0" key).
struct PadButtonUse {
    enum Kind : uint8_t { Nothing, Held, Typed, Lightmaps };
    Kind Use = Nothing;
    std::size_t Action = 0;  // KeyAction, for Held and Typed
};
PadButtonUse UseOfButton(PadButton b);

// Key actions held: true at index KeyAction.
using HeldActions = std::array<bool, kKeyActionCount>;

// The actions the pad holds now: the left stick's movement (forward when
// pushed forward past kStickMoveThreshold, and so on; diagonals hold two)
// and the held buttons.
HeldActions HeldFromPad(const PadState& pad);

// Buttons down now that were up in the reading before (PadBit mask).
inline uint32_t PressedSince(const PadState& before, const PadState& now) {
    return now.Buttons & ~before.Buttons;
}

}  // namespace vx
