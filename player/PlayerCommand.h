#pragma once
// What the player asks of the body for one frame: the held movement keys,
// turned into a command once per frame (world/World.h) so that the physics
// step never looks at keys or bindings.

namespace vx {

struct PlayerCommand {
    bool Forward = false;      // step along the view heading
    bool Back = false;         // step against it
    bool Left = false;         // step to the left of it
    bool Right = false;        // step to the right of it
    bool Jump = false;         // jump when the lowest vertex touches the level
    bool NoCollision = false;  // no collision pass (walk through walls)
    bool Freeze = false;       // no integration: no movement, no gravity
    bool Stop = false;         // velocity zero (after movement and jump)
    bool NoFriction = false;   // no friction after a contact
};

}  // namespace vx
