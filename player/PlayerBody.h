#pragma once
// PlayerBody: the player body. A triangle mesh (never drawn) together with its
// physical state. After Recenter the vertices and bounds are relative to
// Position: world vertex v is Vertices[v] + Position.
//
// Units: world units; Velocity, Gravity, JumpImpulse and the two speeds are
// per drawn frame (there is no time step: one call sequence per frame).
// Angles are degrees. Nothing here limits a value or reports an error except
// the load checks named below; infinities and NaN flow on.
//
// VertexMarks: 1 for a vertex that hit the scene in a collision pass since
// the last Integrate, 0 otherwise. Until the first Integrate they still hold
// the corner counts that ComputeVertexNormals left in them.
#include <string>

#include "geometry/Types.h"
#include "scene/Mesh.h"

namespace vx {

// The most vertices a player body may have. Every frame probes the level
// from each of them, so the count sets what a frame costs: about 360 times
// the bundled ball's 362, far beyond any body that works as a ball.
constexpr int32_t kMaxBodyVertices = 131072;

class PlayerBody : public Mesh {
public:
    float Elasticity = 0;   // share of the collision correction added to Velocity
    float Friction = 0;     // ApplyFriction multiplies Velocity by it
    float ProbeDepth = 0;   // probe length factor against each vertex normal
    float PushOut = 0;      // share of the collision correction added to Position
    float AirSpeed = 0;     // step size when the last pass found no contact
    float GroundSpeed = 0;  // step size after a contact
    Vec3f Gravity;      // subtracted from Velocity by Integrate; +Z pulls down
    Vec3f Velocity;     // displacement per frame
    Vec3f JumpImpulse;  // added to Velocity by Jump
    Vec3f Position;     // world position of the body's centre
    // Climbing: the highest ledge above the lowest point the frame step lifts
    // the body onto while it walks on the ground (player/StepUp.h); 0 never.
    float StepHeight = 0;
    // The view's angles at the start, kept here for the world to apply
    // (degrees; world/World.h gives the convention). No effect on the body.
    float StartHeading = 0, StartPitch = 0;

    // LoadFromFile, then Recenter. Throws vx::VxError "<fileName>: the player
    // body has no vertices" for a mesh without vertices (its centroid would be
    // 0/0 and its bounds would have no vertex 0), and "Too many vertices: ..."
    // for more than kMaxBodyVertices (before any array is sized); reader
    // errors pass through.
    void LoadBody(const std::string& fileName);

    // Position := the vertex centroid (sums rounded per vertex, one division
    // per component); every vertex is moved by -Position; bounds recomputed.
    // Normals stay: a shift does not change them. Throws vx::VxError "the
    // player body has no vertices" when VertexCount < 1.
    void Recenter();

    // Fills the player settings from a configuration file; a setting the file
    // does not name keeps its current value (Position keeps the centroid).
    // A missing file is the reader's I/O error 2.
    void ReadSettings(const std::string& fileName);

    // Add a horizontal step along angle + 90, + 270, + 180 and + 0 degrees:
    // GroundSpeed when touching, AirSpeed otherwise. Velocity.Z is untouched.
    // The frame passes angle = -Heading, so forward is (sin H, cos H).
    void StepForward(bool touching, float angle);
    void StepBack(bool touching, float angle);
    void StepLeft(bool touching, float angle);
    void StepRight(bool touching, float angle);

    void Jump();           // Velocity += JumpImpulse
    void ApplyFriction();  // Velocity *= Friction
    // Position += Velocity (the old velocity), then Velocity -= Gravity, then
    // every contact mark := 0.
    void Integrate();

    // Collision response against one scene mesh. Returns true when at least one
    // vertex probe hit it. When the body's box misses the mesh's box nothing
    // changes; otherwise the mean displacement of the vertices to their hit
    // points (0 for vertices without a hit) is added, scaled by Elasticity, to
    // Velocity and, scaled by PushOut, to Position, and the hit vertices are
    // marked 1. Expects VertexCount >= 1 (as LoadBody/Recenter guarantee).
    bool CollideWith(const Mesh& levelMesh);

private:
    void Step(bool touching, float angle, double offset);
};

}  // namespace vx
