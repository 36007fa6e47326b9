#include "player/FrameStep.h"

#include <cstddef>
#include <cstdint>

namespace {

bool Held(const std::array<bool, 256>& KeyState, const TKeyBindings& KeyBindings,
          std::size_t Action) {
    const uint8_t Code = KeyBindings[Action];
    return Code != 0 && KeyState[Code];
}

}  // namespace

bool KeyAndPhysicsStep(TGLPlMsh& Player, bool& Collided, const std::array<bool, 256>& KeyState,
                       const TKeyBindings& KeyBindings, float Heading,
                       const std::vector<TGLMesh1>& Meshes) {
    auto held = [&](std::size_t Action) { return Held(KeyState, KeyBindings, Action); };

    // 1-4. Movement. Opposite keys both apply; the step size follows the
    // previous frame's contact.
    if (held(kKeyStepForward)) Player.StepForward(Collided, -Heading);
    if (held(kKeyStepBack)) Player.StepBack(Collided, -Heading);
    if (held(kKeyStepLeft)) Player.StepLeft(Collided, -Heading);
    if (held(kKeyStepRight)) Player.StepRight(Collided, -Heading);

    // 5. Contact of the lowest vertex. Only a mark of exactly 1 counts, and it
    // is consumed jump or not: a held jump key jumps once per contact. (Before
    // the first Integrate the entry still holds a corner count; any count but
    // 1 is left for Integrate to clear.)
    if (Player.MinZIndex >= 0 &&
        static_cast<std::size_t>(Player.MinZIndex) < Player.VertexMarks.size() &&
        Player.VertexMarks[Player.MinZIndex] == 1) {
        if (held(kKeyJump)) Player.Jump();
        Player.VertexMarks[Player.MinZIndex] = 0;
    }

    // 6. Stop: after the movement and the jump, so while it is held they
    // have no effect.
    if (held(kKeyStopVelocity)) Player.Velocity = TVector3f{};

    // 7. Integration.
    if (!held(kKeyStayInAir)) Player.Integrate();

    // 8-9. Collision pass: every mesh in order, also after a hit; each
    // correction is applied at once, so later meshes see the moved body.
    Collided = false;
    if (!held(kKeyNoCollision)) {
        for (const TGLMesh1& Mesh : Meshes) Collided = Player.CollideWith(Mesh) || Collided;
    }

    // 10. Friction after a contact.
    if (Collided && !held(kKeyNoFriction)) Player.ApplyFriction();

    return Collided;
}
