#pragma once
// Climbing steps (set_stp): the frame step lifts a body that walks on the
// ground into a low ledge onto the ledge's top, as first-person games let a
// walker up stairs. The collision pass alone stops a ball at any face that
// reaches above about 0.7 of its radius.
//
// Everything is read from the level with vertical probes (Mesh::IntersectSegment,
// the highest crossing over all meshes), in the horizontal direction d the
// command walks in, at three distances from the centre (r: the body's largest
// horizontal extent from its centre; B: its lowest point; h: its height):
//   Q0 at r/2 (under the body's front), Q at 5r/4 (just beyond its outline),
//   Q2 at 7r/4 (further onto what lies ahead).
// The body is lifted, before this frame's integration, when all of these hold:
//   - ground: a surface crosses the centre's column from the centre down to
//     r/4 below B;
//   - a riser: the surface at Q is higher than at Q0 by more than their
//     distance (steeper than 45 degrees), so ramps that can be walked are
//     never steps, and a face within reach lies between them;
//   - low enough: the surface at Q (the ledge top T) lies at most StepHeight
//     above B;
//   - a top to stand on: the surface at Q2 differs from T by at most their
//     distance (no steeper than 45 degrees), so a steep ramp or a wall is no
//     ledge (its surface at Q2 is higher still, or missing inside the wall);
//   - room: nothing crosses the centre's column from the centre up to T + h,
//     nor the columns at Q and Q2 from just above T up to T + h, and the
//     point just above T at Q lies inside no mesh.
// The lift puts B on T (Position.Z = T - MinZ) and stops a downward
// velocity; the walk then carries the body over the edge, where the
// collision pass takes over. The lifted body is in the air (no contact)
// until it lands, so it is lifted at most once per ledge.
//
// Each condition is a plain comparison of probe results: the same level and
// state give the same lift, bit for bit.
#include <vector>

#include "player/PlayerBody.h"
#include "scene/Mesh.h"

namespace vx {

// (dirX, dirY): the unit horizontal direction the body walks in. Lifts the
// body and returns true when the conditions above hold; otherwise changes
// nothing. Does nothing for StepHeight <= 0 (or NaN).
bool StepUpOntoLedge(PlayerBody& body, double dirX, double dirY, const std::vector<Mesh>& levelMeshes);

// The unit horizontal direction of the movement steps a command asks
// (forward, back, left, right, as PlayerBody::Step* add them) at view heading
// `heading`; false when they cancel out or none is asked.
bool WalkDirection(bool forward, bool back, bool left, bool right, float heading, double& dirX,
                   double& dirY);

}  // namespace vx
