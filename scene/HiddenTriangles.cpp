// Removal of enclosed triangles: every triangle whose three corners all lie
// inside another mesh of the scene (each mesh taken as a convex solid bounded
// by the planes of its triangles, front sides outward) is dropped at startup.
#include "geometry/genom.h"
#include "scene/Mesh.h"
#include "scene/Multimesh.h"

bool TGLMesh1::ContainsPoint(const TVector3f& Point) const {
    for (int32_t i = 0; i < TriangleCount; ++i) {
        // Written as "not in front" so that a NaN distance (zero-area
        // triangle) counts as inside, like a distance of exactly 0.
        if (PlaneSide(Vertices[Faces[i][2]], FaceNormals[i], Point) > 0) return false;
    }
    return true;
}

void TGLMultiMesh1::RemoveHiddenTriangles() {
    // Mark: everything is kept until some other mesh encloses it.
    for (TGLMesh1& M : Meshes)
        M.KeepFlags.assign(static_cast<std::size_t>(M.TriangleCount > 0 ? M.TriangleCount : 0), 1);

    // Test every ordered pair. Flags only go from 1 to 0 and the enclosing
    // mesh's flags are never read, so the order of the pairs does not matter.
    for (const TGLMesh1& A : Meshes) {
        for (TGLMesh1& B : Meshes) {
            if (!BoxesOverlap(A.MaxX, A.MaxY, A.MaxZ, A.MinX, A.MinY, A.MinZ, B.MaxX, B.MaxY,
                              B.MaxZ, B.MinX, B.MinY, B.MinZ))
                continue;
            if (&A == &B) continue;
            for (int32_t t = 0; t < B.TriangleCount; ++t) {
                if (B.KeepFlags[t] != 1) continue;
                const TTriIndex& Face = B.Faces[t];
                if (A.ContainsPoint(B.Vertices[Face[0]]) && A.ContainsPoint(B.Vertices[Face[1]]) &&
                    A.ContainsPoint(B.Vertices[Face[2]]))
                    B.KeepFlags[t] = 0;
            }
        }
    }

    // Delete: DeleteTriangle moves the last triangle (with its flag) into t,
    // so t is tested again until it holds a kept one.
    for (TGLMesh1& M : Meshes) {
        for (int32_t t = 0; t < M.TriangleCount; ++t) {
            while (t < M.TriangleCount && M.KeepFlags[t] == 0)
                M.DeleteTriangle(static_cast<uint32_t>(t));
        }
        // The bounds still cover every vertex, used or not: they come out as before.
        M.ComputeBounds();
    }
}
