// The collision index's content hash (MeshBVH::ContentHash): every part the
// build makes, field by field, so that padding never counts.
#include <type_traits>

#include "scene/CollisionIndexInternal.h"

namespace vx {

namespace {

// Folds the value's bytes into H, so 0.0 and -0.0 count as different though they compare equal. A
// struct fails the assertion and has to be fed in member by member.
template <class T>
uint64_t Add(uint64_t H, const T& Value) {
    static_assert(std::is_arithmetic<T>::value || std::is_array<T>::value, "plain values only");
    return HashBytes(H, &Value, sizeof Value);
}

template <class T>
uint64_t AddVector(uint64_t H, const std::vector<T>& V) {
    static_assert(std::is_arithmetic<T>::value, "plain values only");
    // The length goes in first to mark where each vector ends: without it {1}, {2, 3} and {1, 2},
    // {3} would feed the same bytes.
    H = Add(H, uint64_t(V.size()));
    return HashBytes(H, V.data(), V.size() * sizeof(T));
}

}  // namespace

uint64_t MeshBVH::ContentHash() const {
    using namespace meshbvh;
    uint64_t H = 0xcbf29ce484222325ull;
    H = Add(H, TriangleCount);
    H = Add(H, VertexCount);
    H = Add(H, MaxAbs);
    // The tree continues from the running H, so the order of these steps is part of the result.
    H = Core.ContentHash(H);
    for (int a = 0; a < 3; ++a) {
        H = Add(H, uint64_t(Planes[a].size()));
        for (const AxisPlane& P : Planes[a]) {
            H = Add(H, P.Axis);
            H = Add(H, P.Value);
            H = Add(H, P.Origin);
            H = Add(H, P.Scale);
            H = Add(H, P.Cells);
            H = AddVector(H, P.CellStart);
            H = AddVector(H, P.Items);
            H = AddVector(H, P.ItemBoxes);
            H = AddVector(H, P.Groups);
        }
        H = AddVector(H, PlaneValues[a]);
    }
    H = Add(H, uint64_t(Groups.size()));
    for (const LineGroup& G : Groups) {
        H = Add(H, G.Axis);
        H = Add(H, G.Dir);
        H = Add(H, G.E1);
        H = Add(H, G.E2);
        H = Add(H, G.Drift);
        H = Add(H, G.Ratio);
        H = G.Tree.ContentHash(H);
        H = Add(H, uint64_t(G.Entries.size()));
        for (const LineEntry& E : G.Entries) {
            H = Add(H, E.First);
            H = Add(H, E.Count);
        }
        H = Add(H, G.Planar);
        H = AddVector(H, G.KeyLo);
        H = AddVector(H, G.KeyHi);
        H = Add(H, G.Widest);
    }
    H = AddVector(H, Unplaned);
    H = Add(H, uint64_t(Far.size()));
    // Serial stays out: it tells one build's far lines from another's, so equal content would hash
    // differently.
    for (const FarLines& F : Far) {
        H = Add(H, F.Lo);
        H = Add(H, F.Hi);
        // Frame has a fixed six trees, so no count is needed.
        for (const BoxBVH& T : F.Frame) H = T.ContentHash(H);
        H = AddVector(H, F.RecordGroup);
        H = AddVector(H, F.RecordEntry);
        H = AddVector(H, F.RecordBox);
    }
    H = AddVector(H, Members);
    H = AddVector(H, Always);
    // Copied into one uint64_t array, the counters hash as 72 bytes without padding; the last slot
    // adds a constant zero.
    const uint64_t Stats[9] = {Built.Indexed,     Built.Always,  Built.Skipped,  Built.LineGroups, Built.LineEntries,
                               Built.Planes,      Built.FarLines, Built.FarPieces, 0};
    return Add(H, Stats);
}

}  // namespace vx
