#pragma once
#include <string>

#include "tools/assetbuild/solids.h"

namespace assets {

// The player body's physical settings written to VXcfg.txt. All per drawn
// frame (the simulation has no time step); Gravity with a positive Z pulls
// down. Change the values here and rebuild the data.
struct PlayerTuning {
    double Elasticity = 0.9;   // set_upr: share of the collision correction added to the velocity
    double Friction = 0.8;     // set_ftr: velocity factor after a contact
    // The correction is the mean over all body vertices, of which only the few
    // touching ones contribute: with a few hundred vertices a push-out of 1
    // lets a walking body sink through a wall further than its probes reach.
    double ProbeDepth = 8;     // set_ndl: probe length, more than the sink per frame
    double PushOut = 4;        // set_fvt: share of the correction added to the position
    Vec3 JumpImpulse{0, 0, 4}; // set_jmp
    Vec3 Start{256, 96, 24};   // set_cen: start of the body's centre, room A, above the floor
    Vec3 Gravity{0, 0, 0.15};  // set_grv
    double AirSpeed = 0.05;    // set_skr, first value
    double GroundSpeed = 0.6;  // set_skr, second value
};

// The text of VXcfg.txt: key bindings, video settings, player settings, each
// block introduced by comment lines (free text without a slash).
std::string ConfigText(const PlayerTuning& player);

}  // namespace assets
