#pragma once
// RayScene: the level's kept triangles in a bounding-volume hierarchy, for
// shadow rays. It answers one question, whether anything lies between two
// points, and stops at the first triangle that does (any hit, not the
// nearest).
//
// What counts as a block. The segment from Origin to End is blocked by a
// triangle when it crosses the triangle's plane strictly between its ends
// and the crossing lies inside the triangle or on its border:
//   - Ends: the sides of Origin and End are the signs of n.P - n.A (n the
//     triangle's normal, both in double from the float corners). Both must be
//     non-zero and opposite, so a segment that starts or ends on a surface
//     (a sample point on its own floor, a light on a wall) is not blocked by
//     that surface, and a segment lying in a triangle's plane never is.
//   - Inside: for every edge a->b the sign of D.((a-O) x (b-O)) (D = End -
//     Origin, all in double). The same edge seen from the triangle on its
//     other side, b->a, gives exactly the negated value (the products and
//     differences are the same numbers with the order of each subtraction
//     swapped), so a crossing on a shared edge or corner is inside at least
//     one of the triangles that share it: nothing leaks through the seam
//     between two triangles of a surface. Zero counts as inside, so a
//     segment through an edge or a corner is blocked by every triangle
//     around it that it crosses.
// A triangle without area (a zero normal) blocks nothing and is left out at
// build, as is one with a corner that is not a finite number.
//
// The tree only skips triangles that cannot block: every box is grown at
// query time by a margin far above the rounding of the box test and of the
// triangle test, so Occluded gives the same answer as OccludedScan (every
// triangle tested in turn). The one exception left: a segment that runs
// within about 2^-30 radians of a triangle's plane and ends within rounding
// distance of it, whose side test can then be decided by rounding while the
// crossing it implies lies far along the line. The answer is a pure function
// of the triangles and the segment: the same on every thread and in any
// order of queries.
//
// Layout: an 8-wide tree (each node holds its eight children's float boxes,
// tested together with AVX2 where the processor has it, as two halves with
// SSE otherwise), built by binned surface-area splitting and collapsed from
// a binary tree; leaves of at most 4 triangles, stored in tree order with
// their plane precomputed in double. About 115 bytes a triangle.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/Types.h"

namespace vx {

class Mesh;

class RayScene {
public:
    RayScene() = default;
    // Builds from Meshes[m].Faces[0 .. TriangleCount) of every mesh (the
    // level after hidden-triangle removal). Triangles with an index outside
    // the mesh's vertices, a corner that is not finite or no area are left
    // out. The meshes are not referenced afterwards.
    explicit RayScene(const std::vector<Mesh>& meshes);

    // True when the open segment Origin -> End is blocked by a triangle other
    // than triangle ignoreTriangle of mesh ignoreMesh (the sample's own
    // triangle; ignoreMesh < 0 ignores none). ignoreMesh must otherwise be a
    // mesh index of the build; nothing is checked here. Safe to call from
    // several threads at once.
    bool Occluded(const Vec3f& origin, const Vec3f& end, int32_t ignoreMesh = -1,
                  int32_t ignoreTriangle = -1) const;
    // The same answer, tested first against the triangle Hint names (an
    // index into the tree's triangles, from an earlier call that found a
    // block; kNoHint or any other value: none). When the segment is blocked
    // by another triangle, Hint becomes that triangle's index. A caller
    // that keeps one hint per run of similar segments (neighbouring samples
    // towards one light) skips most walks through blocked space.
    static constexpr uint32_t kNoHint = 0xFFFFFFFFu;
    bool Occluded(const Vec3f& origin, const Vec3f& end, int32_t ignoreMesh,
                  int32_t ignoreTriangle, uint32_t& hint) const;
    // The same answer from a test of every triangle (tests and benchmarks).
    bool OccludedScan(const Vec3f& origin, const Vec3f& end, int32_t ignoreMesh = -1,
                      int32_t ignoreTriangle = -1) const;

    std::size_t TriangleCount() const { return tris_.size(); }
    std::size_t NodeCount() const { return nodes_.size(); }
    std::size_t MemoryBytes() const;

    // A kept triangle with its plane: n = (B - A) x (C - A) and W = n.A in
    // double. Id is the mesh's first triangle number plus the triangle's
    // index in its mesh.
    struct Triangle {
        double N[3];
        double W;
        float A[3], B[3], C[3];
        uint32_t Id;
    };

    // Eight children's boxes (minimum and maximum per axis, SoA) and links:
    // Child >= 0 an inner node, otherwise a leaf ~Child = First << 3 | Count
    // (Count 0: an empty slot, whose box is empty and never entered).
    struct alignas(64) Node {
        float Lo[3][8];
        float Hi[3][8];
        int32_t Child[8];
    };

    // The walk used by Occluded: "avx2" or "sse". UseBaselineWalk(true) makes
    // every scene use the SSE walk (tests compare both with the scan).
    static const char* WalkName();
    static void UseBaselineWalk(bool on);

private:
    uint32_t IgnoredId(int32_t ignoreMesh, int32_t ignoreTriangle) const;

    std::vector<Node> nodes_;
    std::vector<Triangle> tris_;
    std::vector<uint32_t> meshFirst_;  // per mesh, the Id of its triangle 0
    float extent_ = 0;                 // largest absolute corner coordinate
};

}  // namespace vx
