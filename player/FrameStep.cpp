#include "player/FrameStep.h"

#include <cstddef>

#include "player/StepUp.h"

namespace vx {

bool StepPlayer(PlayerBody& body, bool& collided, const PlayerCommand& command, float heading,
                const std::vector<Mesh>& levelMeshes) {
    // Movement. Opposite steps both apply; the step size follows the previous
    // frame's contact.
    if (command.Forward) body.StepForward(collided, -heading);
    if (command.Back) body.StepBack(collided, -heading);
    if (command.Left) body.StepLeft(collided, -heading);
    if (command.Right) body.StepRight(collided, -heading);

    // Contact of the lowest vertex. Only a mark of exactly 1 counts, and it is
    // consumed jump or not: a held jump jumps once per contact. (Before the
    // first Integrate the entry still holds a corner count; any count but 1
    // is left for Integrate to clear.)
    bool jumped = false;
    if (body.MinZIndex >= 0 && static_cast<std::size_t>(body.MinZIndex) < body.VertexMarks.size() &&
        body.VertexMarks[body.MinZIndex] == 1) {
        if (command.Jump) {
            body.Jump();
            jumped = true;
        }
        body.VertexMarks[body.MinZIndex] = 0;
    }

    // Stop: after the movement and the jump, so while it is asked they have
    // no effect.
    if (command.Stop) body.Velocity = Vec3f{};

    // Climbing (StepHeight > 0): walking on the ground (the previous pass
    // found contact) into a low ledge lifts the body onto it before it
    // moves; not in a frame that jumps, stops, freezes or passes through.
    if (body.StepHeight > 0 && collided && !jumped && !command.Stop && !command.Freeze &&
        !command.NoCollision) {
        double dirX = 0, dirY = 0;
        if (WalkDirection(command.Forward, command.Back, command.Left, command.Right, heading, dirX, dirY))
            StepUpOntoLedge(body, dirX, dirY, levelMeshes);
    }

    if (!command.Freeze) body.Integrate();

    // Collision pass: every mesh in order, also after a hit; each correction
    // is applied at once, so later meshes see the moved body.
    collided = false;
    if (!command.NoCollision) {
        for (const Mesh& mesh : levelMeshes) collided = body.CollideWith(mesh) || collided;
    }

    if (collided && !command.NoFriction) body.ApplyFriction();
    return collided;
}

}  // namespace vx
