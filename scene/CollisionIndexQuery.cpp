// The collision index's segment query.
//
// A query collects (a) triangles whose box comes near the probe's line,
// (b) triangles with an edge line near it, and (c) the triangles that could
// not be indexed, tests (a) in ascending order until one passes, then (b)
// and (c) below that one: the lowest passing number wins, as in the scan.
// Triangles and lines in an axis plane are kept per plane, and a probe meets
// such a plane only where its coordinate along the axis comes near the
// plane's: that small part of the probe is all the plane's structures are
// asked about. The bounds "near" is measured by are derived in
// CollisionIndexBounds.cpp.
#include <algorithm>
#include <limits>

#include "scene/CollisionIndexInternal.h"
#include "scene/Mesh.h"

namespace vx {
namespace meshbvh {

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// Scratch of a query, kept per thread so that a query allocates nothing once
// the vectors have grown.
std::vector<uint32_t>& Candidates() {
    thread_local std::vector<uint32_t> Ids;
    return Ids;
}
std::vector<PlaneReach>& NearPlanes() {
    thread_local std::vector<PlaneReach> Near;
    return Near;
}

// Appends the triangles in no axis plane whose box comes near the probe's
// line: the box widened along its normal axis by the plane bound (2) (at most
// the sum of the G's for any axis), and the line within G of that.
void CollectCoreTriangles(const BoxBVH& Core, const ProbeReach& Q, std::vector<uint32_t>& Ids) {
    const double Widen = Q.G[0] + Q.G[1] + Q.G[2];
    float Lo[3], Hi[3];
    double Grow[3];
    for (int c = 0; c < 3; ++c) {
        Lo[c] = Down(Q.QLo[c] - Widen);
        Hi[c] = Up(Q.QHi[c] + Widen);
        Grow[c] = Widen + Q.G[c] + kRel * (Q.Sum[c] + Q.QMax);
    }
    Core.Query(
        [&](const FloatBox& Box) {
            // Every comparison, then one branch: cheaper than early exits.
            return (Box.Lo[0] <= Hi[0]) & (Box.Hi[0] >= Lo[0]) & (Box.Lo[1] <= Hi[1]) &
                   (Box.Hi[1] >= Lo[1]) & (Box.Lo[2] <= Hi[2]) & (Box.Hi[2] >= Lo[2]);
        },
        [&](uint32_t i, const FloatBox& Box) {
            double BLo[3], BHi[3];
            for (int c = 0; c < 3; ++c) {
                BLo[c] = double(Box.Lo[c]) - Grow[c];
                BHi[c] = double(Box.Hi[c]) + Grow[c];
            }
            if (LineMeetsBox(Q.SV, Q.InvDelta, Q.Delta, BLo, BHi, 3, Q.W0, Q.W1)) Ids.push_back(i);
        });
}

// Tests the candidates below Best in ascending order, each once, and stops at
// the first that passes: Best and BestPoint become it and its crossing.
// Sorts Ids; counts the tests in Tested.
void TestLowestFirst(const Mesh& Mesh, std::vector<uint32_t>& Ids, const Vec3f& S, const Vec3f& E,
                     uint32_t& Best, Vec3f& BestPoint, std::size_t& Tested) {
    std::sort(Ids.begin(), Ids.end());
    uint32_t Last = kNone;
    for (const uint32_t i : Ids) {
        if (i >= Best) break;
        if (i == Last) continue;
        Last = i;
        ++Tested;
        Vec3f P;
        if (SegmentPassesTriangle(Mesh, int32_t(i), S, E, P)) {
            Best = i;
            BestPoint = P;
            return;
        }
    }
}

}  // namespace

}  // namespace meshbvh

void MeshBVH::IntersectSegment(const Mesh& Mesh, bool& Hit, Vec3f& Point, const Vec3f& S,
                               const Vec3f& E) const {
    using namespace meshbvh;
    Hit = false;
    ++Counters.Queries;
    ProbeReach Q;
    switch (BoundProbe(S, E, MaxAbs, Q)) {
        case ProbeVerdict::kScan:
            ++Counters.Scans;
            Mesh.IntersectSegmentScan(Hit, Point, S.X, S.Y, S.Z, E.X, E.Y, E.Z);
            return;
        case ProbeVerdict::kNoCrossing:
            ++Counters.NoCrossingInZ;
            return;
        case ProbeVerdict::kIndexed:
            break;
    }

    uint32_t Best = kNone;
    Vec3f BestPoint;
    std::vector<uint32_t>& Ids = Candidates();
    Ids.clear();
    std::vector<PlaneReach>& Near = NearPlanes();
    Near.clear();
    // Near a triangle's box, in no axis plane or in one.
    CollectCoreTriangles(Core, Q, Ids);
    CollectNearPlanes(Planes, PlaneValues, Q, Near, Ids);
    TestLowestFirst(Mesh, Ids, S, E, Best, BestPoint, Counters.Tested);

    // On an edge line, and on every query the triangles that cannot be
    // bounded: only those before the best found so far can change the result.
    Ids.clear();
    CollectPlaneLines(Near, Groups, Members, Q.Big, Best, Ids);
    if (Far.empty() || !CollectFarLines(Far[0], Groups, Members, Q, Best, Ids, Counters)) {
        if (!Far.empty()) ++Counters.FarMissed;
        CollectOtherLines(Groups, Unplaned, Members, Q, Best, Ids);
    }
    Ids.insert(Ids.end(), Always.begin(), std::lower_bound(Always.begin(), Always.end(), Best));
    TestLowestFirst(Mesh, Ids, S, E, Best, BestPoint, Counters.Tested);

    if (Best != kNone) {
        Hit = true;
        Point = BestPoint;
    }
}

}  // namespace vx
