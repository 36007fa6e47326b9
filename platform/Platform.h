#pragma once
// Message boxes and the clock: the platform services that plain code may call.
// The window, input and OpenGL context live in platform/Window.h.
#include <cstdint>
#include <string>

namespace vx {

// Milliseconds since an arbitrary start, as an unsigned 32-bit count that
// wraps after about 49.7 days.
uint32_t TickCount();

// Message boxes are shown only once the program has a window; until then (and
// always in the tools and tests) their text only goes to stderr. Every text
// shown in a box is also printed on stderr.
void EnableMessageBoxes(bool enabled);

// Every box has one OK button that Enter and Escape press too, takes the
// keyboard while it shows (see BoxFocus.h), and drops the keys pressed and
// characters typed while it was open: the program never acts on them
// afterwards (key releases still arrive, so no key stays held).

// Plain box: text, caption, one OK button, no icon. Returns when dismissed.
// A detail (where the fault is, what to do) goes on stderr, on the line
// before "caption: text", never into the box.
void ShowPlainMessage(const std::string& text, const std::string& caption,
                      const std::string& detail = "");

// The error box: title "VX eNgine by Quillmar", the message with a full stop
// added when it has none, an error icon and one OK button. A detail goes on
// stderr, on the line before the message, never into the box.
void ShowErrorMessage(const std::string& message, const std::string& detail = "");

}  // namespace vx
