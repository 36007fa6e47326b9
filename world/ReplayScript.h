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

}  // namespace vx
