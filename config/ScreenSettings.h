#pragma once
// How the program presents itself while it runs: the overlay's backing, the
// world's pace against the drawing rate, the loading screen. Read from the
// configuration file ("VXcfg.txt") beside the other families. Every member's
// initial value is the program's behaviour without the keyword.
#include <array>
#include <string>
#include <string_view>

namespace vx {

struct ScreenSettings {
    // ENB_HUDB: a dark translucent band behind each overlay line, so that the
    // white text reads over bright walls.
    bool OverlayBackdrop = false;
    // ENB_FIXT: the world steps once per frame interval of time passed,
    // whatever the drawing rate (several steps in one frame when drawing
    // falls behind, at most FixedStepCatchUp), instead of once per drawn frame.
    bool FixedTimeStep = false;
    // ENB_LOAD: the window shows at once with the startup stage and a
    // progress bar while the level loads; Escape or closing the window then
    // ends the program.
    bool LoadingScreen = false;
};

// Keywords in the order they are compared.
inline constexpr std::array<std::string_view, 3> ScreenKeywords = {
    "ENB_HUDB", "ENB_FIXT", "ENB_LOAD",
};

// Sets the settings whose keywords are found; others keep their value. A
// missing file changes nothing. ENB_ flags are on exactly when the value's
// low 8 bits are 1 (as the video settings); the rest of the setting's line is
// skipped. Throws vx::VxError 106 for a value that does not convert; settings
// stored before stay.
void LoadScreenSettings(const std::string& fileName, ScreenSettings& settings);

}  // namespace vx
