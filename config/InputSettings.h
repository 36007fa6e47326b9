#pragma once
// Mouse, gamepad and window-mode settings, read from the configuration file
// ("VXcfg.txt", beside the key bindings and video settings). Every member's
// initial value is the program's behaviour without the keyword.
#include <array>
#include <string>
#include <string_view>

namespace vx {

struct InputSettings {
    // SET_MSEN: degrees the view turns per pixel the mouse moves.
    double MouseDegreesPerPixel = 0.3;
    // ENB_INVY: moving the mouse (or the right stick) up looks down.
    bool InvertVertical = false;
    // ENB_GPAD: a game controller (plugged in at start or later) moves the
    // player and turns the view.
    bool GamepadEnabled = false;
    // SET_GSEN: degrees the view turns per drawn frame with the right stick
    // fully tilted.
    double GamepadDegreesPerFrame = 3;
    // ENB_ALTE: Alt+Enter switches between the full-screen window and a
    // resizable window; the mouse is held only while the window has the
    // focus (a click takes it again) and no frames are drawn while the
    // window is hidden or minimised.
    bool WindowToggle = false;

    // Largest SET_MSEN and SET_GSEN.
    static constexpr double kMaxDegrees = 90;
};

// Keywords in the order they are compared.
inline constexpr std::array<std::string_view, 5> InputKeywords = {
    "SET_MSEN", "ENB_INVY", "SET_GSEN", "ENB_GPAD", "ENB_ALTE",
};

// Sets the settings whose keywords are found; others keep their value. A
// missing file changes nothing. SET_MSEN and SET_GSEN are reals, ENB_ flags
// are on exactly when the value's low 8 bits are 1 (as the video settings);
// the rest of the setting's line is skipped. Throws vx::VxError 106 for a
// value that does not convert, and "Invalid input setting: ..." for a
// SET_MSEN or SET_GSEN outside 0 to 90 degrees; settings stored before stay.
void LoadInputSettings(const std::string& fileName, InputSettings& settings);

}  // namespace vx
