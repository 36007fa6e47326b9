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

// Plain box: text, caption, one OK button, no icon. Returns when dismissed.
void ShowPlainMessage(const std::string& text, const std::string& caption);

// The error box: title "VX eNgine by Quillmar", the message with a full stop
// added when it has none, an error icon and one OK button.
void ShowErrorMessage(const std::string& message);

}  // namespace vx
