#pragma once
// Physical settings of the player body, read from the configuration file by
// the body (PlayerBody) after its mesh is loaded and centred. All values are
// per drawn frame where they are speeds or accelerations; none is
// range-checked.
#include <array>
#include <string>
#include <string_view>

#include "geometry/Types.h"

namespace vx {

struct PlayerSettings {
    float Elasticity = 0, Friction = 0, ProbeDepth = 0, PushOut = 0;  // set_upr, set_ftr, set_ndl, set_fvt
    Vec3f JumpImpulse, Position, Gravity;  // set_jmp, set_cen, set_grv
    float AirSpeed = 0, GroundSpeed = 0;       // set_skr: AirSpeed, then GroundSpeed
};

// Keywords in the order they are compared.
inline constexpr std::array<std::string_view, 8> PlayerKeywords = {
    "set_upr", "set_ftr", "set_ndl", "set_fvt", "set_jmp", "set_cen", "set_grv", "set_skr",
};

// Overrides only the fields whose keywords are found; the caller pre-fills the
// rest (Position with the body's centroid). Values are reals, each rounded to
// a 32-bit float as it is stored; the keyword may be followed by its value
// directly, and the rest of the line is skipped after the values.
// Throws vx::VxError 2 "File not found" for a missing file (there is no
// existence test here) and 106 for a value that does not convert; fields
// stored before stay.
void ReadPlayerSettings(const std::string& fileName, PlayerSettings& settings);

}  // namespace vx
