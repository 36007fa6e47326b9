#pragma once
// MeshBVH: the collision index of one scene mesh. It answers the mesh's
// segment test (TGLMesh1::IntersectSegment) with exactly the result of the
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
// Triangles lying exactly in an axis plane (the faces of axis-aligned solids)
// and their lines are kept per plane, the triangles in a uniform grid, the
// lines of each direction as sorted offsets: a probe only looks at the
// planes it comes near, and there only where it meets them.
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
// two triangles; the line groups of directions that lie in no axis plane
// are each looked at by every query of that mesh, so a mesh with many edge
// directions outside axis planes (a terrain, a turned model) pays per
// direction. Memory is about 100 bytes per triangle.
//
// Lifetime: built from the mesh's geometry as it is at that moment (after
// hidden-triangle removal). It keeps the counts and array addresses it was
// built from and is used only while they still match (Matches); a mesh whose
// vertices, faces or normals are edited in place must be given a new index.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "geometry/genom.h"
#include "geometry/types.h"
#include "scene/BoxBVH.h"
#include "scene/Mesh.h"

// The scan's test of one triangle: true, with P, when the segment S-E passes
// triangle i of Mesh. Shared by the scan and the index so that both run the
// very same arithmetic.
inline bool SegmentPassesTriangle(const TGLMesh1& Mesh, int32_t i, const TVector3f& S,
                                  const TVector3f& E, TVector3f& P) {
    const TTriIndex& F = Mesh.Faces[i];
    const TVector3f& A = Mesh.Vertices[F[0]];
    const TVector3f& B = Mesh.Vertices[F[1]];
    const TVector3f& C = Mesh.Vertices[F[2]];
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
    explicit MeshBVH(const TGLMesh1& Mesh);

    // True while Mesh still has the triangle and vertex counts and the array
    // storage the index was built from.
    bool Matches(const TGLMesh1& Mesh) const;

    // The segment test on the rounded ends S and E: Hit and Point exactly as
    // the scan in triangle order sets them (Point untouched on a miss).
    void IntersectSegment(const TGLMesh1& Mesh, bool& Hit, TVector3f& Point, const TVector3f& S,
                          const TVector3f& E) const;

    struct BuildStats {
        std::size_t Indexed = 0;   // triangles in the box tree or a plane grid, and in the line groups
        std::size_t Always = 0;    // triangles tested on every query
        std::size_t Skipped = 0;   // NaN or zero normals: never hit
        std::size_t LineGroups = 0;
        std::size_t LineEntries = 0;  // distinct lines after merging
        std::size_t Planes = 0;       // axis planes holding triangles or lines
        std::size_t MemoryBytes = 0;
    };
    const BuildStats& Stats() const { return Built; }

    // What the queries did, for benchmarks and tests (single-threaded use).
    struct QueryStats {
        std::size_t Queries = 0;
        std::size_t NoCrossingInZ = 0;  // no float strictly between the ends' Z
        std::size_t Scans = 0;          // fell back to the scan
        std::size_t Tested = 0;         // triangle tests run by indexed queries
    };
    mutable QueryStats Counters;

private:
    struct LineEntry {
        uint32_t First = 0, Count = 0;  // slice of Members, ascending triangle numbers
    };
    struct LineGroup {
        int Axis = 2;                     // the triangles' main normal axis
        double Dir[3] = {0, 0, 1};        // representative unit direction
        double E1[3] = {1, 0, 0};         // orthonormal basis across Dir
        double E2[3] = {0, 1, 0};
        double Drift = 0;                 // largest |d - Dir| of a member line
        double Ratio[3] = {0, 0, 0};      // largest |n_c| / |n_Axis| of a member's normal
        vx::BoxBVH Tree;                  // entries' key boxes (Z layer 0); not for planar groups
        std::vector<LineEntry> Entries;
        // Planar groups (lines in one axis plane, E2 that axis, so every key
        // has the same second coordinate): the entries' first key intervals,
        // by ascending low end, and the widest of them.
        bool Planar = false;
        std::vector<float> KeyLo, KeyHi;
        float Widest = 0;
    };
    // Triangles lying in the plane "coordinate Axis = Value" (their normal is
    // exactly that axis), and the line groups whose lines all lie in it.
    struct Plane {
        int Axis = 2;
        double Value = 0;
        // The triangles' boxes in the two other axes (ascending), bucketed in
        // a uniform grid of about one cell per triangle: a triangle sits in
        // every cell its box touches.
        double Origin[2] = {0, 0}, Scale[2] = {0, 0};  // cell = floor((x - Origin) * Scale)
        int Cells[2] = {1, 1};
        std::vector<uint32_t> CellStart;  // Cells[0] * Cells[1] + 1 offsets into Items
        std::vector<uint32_t> Items;      // triangle numbers, cell by cell
        std::vector<float> ItemBoxes;     // their boxes: Lo0, Lo1, Hi0, Hi1
        std::vector<uint32_t> Groups;     // into Groups
        // Cell range [First, Last] of the coordinates Lo..Hi on in-plane axis k.
        void CellRange(int k, double Lo, double Hi, int& First, int& Last) const;
    };
    struct PlaneReach;  // a plane the probe comes near, with the part of it the probe can meet
    static std::vector<PlaneReach>& NearPlanes();  // per-thread scratch
    static void BuildGrid(Plane& P, const std::vector<vx::FloatBox>& Boxes,
                          const std::vector<uint32_t>& Ids);

    void TestAscending(const TGLMesh1& Mesh, std::vector<uint32_t>& Ids, const TVector3f& S,
                       const TVector3f& E, uint32_t& Best, TVector3f& BestPoint) const;

    // What the index was built from.
    int32_t TriangleCount = 0, VertexCount = 0;
    const void* VerticesData = nullptr;
    const void* FacesData = nullptr;
    const void* NormalsData = nullptr;

    double MaxAbs[3] = {0, 0, 0};  // largest |coordinate| of an indexed corner, per axis
    vx::BoxBVH Core;               // the indexed triangles in no axis plane: 3-D boxes
    std::vector<Plane> Planes[3];  // per axis, ascending Value
    std::vector<double> PlaneValues[3];
    std::vector<LineGroup> Groups;
    std::vector<uint32_t> Unplaned;  // groups whose lines do not all lie in one axis plane
    std::vector<uint32_t> Members;
    std::vector<uint32_t> Always;  // ascending
    BuildStats Built;
};
