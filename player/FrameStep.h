#pragma once
// The per-frame physics step of the player body: movement, jump on contact,
// climbing onto a low ledge (with StepHeight > 0, player/StepUp.h),
// integration under gravity, the collision pass over the level's meshes and
// friction after a contact. Plain code: the program calls it once per drawn
// frame after the buffer swap, the headless replay once per recorded frame.
#include <vector>

#include "player/PlayerBody.h"
#include "player/PlayerCommand.h"
#include "scene/Mesh.h"

namespace vx {

// collided: in, the result of the previous frame's collision pass (false
// before the first frame), which picks the ground or the air step size; out,
// the result of this frame's pass (false while Command.NoCollision). The
// same value is returned.
//
// heading: view heading in degrees; the steps receive -heading.
// levelMeshes: the level's meshes, tested in order, every one of them.
bool StepPlayer(PlayerBody& body, bool& collided, const PlayerCommand& command, float heading,
                const std::vector<Mesh>& levelMeshes);

}  // namespace vx
