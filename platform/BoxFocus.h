#pragma once
// Keyboard focus for a message box (kept apart from Platform.cpp because the
// X11 headers define macros such as KeyPress).
//
// SDL shows a box in a window of its own and leaves the keyboard focus where
// it was: without a window manager (a bare X server, Xvfb) Enter and Escape
// then go to the program's window instead of the box. While one of these
// lives, the first new top-level window with the box's title that shows gets
// the keyboard; afterwards the focus goes back to where it was.
#include <memory>
#include <string>

namespace vx {

class BoxKeyboardFocus {
public:
    // Does nothing unless the video driver is X11.
    explicit BoxKeyboardFocus(const std::string& caption);
    ~BoxKeyboardFocus();
    BoxKeyboardFocus(const BoxKeyboardFocus&) = delete;
    BoxKeyboardFocus& operator=(const BoxKeyboardFocus&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vx
