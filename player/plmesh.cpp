/*
 * Moves a player body whose vertices are stored relative to Position. Loading centres the
 * vertices; the step, jump and friction methods then change only Velocity, Integrate turns it into
 * movement, and CollideWith corrects both against one level mesh. No time step enters, so the pace
 * follows how often the methods are called. Settings have to be read after loading, because
 * centring overwrites Position.
 */
#include "player/plmesh.h"

#include <cmath>

#include "config/PlayerSettings.h"
#include "geometry/genom.h"
#include "platform/base/error.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

inline float Rounded(double Value) { return static_cast<float>(Value); }

}  // namespace

void TGLPlMsh::LoadBody(const std::string& FileName) {
    LoadFromFile(FileName);
    // Checked here as well as in Recenter so that the error names the file.
    if (VertexCount < 1) throw vx::VxError(FileName + ": the player body has no vertices");
    Recenter();
}

// The mean of the vertices becomes Position and is taken off each vertex, so vertex plus Position
// still gives the loaded point: X values 1 and 3 give Position.X 2 and vertices -1 and 1. A second
// call would find a mean near zero and drop the body's place in the level.
void TGLPlMsh::Recenter() {
    if (VertexCount < 1) throw vx::VxError("the player body has no vertices");

    // 32-bit counters: a body of more than 65,535 vertices is walked whole.
    Position = TVector3f{};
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
    // Has to follow the shift: CollideWith adds Position to these bounds.
    ComputeBounds();
}

// Starts from the current values, so a field the reader leaves alone keeps its value. The members
// are written only after the reader returns; an exception from it leaves the body unchanged.
void TGLPlMsh::ReadSettings(const std::string& FileName) {
    PlayerSettings Settings;
    Settings.Elasticity = Elasticity;
    Settings.Friction = Friction;
    Settings.ProbeDepth = ProbeDepth;
    Settings.PushOut = PushOut;
    Settings.JumpImpulse = JumpImpulse;
    Settings.Position = Position;
    Settings.Gravity = Gravity;
    Settings.AirSpeed = AirSpeed;
    Settings.GroundSpeed = GroundSpeed;

    ReadPlayerSettings(FileName, Settings);

    Elasticity = Settings.Elasticity;
    Friction = Settings.Friction;
    ProbeDepth = Settings.ProbeDepth;
    PushOut = Settings.PushOut;
    JumpImpulse = Settings.JumpImpulse;
    Position = Settings.Position;
    Gravity = Settings.Gravity;
    AirSpeed = Settings.AirSpeed;
    GroundSpeed = Settings.GroundSpeed;
}

// R = (Angle + Offset) * pi / 180 in double; each component is
// cos/sin(R) * speed + velocity in double, rounded once.
void TGLPlMsh::Step(bool Touching, float Angle, double Offset) {
    const double R = (static_cast<double>(Angle) + Offset) * kPi / 180.0;
    const double Speed = Touching ? GroundSpeed : AirSpeed;
    // Added to the velocity, not set, so repeated calls build up. At Angle 0, StepForward pushes
    // along +Y and StepRight along +X.
    Velocity.X = Rounded(std::cos(R) * Speed + static_cast<double>(Velocity.X));
    Velocity.Y = Rounded(std::sin(R) * Speed + static_cast<double>(Velocity.Y));
}

void TGLPlMsh::StepForward(bool Touching, float Angle) { Step(Touching, Angle, 90.0); }
void TGLPlMsh::StepBack(bool Touching, float Angle) { Step(Touching, Angle, 270.0); }
void TGLPlMsh::StepLeft(bool Touching, float Angle) { Step(Touching, Angle, 180.0); }
void TGLPlMsh::StepRight(bool Touching, float Angle) { Step(Touching, Angle, 0.0); }

// Tests no contact itself: two calls in a row give twice the impulse.
void TGLPlMsh::Jump() {
    Velocity.X = Velocity.X + JumpImpulse.X;
    Velocity.Y = Velocity.Y + JumpImpulse.Y;
    Velocity.Z = Velocity.Z + JumpImpulse.Z;
}

// Friction is the share kept: 0.9 takes a speed of 1 to 0.9, then 0.81. Z is scaled too, so falls
// slow down as well.
void TGLPlMsh::ApplyFriction() {
    Velocity.X = Velocity.X * Friction;
    Velocity.Y = Velocity.Y * Friction;
    Velocity.Z = Velocity.Z * Friction;
}

// Moves by the old velocity before gravity is taken off: from rest with Gravity.Z 0.5, the first
// call leaves Z alone and the second lowers it by 0.5. Marks cleared here then gather over the
// meshes tested until the next call.
void TGLPlMsh::Integrate() {
    Position.X = Position.X + Velocity.X;
    Position.Y = Position.Y + Velocity.Y;
    Position.Z = Position.Z + Velocity.Z;
    Velocity.X = Velocity.X - Gravity.X;
    Velocity.Y = Velocity.Y - Gravity.Y;
    Velocity.Z = Velocity.Z - Gravity.Z;
    for (int32_t v = 0; v < VertexCount; ++v) VertexMarks[v] = 0;
}

// The body stays rigid: hit points only shift the mean. If 10 of 100 vertices hit 0.5 above
// themselves, C.Z is about 0.05, scaled by Elasticity into Velocity and by PushOut into Position.
// The next mesh is tested at the corrected Position, so the order of meshes matters.
bool TGLPlMsh::CollideWith(const TGLMesh1& Mesh) {
    bool Result = false;

    if (!BoxesOverlap(MaxX + Position.X, MaxY + Position.Y, MaxZ + Position.Z,
                      MinX + Position.X, MinY + Position.Y, MinZ + Position.Z,
                      Mesh.MaxX, Mesh.MaxY, Mesh.MaxZ, Mesh.MinX, Mesh.MinY, Mesh.MinZ))
        return false;

    TVector3f Sum;
    for (int32_t v = 0; v < VertexCount; ++v) {
        const TVector3f& V = Vertices[v];
        const TVector3f& N = VertexNormals[v];
        const TVector3f S{V.X + Position.X, V.Y + Position.Y, V.Z + Position.Z};
        // The probe runs against the vertex normal, i.e. into the body for
        // outward normals and a positive ProbeDepth.
        const TVector3f E{
            Rounded(static_cast<double>(V.X) + Position.X - static_cast<double>(N.X) * ProbeDepth),
            Rounded(static_cast<double>(V.Y) + Position.Y - static_cast<double>(N.Y) * ProbeDepth),
            Rounded(static_cast<double>(V.Z) + Position.Z - static_cast<double>(N.Z) * ProbeDepth)};

        bool Hit = false;
        TVector3f HitPoint;
        if (BoxesOverlap(S.X, S.Y, S.Z, E.X, E.Y, E.Z, Mesh.MaxX, Mesh.MaxY, Mesh.MaxZ, Mesh.MinX,
                         Mesh.MinY, Mesh.MinZ))
            Mesh.IntersectSegment(Hit, HitPoint, S.X, S.Y, S.Z, E.X, E.Y, E.Z);

        if (Hit) {
            Sum.X = Sum.X + HitPoint.X;
            Sum.Y = Sum.Y + HitPoint.Y;
            Sum.Z = Sum.Z + HitPoint.Z;
            VertexMarks[v] = 1;
        } else {
            Sum.X = Rounded(static_cast<double>(Sum.X) + V.X + Position.X);
            Sum.Y = Rounded(static_cast<double>(Sum.Y) + V.Y + Position.Y);
            Sum.Z = Rounded(static_cast<double>(Sum.Z) + V.Z + Position.Z);
        }
        Result = Result || Hit;
    }

    // Mean displacement of the vertices; with no hit it is the centroid of the
    // centred vertices, zero up to rounding. Applied even without a hit.
    const TVector3f C{Rounded(static_cast<double>(Sum.X) / VertexCount - Position.X),
                      Rounded(static_cast<double>(Sum.Y) / VertexCount - Position.Y),
                      Rounded(static_cast<double>(Sum.Z) / VertexCount - Position.Z)};

    Velocity.X = Rounded(static_cast<double>(C.X) * Elasticity + Velocity.X);
    Velocity.Y = Rounded(static_cast<double>(C.Y) * Elasticity + Velocity.Y);
    Velocity.Z = Rounded(static_cast<double>(C.Z) * Elasticity + Velocity.Z);
    Position.X = Rounded(static_cast<double>(C.X) * PushOut + Position.X);
    Position.Y = Rounded(static_cast<double>(C.Y) * PushOut + Position.Y);
    Position.Z = Rounded(static_cast<double>(C.Z) * PushOut + Position.Z);
    return Result;
}
