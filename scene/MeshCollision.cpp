// Segment test of a mesh, used by the player body's probes.
#include "geometry/Geometry.h"
#include "scene/Mesh.h"
#include "scene/MeshBVH.h"

namespace vx {

void Mesh::IntersectSegment(bool& Hit, Vec3f& Point, double StartX, double StartY,
                                double StartZ, double EndX, double EndY, double EndZ) const {
    if (CollisionIndex && CollisionIndex->Matches(*this)) {
        const Vec3f S{static_cast<float>(StartX), static_cast<float>(StartY),
                          static_cast<float>(StartZ)};
        const Vec3f E{static_cast<float>(EndX), static_cast<float>(EndY),
                          static_cast<float>(EndZ)};
        CollisionIndex->IntersectSegment(*this, Hit, Point, S, E);
        return;
    }
    IntersectSegmentScan(Hit, Point, StartX, StartY, StartZ, EndX, EndY, EndZ);
}

// The plane of triangle i is taken through its first corner with its stored
// face normal. A triangle whose normal is NaN (zero area) never reports a
// crossing, so it is never hit. Faces are trusted to index Vertices: the mesh
// reader rejects out-of-range corners before anything gets here.
void Mesh::IntersectSegmentScan(bool& Hit, Vec3f& Point, double StartX, double StartY,
                                    double StartZ, double EndX, double EndY, double EndZ) const {
    Hit = false;
    const Vec3f S{static_cast<float>(StartX), static_cast<float>(StartY),
                      static_cast<float>(StartZ)};
    const Vec3f E{static_cast<float>(EndX), static_cast<float>(EndY),
                      static_cast<float>(EndZ)};
    for (int32_t i = 0; i < TriangleCount; ++i) {
        Vec3f P;
        if (SegmentPassesTriangle(*this, i, S, E, P)) {
            // First in triangle order wins, not the nearest to the start.
            Point = P;
            Hit = true;
            return;
        }
    }
}

}  // namespace vx
