#pragma once
#include <string>

#include "tools/levelgen/LevelBuilder.h"

namespace assets {

using vx::levelgen::Vec3;

// The player body's physical settings written to VXcfg.txt. All per drawn
// frame (the simulation has no time step); Gravity with a positive Z pulls
// down. Change the values here and rebuild the data.
struct PlayerTuning {
    // Tuned with `vxtool replay` for the default frame cap (one physics step
    // per drawn frame, about 71 a second) and the radius-10 ball of 362
    // vertices; tests/e2e/test_walk.py holds the figures they give.
    //
    // The collision correction is the mean displacement over all vertices, so
    // a few touching ones move the body only a little: PushOut multiplies it
    // into a push-out stiff enough that a body pressed against a wall at full
    // walking force sinks about 2 into it (8 from the wall plane) and rests
    // 0.4 deep in a floor. Much stiffer (above about 10) and the body is
    // thrown about where two faces squeeze it from both sides.
    double Elasticity = 0.5;   // set_upr: share of the correction added to the velocity (a soft bounce)
    double Friction = 0.8;     // set_ftr: velocity factor after a contact
    // A probe runs from its vertex towards the centre. Kept shorter than the
    // radius, a probe never reaches past the centre, so a face between the
    // centre and a vertex always pushes the body away from it; it is long
    // enough to catch a vertex a whole frame's fall or stride deep.
    double ProbeDepth = 8;     // set_ndl
    double PushOut = 8;        // set_fvt: share of the correction added to the position
    Vec3 JumpImpulse{0, 0, 4}; // set_jmp: about 53 high, onto the 32-high jump box and the 48 crates
    Vec3 Start{256, 96, 24};   // set_cen: start of the body's centre, room A, above the floor
    Vec3 Gravity{0, 0, 0.15};  // set_grv
    // Ground: 0.6 a frame, which friction 0.8 turns into a walk of 3 units a
    // frame (about 210 a second). Air: just enough to steer a jump. More air
    // speed lets a run of jumps build up more speed than a wall can stop
    // within the probes' reach (the centre must never pass a wall's plane).
    double AirSpeed = 0.02;    // set_skr, first value
    double GroundSpeed = 0.6;  // set_skr, second value
    // The first view: north, towards the ramp corridor between room A's
    // pillars, a little below level (pitch -90 is level), so that the first
    // frame shows the hall rather than the floor under the ball.
    double StartHeading = 0;   // set_vew, first value
    double StartPitch = -80;   // set_vew, second value
    // Steps up onto ledges up to 18 above the ball's lowest point: the stair
    // corridor's steps of 16 (the ball rests about 0.4 deep in a floor), the
    // bench, the plinth and the dais; not the jump box or crates (32 and up).
    double StepHeight = 18;    // set_stp
};

// The text of VXcfg.txt: key bindings, video settings, player settings, each
// block introduced by comment lines (free text without a slash).
std::string ConfigText(const PlayerTuning& player);

}  // namespace assets
