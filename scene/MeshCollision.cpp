// Segment test of a mesh, used by the player body's probes.
#include "geometry/genom.h"
#include "scene/Mesh.h"

// The plane of triangle i is taken through its first corner with its stored
// face normal. A triangle whose normal is NaN (zero area) never reports a
// crossing, so it is never hit. Faces are trusted to index Vertices: the mesh
// reader rejects out-of-range corners before anything gets here.
void TGLMesh1::IntersectSegment(bool& Hit, TVector3f& Point, double StartX, double StartY,
                                double StartZ, double EndX, double EndY, double EndZ) const {
    Hit = false;
    const TVector3f S{static_cast<float>(StartX), static_cast<float>(StartY),
                      static_cast<float>(StartZ)};
    const TVector3f E{static_cast<float>(EndX), static_cast<float>(EndY),
                      static_cast<float>(EndZ)};

    for (int32_t i = 0; i < TriangleCount; ++i) {
        const TTriIndex& F = Faces[i];
        const TVector3f& A = Vertices[F[0]];
        const TVector3f& B = Vertices[F[1]];
        const TVector3f& C = Vertices[F[2]];

        bool Crossed = false;
        TVector3f P;
        LinePlaneIntersection(S, E, A, FaceNormals[i], Crossed, P);
        if (!Crossed) continue;
        // Only Z limits the extended line to the segment: a probe whose ends
        // share one Z never hits, and a crossing at either end does not count.
        if (!IsBetween(S.Z, E.Z, P.Z)) continue;
        // All three axis projections must accept P; in one where the triangle
        // stands edge-on the zero rule lets P through and the others decide.
        if (!PointInTriangle2D(A.X, A.Y, B.X, B.Y, C.X, C.Y, P.X, P.Y)) continue;
        if (!PointInTriangle2D(A.Z, A.Y, B.Z, B.Y, C.Z, C.Y, P.Z, P.Y)) continue;
        if (!PointInTriangle2D(A.X, A.Z, B.X, B.Z, C.X, C.Z, P.X, P.Z)) continue;

        // First in triangle order wins, not the nearest to the start.
        Point = P;
        Hit = true;
        return;
    }
}
