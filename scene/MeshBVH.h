#pragma once
// MeshBVH: the collision index of one scene mesh. It answers the mesh's
// segment test (Mesh::IntersectSegment) with exactly the result of the
// scan in triangle order: the same hit flag and, bit for bit, the same
// crossing point, because it tests the same triangles with the same
// arithmetic and only skips triangles that provably cannot pass.
//
// Why the index is more than a tree of triangle boxes. The scan accepts
// triangle i when the crossing P of the segment's line with the triangle's
// plane lies strictly between the segment's ends in Z and passes the 2-D
// point-in-triangle test in all three axis projections. That test accepts
// any point whose cross product with an edge rounds to exactly zero, so a
// triangle also accepts points on the infinite lines through its edges, far
// outside its own box (a floor cell accepts a crossing exactly on the grid
// line through its edge, anywhere along the floor). The index therefore keeps
//   - a tree of the triangles' boxes (the part of a triangle's acceptance
//     that is near the triangle), and
//   - the triangles' edge lines, grouped by direction: lines of one
//     direction become points in the plane across that direction and sit in
//     a 2-D tree, so the lines that pass near a probe are found quickly.
// Triangles lying exactly in an axis plane that holds at least 8 of them (the
// faces of axis-aligned solids) and their lines are kept per plane, the
// triangles in a uniform grid, the lines of each direction as sorted offsets:
// a probe only looks at the planes it comes near, and there only where it
// meets them. Planes of fewer triangles are left to the tree and the groups.
// A mesh whose other lines have many directions (a terrain, a scanned or
// curved surface, a soup: nearly one direction per edge) also keeps those
// lines by place: clipped to its box grown by a margin, cut into pieces whose
// thickened boxes sit in box trees (CollisionIndexFar.cpp); a probe inside
// that region looks only at the lines whose pieces its box meets, one
// outside it asks the groups. The pieces near recent probes are gathered
// once per thread into a small region (a box around the probe a few ball
// sizes wide, filed in a grid of cells): the probes of one physics step and
// of the next few look there instead of walking the trees, and find the
// very same pieces.
//
// Error bounds. P is computed in rounded float arithmetic; the query bounds
// how far P can lie from the probe's own line and from the triangle's plane
// in terms of the coordinates' magnitudes (a few float roundings), and widens
// every search region by those bounds (with a safety factor). Where no bound
// holds the query falls back to the scan:
//   - probes whose Z extent is lost in rounding noise (|EndZ - StartZ| below
//     about 2^-18 times the coordinates' magnitude: the crossing could then
//     lie anywhere along the probe's line); ends whose Z values have no
//     float strictly between them never hit and need no scan;
//   - non-finite or huge (beyond 2^100) probe coordinates.
// Triangles that cannot be bounded (non-finite or huge corners, a normal far
// from unit length, an edge that vanishes in the triangle's main projection)
// are tested on every query; triangles with a NaN or zero normal are never
// hit by the scan and are left out.
//
// Cost: one query walks a tree and a few grid cells and tests about one or
// two triangles. Box architecture (few directions) looks at a few line
// groups per query and takes about 140 bytes per triangle. A mesh of many
// directions looks at six trees of line pieces (or at the cells of the
// thread's region of them) and at the lines passing
// within a piece's thickness of the probe (tens to hundreds on a dense curved
// mesh); its index takes 1-2.5 kB per triangle and seconds to build per 100k
// triangles (docs/benchmarks.md).
//
// Lifetime: built from the mesh's geometry as it is at that moment (after
// hidden-triangle removal). It keeps the counts and array addresses it was
// built from and is used only while they still match (Matches); a mesh whose
// vertices, faces or normals are edited in place must be given a new index.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "geometry/Geometry.h"
#include "geometry/Types.h"
#include "scene/BoxBVH.h"
#include "scene/Mesh.h"

namespace vx {

// The index's parts (scene/CollisionIndexInternal.h).
namespace meshbvh {
struct AxisPlane;
struct LineGroup;
struct FarLines;
}  // namespace meshbvh

// The scan's test of one triangle: true, with P, when the segment S-E passes
// triangle i of Mesh. Shared by the scan and the index so that both run the
// very same arithmetic.
inline bool SegmentPassesTriangle(const Mesh& Mesh, int32_t i, const Vec3f& S,
                                  const Vec3f& E, Vec3f& P) {
    const TriangleIndices& F = Mesh.Faces[i];
    const Vec3f& A = Mesh.Vertices[F[0]];
    const Vec3f& B = Mesh.Vertices[F[1]];
    const Vec3f& C = Mesh.Vertices[F[2]];
    bool Crossed = false;
    LinePlaneIntersection(S, E, A, Mesh.FaceNormals[i], Crossed, P);
    if (!Crossed) return false;
    // Only Z limits the extended line to the segment: a probe whose ends
    // share one Z never hits, and a crossing at either end does not count.
    if (!IsBetween(S.Z, E.Z, P.Z)) return false;
    // All three axis projections must accept P; in one where the triangle
    // stands edge-on the zero rule lets P through and the others decide.
    if (!PointInTriangle2D(A.X, A.Y, B.X, B.Y, C.X, C.Y, P.X, P.Y)) return false;
    if (!PointInTriangle2D(A.Z, A.Y, B.Z, B.Y, C.Z, C.Y, P.Z, P.Y)) return false;
    if (!PointInTriangle2D(A.X, A.Z, B.X, B.Z, C.X, C.Z, P.X, P.Z)) return false;
    return true;
}

class MeshBVH {
public:
    // Indexes every triangle of Mesh. Mesh must be consistent (faces index
    // its vertices, one normal per face), as the mesh reader leaves it.
    explicit MeshBVH(const Mesh& Mesh);
    // Plain copies and moves; declared here and defined with the parts,
    // whose types this header leaves incomplete.
    ~MeshBVH();
    MeshBVH(const MeshBVH&);
    MeshBVH(MeshBVH&&) noexcept;
    MeshBVH& operator=(const MeshBVH&);
    MeshBVH& operator=(MeshBVH&&) noexcept;

    // True while Mesh still has the triangle and vertex counts and the array
    // storage the index was built from.
    bool Matches(const Mesh& Mesh) const;

    // The segment test on the rounded ends S and E: Hit and Point exactly as
    // the scan in triangle order sets them (Point untouched on a miss).
    void IntersectSegment(const Mesh& Mesh, bool& Hit, Vec3f& Point, const Vec3f& S,
                          const Vec3f& E) const;

    struct BuildStats {
        std::size_t Indexed = 0;   // triangles in the box tree or a plane grid, and in the line groups
        std::size_t Always = 0;    // triangles tested on every query
        std::size_t Skipped = 0;   // NaN or zero normals: never hit
        std::size_t LineGroups = 0;
        std::size_t LineEntries = 0;  // distinct lines after merging
        std::size_t Planes = 0;       // axis planes holding triangles or lines
        std::size_t FarLines = 0;     // lines in no axis plane also filed by place (0: none are)
        std::size_t FarPieces = 0;    // the pieces they were cut into
        std::size_t MemoryBytes = 0;
    };
    const BuildStats& Stats() const { return Built; }
    // A hash of everything the index holds, bit for bit (the build stats but
    // not the memory they count, nor the mesh's addresses): two builds from
    // the same geometry must hash alike, whatever threads made them.
    uint64_t ContentHash() const;

    // What the queries did, for benchmarks and tests (single-threaded use).
    // Queries may run on several threads at once (each keeps its own region
    // of far-line pieces) only if they count in separate copies.
    struct QueryStats {
        std::size_t Queries = 0;
        std::size_t NoCrossingInZ = 0;  // no float strictly between the ends' Z
        std::size_t Scans = 0;          // fell back to the scan
        std::size_t FarMissed = 0;      // had far lines by place but left their region: asked the line groups
        std::size_t FarChecked = 0;     // far lines whose pieces a probe met, run through the per-line test
        std::size_t FarRegions = 0;     // regions of far-line pieces gathered (one tree walk each)
        std::size_t FarFromRegion = 0;  // probes whose pieces were found in the thread's region
        std::size_t Tested = 0;         // triangle tests run by indexed queries
    };
    mutable QueryStats Counters;

private:
    // What the index was built from.
    int32_t TriangleCount = 0, VertexCount = 0;
    const void* VerticesData = nullptr;
    const void* FacesData = nullptr;
    const void* NormalsData = nullptr;

    double MaxAbs[3] = {0, 0, 0};  // largest |coordinate| of an indexed corner, per axis
    BoxBVH Core;                   // the indexed triangles in no axis plane: 3-D boxes
    std::vector<meshbvh::AxisPlane> Planes[3];  // per axis, ascending Value
    std::vector<double> PlaneValues[3];         // the same planes' values, for the search
    std::vector<meshbvh::LineGroup> Groups;
    std::vector<uint32_t> Unplaned;  // groups whose lines do not all lie in one axis plane
    std::vector<meshbvh::FarLines> Far;  // their lines by place, when that pays (at most one)
    std::vector<uint32_t> Members;   // the line entries' triangles, entry by entry
    std::vector<uint32_t> Always;    // triangles tested on every query, ascending
    BuildStats Built;
};

}  // namespace vx
