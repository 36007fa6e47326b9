#pragma once
// The input script of `vxtool replay` and of a walk the program plays
// (VX_WALK): what a player did, frame by frame.
//
// One event a line: "F down K", "F up K", "F char C" or "F mouse DX DY".
// F is the drawn frame (from 1) whose input it is. K is one character,
// upper-cased if a letter, or "#" and a key code 0..255; C is one character
// as typed (KeyPress upper-cases it) or "#" and a code 0..255; "#" alone is
// the character "#". DX, DY: the cursor's offset from the screen centre in
// that frame, pixels (at most one mouse line per frame; without one the
// cursor stands at the centre). Blank lines and lines whose first non-blank
// character is "#" are skipped; words are separated by blanks or tabs.
#include <string>
#include <vector>

namespace vx {


struct ScriptEvent {
    enum Type { KeyDown, KeyUp, KeyPress, Mouse };
    Type Kind = KeyDown;
    long long Frame = 0;
    int Code = 0;        // key code (KeyDown, KeyUp) or character (KeyPress)
    int DX = 0, DY = 0;  // Mouse
};

// Largest frame number and mouse offset a script may give.
constexpr long long kMaxScriptFrame = 1000000000;
constexpr long long kMaxMouseOffset = 1000000;

// Events in file order. Throws vx::VxError "<file>: line <n>: <what is wrong>"
// for a line that is not an event, "<file>: <I/O error text>" when the file
// cannot be read.
std::vector<ScriptEvent> ReadReplayScript(const std::string& fileName);

// A gamepad script (VX_VIRTUAL_PAD): what a virtual game controller does,
// frame by frame. One change a line: "F axis A V" (A: leftx, lefty, rightx
// or righty; V: -32768..32767), "F button B S" (B: south, east, west,
// north, back, guide, start, leftstick, rightstick, leftshoulder,
// rightshoulder, dpup, dpdown, dpleft, dpright, in PadButton order; S: 1
// down, 0 up), "F unplug" or "F plug". Values stay until changed; a pad
// plugged in again starts centred with no button down. Blank lines,
// comments and words as in the replay script.
struct PadScriptEvent {
    enum Type { Axis, Button, Unplug, Plug };
    Type Kind = Axis;
    long long Frame = 0;
    int Index = 0;  // Axis: 0 leftx, 1 lefty, 2 rightx, 3 righty; Button: PadButton
    int Value = 0;  // Axis: the reading; Button: 1 down, 0 up
};

// Events in file order. Errors as ReadReplayScript's.
std::vector<PadScriptEvent> ReadPadScript(const std::string& fileName);

}  // namespace vx
