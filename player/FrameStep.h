#pragma once
// The per-frame key and physics step of the player body: held movement keys,
// jump on contact, integration under gravity, the collision pass over the
// scene meshes and friction after a contact. Plain code: the window program
// calls it once per drawn frame after the buffer swap, the headless replay
// tool calls it once per recorded frame.
#include <array>
#include <vector>

#include "config/keys_cfg.h"
#include "player/plmesh.h"
#include "scene/Mesh.h"

// KeyState: true while the key with that 8-bit code is down. A held action is
// active when KeyState[its binding's character code] is true; a binding of
// code 0 (never set by the configuration) is never active, whatever
// KeyState[0] holds.
//
// Collided: in, the result of the previous frame's collision pass (false
// before the first frame), which picks the ground or the air step size; out,
// the result of this frame's pass (false while CH_ClPON is held). The same
// value is returned.
//
// Heading: view heading in degrees; the steps receive -Heading.
// Meshes: the scene's meshes, tested in order, every one of them.
bool KeyAndPhysicsStep(TGLPlMsh& Player, bool& Collided, const std::array<bool, 256>& KeyState,
                       const TKeyBindings& KeyBindings, float Heading,
                       const std::vector<TGLMesh1>& Meshes);
