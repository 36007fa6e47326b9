#pragma once
// The X display going away under the program (the server ended or the
// connection was cut), whatever the program is doing at the time: drawing,
// loading, hidden, or waiting for a message box, which SDL shows from a
// process of its own. Kept apart from Window.cpp because the X11 headers
// define macros such as KeyPress.
#include <memory>

namespace vx {

// Status of a program ended because its display went away.
constexpr int kDisplayLostStatus = 1;

// Every process the program forks from now on (SDL's message-box process,
// for one) is killed when the thread that forked it ends, and ends at once
// if that has already happened: none outlives the program. Call it from the
// main thread; calling it again does nothing.
void TieChildProcessesToProgram();

// While one of these lives, a second connection to the X display (the one
// DISPLAY names) is watched from a thread of its own: when the display goes
// away, the program prints "vxengine: Lost the connection to the X display
// NAME; the program ends." on stderr and ends with kDisplayLostStatus at
// once, even while its main thread waits (for a message box, for baking).
// A lost connection found by any other X call ends the program the same way
// (Xlib's I/O error handler is replaced for good), and so does a SIGPIPE
// from writing to the gone server (other broken pipes keep the signal's
// default effect); a forked process that finds one ends quietly with the
// same status.
// Does nothing where the program has no X display (another video driver).
class DisplayLossWatch {
public:
    DisplayLossWatch();
    ~DisplayLossWatch();  // stops watching (the display still there)
    DisplayLossWatch(const DisplayLossWatch&) = delete;
    DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vx
