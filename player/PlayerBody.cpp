/*
 * Moves the player as a mesh whose vertices are stored around its centre, so a frame changes
 * Position and Velocity but not the vertices. Settings have to be read after the mesh is loaded,
 * because centring overwrites Position. Within a frame StepPlayer adds steps and a jump to
 * Velocity, Integrate moves the body and clears the contact marks, CollideWith corrects it against
 * one level mesh after another, and ApplyFriction scales the velocity after a contact. Marks set
 * by one frame's collision pass permit the jump in the next.
 */
#include "player/PlayerBody.h"

#include <cmath>

#include "config/PlayerSettings.h"
#include "geometry/Geometry.h"
#include "platform/base/error.h"

namespace vx {

namespace {

constexpr double kPi = 3.14159265358979323846;

inline float Rounded(double value) { return static_cast<float>(value); }

inline bool HasNaN(const Vec3f& p) { return std::isnan(p.X) || std::isnan(p.Y) || std::isnan(p.Z); }

}  // namespace

void PlayerBody::LoadBody(const std::string& fileName) {
    vx::MeshMemoryBudget budget;
    budget.MaxVertices = kMaxBodyVertices;
    budget.MaxVerticesOf = "a player body";
    LoadFromFile(fileName, budget);
    // Tested before Recenter, whose own check cannot name the file.
    if (VertexCount < 1) throw vx::VxError(fileName + ": the player body has no vertices");
    Recenter();
}

// Vertices at X 1, 2 and 6 give Position.X 3 and become -2, -1 and 3. Meant for a freshly loaded
// mesh: on one already centred the centroid is about zero, so a second call would lose the body's
// place in the world.
void PlayerBody::Recenter() {
    if (VertexCount < 1) throw vx::VxError("the player body has no vertices");

    // 32-bit counters: a body of more than 65,535 vertices is walked whole.
    Position = Vec3f{};
    for (int32_t v = 0; v < VertexCount; ++v) {
        Position.X = Position.X + Vertices[v].X;
        Position.Y = Position.Y + Vertices[v].Y;
        Position.Z = Position.Z + Vertices[v].Z;
    }
    Position.X = Rounded(static_cast<double>(Position.X) / VertexCount);
    Position.Y = Rounded(static_cast<double>(Position.Y) / VertexCount);
    Position.Z = Rounded(static_cast<double>(Position.Z) / VertexCount);

    for (int32_t v = 0; v < VertexCount; ++v) {
        Vertices[v].X = Vertices[v].X - Position.X;
        Vertices[v].Y = Vertices[v].Y - Position.Y;
        Vertices[v].Z = Vertices[v].Z - Position.Z;
    }
    // The bounds must follow the shift, since CollideWith adds Position to them.
    ComputeBounds();
}

void PlayerBody::ReadSettings(const std::string& fileName) {
    // Seeded with the current values so that a setting the file leaves out survives the copy back.
    // A new setting needs a line in both blocks. If the reader throws, the body is unchanged.
    PlayerSettings settings;
    settings.Elasticity = Elasticity;
    settings.Friction = Friction;
    settings.ProbeDepth = ProbeDepth;
    settings.PushOut = PushOut;
    settings.JumpImpulse = JumpImpulse;
    settings.Position = Position;
    settings.Gravity = Gravity;
    settings.AirSpeed = AirSpeed;
    settings.GroundSpeed = GroundSpeed;
    settings.StartHeading = StartHeading;
    settings.StartPitch = StartPitch;
    settings.StepHeight = StepHeight;

    ReadPlayerSettings(fileName, settings);

    Elasticity = settings.Elasticity;
    Friction = settings.Friction;
    ProbeDepth = settings.ProbeDepth;
    PushOut = settings.PushOut;
    JumpImpulse = settings.JumpImpulse;
    Position = settings.Position;
    Gravity = settings.Gravity;
    AirSpeed = settings.AirSpeed;
    GroundSpeed = settings.GroundSpeed;
    StartHeading = settings.StartHeading;
    StartPitch = settings.StartPitch;
    StepHeight = settings.StepHeight;
}

// R = (Angle + Offset) * pi / 180 in double; each component is
// cos/sin(R) * speed + velocity in double, rounded once.
void PlayerBody::Step(bool touching, float angle, double offset) {
    const double r = (static_cast<double>(angle) + offset) * kPi / 180.0;
    const double speed = touching ? GroundSpeed : AirSpeed;
    Velocity.X = Rounded(std::cos(r) * speed + static_cast<double>(Velocity.X));
    Velocity.Y = Rounded(std::sin(r) * speed + static_cast<double>(Velocity.Y));
}

void PlayerBody::StepForward(bool touching, float angle) { Step(touching, angle, 90.0); }
void PlayerBody::StepBack(bool touching, float angle) { Step(touching, angle, 270.0); }
void PlayerBody::StepLeft(bool touching, float angle) { Step(touching, angle, 180.0); }
void PlayerBody::StepRight(bool touching, float angle) { Step(touching, angle, 0.0); }

// Adds to the velocity instead of setting it, so a fall in progress weakens the jump.
void PlayerBody::Jump() {
    Velocity.X = Velocity.X + JumpImpulse.X;
    Velocity.Y = Velocity.Y + JumpImpulse.Y;
    Velocity.Z = Velocity.Z + JumpImpulse.Z;
}

// Scales the vertical part too: a factor of 0.5 turns (4, 0, -2) into (2, 0, -1).
void PlayerBody::ApplyFriction() {
    Velocity.X = Velocity.X * Friction;
    Velocity.Y = Velocity.Y * Friction;
    Velocity.Z = Velocity.Z * Friction;
}

void PlayerBody::Integrate() {
    Position.X = Position.X + Velocity.X;
    Position.Y = Position.Y + Velocity.Y;
    Position.Z = Position.Z + Velocity.Z;
    Velocity.X = Velocity.X - Gravity.X;
    Velocity.Y = Velocity.Y - Gravity.Y;
    Velocity.Z = Velocity.Z - Gravity.Z;
    // Cleared here and not in CollideWith, so that marks from all meshes of one pass add up.
    for (int32_t v = 0; v < VertexCount; ++v) VertexMarks[v] = 0;
}

bool PlayerBody::CollideWith(const Mesh& levelMesh) {
    bool result = false;

    if (!BoxesOverlap(MaxX + Position.X, MaxY + Position.Y, MaxZ + Position.Z,
                      MinX + Position.X, MinY + Position.Y, MinZ + Position.Z,
                      levelMesh.MaxX, levelMesh.MaxY, levelMesh.MaxZ, levelMesh.MinX, levelMesh.MinY, levelMesh.MinZ))
        return false;

    // Position stays fixed until the loop ends, so every vertex is probed from the same pose.
    Vec3f sum;
    for (int32_t v = 0; v < VertexCount; ++v) {
        const Vec3f& vertex = Vertices[v];
        const Vec3f& normal = VertexNormals[v];
        const Vec3f start{vertex.X + Position.X, vertex.Y + Position.Y, vertex.Z + Position.Z};
        // The probe runs against the vertex normal, i.e. into the body for
        // outward normals and a positive ProbeDepth.
        const Vec3f end{
            Rounded(static_cast<double>(vertex.X) + Position.X - static_cast<double>(normal.X) * ProbeDepth),
            Rounded(static_cast<double>(vertex.Y) + Position.Y - static_cast<double>(normal.Y) * ProbeDepth),
            Rounded(static_cast<double>(vertex.Z) + Position.Z - static_cast<double>(normal.Z) * ProbeDepth)};

        bool hit = false;
        Vec3f hitPoint;
        // A probe with a NaN end (a vertex no triangle uses has a NaN normal)
        // passes no triangle: the plane test's denominator is NaN for every
        // one. It is left out at once instead of being tried against each.
        if (!HasNaN(start) && !HasNaN(end) &&
            BoxesOverlap(start.X, start.Y, start.Z, end.X, end.Y, end.Z, levelMesh.MaxX, levelMesh.MaxY, levelMesh.MaxZ, levelMesh.MinX,
                         levelMesh.MinY, levelMesh.MinZ))
            levelMesh.IntersectSegment(hit, hitPoint, start.X, start.Y, start.Z, end.X, end.Y, end.Z);

        // For a floor at Z 0, a vertex at Z -0.1 with normal Z -1 and ProbeDepth 0.5 probes up to
        // 0.4 and meets the floor at 0, a displacement of 0.1 upwards.
        if (hit) {
            sum.X = sum.X + hitPoint.X;
            sum.Y = sum.Y + hitPoint.Y;
            sum.Z = sum.Z + hitPoint.Z;
            VertexMarks[v] = 1;
        } else {
            // A vertex without a hit adds its own world position, which counts as no displacement
            // but still dilutes the mean.
            sum.X = Rounded(static_cast<double>(sum.X) + vertex.X + Position.X);
            sum.Y = Rounded(static_cast<double>(sum.Y) + vertex.Y + Position.Y);
            sum.Z = Rounded(static_cast<double>(sum.Z) + vertex.Z + Position.Z);
        }
        result = result || hit;
    }

    // Mean displacement of the vertices; with no hit it is the centroid of the
    // centred vertices, zero up to rounding. Applied even without a hit.
    const Vec3f c{Rounded(static_cast<double>(sum.X) / VertexCount - Position.X),
                      Rounded(static_cast<double>(sum.Y) / VertexCount - Position.Y),
                      Rounded(static_cast<double>(sum.Z) / VertexCount - Position.Z)};

    // With one of four vertices displaced by 0.4 in Z, c.Z is 0.1; Elasticity 0.5 then adds 0.05
    // to Velocity.Z and PushOut 1 lifts the body by 0.1 at once.
    Velocity.X = Rounded(static_cast<double>(c.X) * Elasticity + Velocity.X);
    Velocity.Y = Rounded(static_cast<double>(c.Y) * Elasticity + Velocity.Y);
    Velocity.Z = Rounded(static_cast<double>(c.Z) * Elasticity + Velocity.Z);
    Position.X = Rounded(static_cast<double>(c.X) * PushOut + Position.X);
    Position.Y = Rounded(static_cast<double>(c.Y) * PushOut + Position.Y);
    Position.Z = Rounded(static_cast<double>(c.Z) * PushOut + Position.Z);
    return result;
}

}  // namespace vx
