#pragma once
// Physical settings of the player body, read from the configuration file by
// the body (PlayerBody) after its mesh is loaded and centred. All values are
// per drawn frame where they are speeds or accelerations; none of the first
// eight is range-checked (set_vew and set_stp are, see ReadPlayerSettings).
#include <array>
#include <string>
#include <string_view>

#include "geometry/Types.h"

namespace vx {

struct PlayerSettings {
    float Elasticity = 0, Friction = 0, ProbeDepth = 0, PushOut = 0;  // set_upr, set_ftr, set_ndl, set_fvt
    Vec3f JumpImpulse, Position, Gravity;  // set_jmp, set_cen, set_grv
    float AirSpeed = 0, GroundSpeed = 0;       // set_skr: AirSpeed, then GroundSpeed
    // set_vew: the view's angles at the start (and after a respawn), in the
    // program's convention (world/World.h): Heading 0 looks along +Y, 90 along
    // +X; Pitch 0 looks straight down, -90 level, -180 straight up.
    float StartHeading = 0, StartPitch = 0;
    // set_stp: the highest ledge, in world units above the body's lowest
    // point, that the body steps up onto while walking on the ground
    // (player/StepUp.h); 0 never steps.
    float StepHeight = 0;
};

// Keywords in the order they are compared.
inline constexpr std::array<std::string_view, 10> PlayerKeywords = {
    "set_upr", "set_ftr", "set_ndl", "set_fvt", "set_jmp", "set_cen", "set_grv", "set_skr",
    "set_vew", "set_stp",
};

// The largest step height set_stp accepts (world units).
constexpr float kMaxStepHeight = 1000000;

// Overrides only the fields whose keywords are found; the caller pre-fills the
// rest (Position with the body's centroid). Values are reals, each rounded to
// a 32-bit float as it is stored; the keyword may be followed by its value
// directly, and the rest of the line is skipped after the values.
// Throws vx::VxError 2 "File not found" for a missing file (there is no
// existence test here) and 106 for a value that does not convert; fields
// stored before stay. set_vew takes two angles in degrees, both finite;
// set_stp one height from 0 to kMaxStepHeight. Out of range: vx::VxError
// "Invalid player setting: set_stp -1 (a step height of 0 to 1000000 world
// units)" (set_vew: "... (finite angles in degrees: heading, pitch)"), the
// value stored.
void ReadPlayerSettings(const std::string& fileName, PlayerSettings& settings);

}  // namespace vx
