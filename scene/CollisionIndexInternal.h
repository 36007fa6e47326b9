#pragma once
// The collision index's own parts (MeshBVH, scene/MeshBVH.h), shared by the
// files that build and query it; nothing outside them includes this header.
//
//   CollisionIndexBounds.cpp  error bounds: a triangle as the index sees it,
//                             and how far from its line a probe's crossing
//                             can lie (the derivation is there)
//   CollisionIndexPlanes.cpp  axis planes: their triangles in a uniform grid,
//                             their lines of each direction as sorted offsets
//   CollisionIndexLines.cpp   line groups: edge lines grouped by direction,
//                             as points in a 2-D tree across the direction
//   CollisionIndexFar.cpp     the far-line grid: the lines in no axis plane
//                             filed by where they pass near the mesh, and
//                             the per-thread region of the pieces near the
//                             last probes, which successive probes share
//   CollisionIndexQuery.cpp   the segment query
//   MeshBVH.cpp               the build
//
// The bounds in CollisionIndexBounds.cpp are derived for the arithmetic as
// written in these files, down to the order of the operations: reordering an
// expression changes its rounding and can void a bound.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "geometry/Types.h"
#include "scene/BoxBVH.h"
#include "scene/MeshBVH.h"

namespace vx {

class Mesh;

namespace meshbvh {

constexpr double kUnit = 0x1p-24;   // one float rounding, relative
constexpr double kSafety = 16;      // the bounds (1) and (2) with a factor of four to spare
constexpr double kHuge = 0x1p100;   // coordinates beyond this are left to the scan
constexpr double kAbs = 0x1p-120;   // absolute slack for underflow
constexpr double kRel = 0x1p-40;    // slack for the index's own double arithmetic

// Outward rounding to float: at most one float step below V (infinities and
// NaN pass through). Stored boxes and query boxes are rounded this way so
// that a float comparison never loses what the double one would keep.
inline float Down(double V) {
    float F = static_cast<float>(V);
    if (double(F) > V) {
        // One float step down (the cast rounds to nearest: at most one step off).
        uint32_t B;
        std::memcpy(&B, &F, 4);
        B = F > 0 ? B - 1 : F < 0 ? B + 1 : 0x80000001u;
        std::memcpy(&F, &B, 4);
    }
    return F;
}
// At most one float step above V.
inline float Up(double V) { return -Down(-V); }

inline double Dot(const double A[3], const double B[3]) { return A[0] * B[0] + A[1] * B[1] + A[2] * B[2]; }

// ---------------------------------------------------------------------------
// Error bounds (CollisionIndexBounds.cpp)

// One triangle as the index sees it.
struct PreparedTriangle {
    enum Kind { kSkip, kAlways, kIndexed } What = kSkip;
    int Axis = 2;               // largest normal component
    double Corner[3][3] = {};   // corners lifted along Axis onto the plane (A, N)
    double Ratio[3] = {};       // |n_c| / |n_Axis|
    double Radius[3] = {};      // underflow band of edge k's zero test (edge k: corner k to k+1)
    double Scale = 0;           // largest |coordinate| of the corners
    // The normal is exactly along Axis and the corners share their Axis
    // coordinate: the triangle, its lifted corners and its edge lines lie
    // exactly in the plane "Axis = Corner[0][Axis]", with no rounding.
    bool InPlane = false;
};

// Triangle i of Mesh as the index sees it: kSkip when the scan can never hit
// it (NaN or zero normal), kAlways when no bound holds for it (the other
// fields are then partly filled and meaningless), else kIndexed with every
// field set. i is not range-checked; Mesh must be consistent.
PreparedTriangle PrepareTriangle(const Mesh& Mesh, int32_t i);

// The box of an indexed triangle's lifted corners, widened by the slack of
// the index's own double arithmetic and rounded outward to float.
FloatBox PaddedBox(const PreparedTriangle& T);

// A probe S-E with the bounds the query searches by: its crossing with any
// triangle's plane is S + w Delta + eta with w in [W0, W1] and |eta_c| <= G_c.
struct ProbeReach {
    double SV[3], EV[3];  // the ends, in double
    double Delta[3];      // EV - SV
    double InvDelta[3];   // 1 / Delta, 0 where Delta is 0
    double Sum[3];        // |S_c| + |E_c| + MaxAbs_c: the magnitude the bounds scale with
    double G[3];          // bound (1) on eta, per axis
    double W0, W1;        // where w can lie
    double QLo[3], QHi[3];  // box of the probe's line over [W0, W1] widened by G (Z cut to the ends)
    double QMax;          // largest |QLo|, |QHi| before the Z cut
    double Big;           // largest MaxAbs
    double Noise;         // the index's own roundings at this size, and then some
    float ZLo, ZHi;       // the ends' Z, ascending
};

enum class ProbeVerdict {
    kScan,        // no bound holds (huge or non-finite ends, Z extent lost in noise)
    kNoCrossing,  // no float strictly between the ends' Z: nothing can be hit
    kIndexed,     // Reach is filled in
};

// Bounds the probe S-E against a mesh whose indexed corners have at most
// MaxAbs per axis. Reach is filled in only for kIndexed.
ProbeVerdict BoundProbe(const Vec3f& S, const Vec3f& E, const double MaxAbs[3], ProbeReach& Reach);

// Whether the line Start + w Step (w in [W0, W1]) meets the box [Lo, Hi] in
// its first Axes axes. Inv holds 1 / Step (0 where Step is 0). The parameters
// are rounded, by at most a few units in the last place of |Lo - Start| /
// |Step|: in position that is far less than the kRel * Sum the callers widen
// every box by.
inline bool LineMeetsBox(const double* Start, const double* Inv, const double* Step, const double* Lo,
                         const double* Hi, int Axes, double W0, double W1) {
    double T0 = W0, T1 = W1;
    for (int c = 0; c < Axes; ++c) {
        if (Step[c] == 0) {
            if (Start[c] < Lo[c] || Start[c] > Hi[c]) return false;
            continue;
        }
        double A = (Lo[c] - Start[c]) * Inv[c], B = (Hi[c] - Start[c]) * Inv[c];
        if (A > B) std::swap(A, B);
        T0 = std::max(T0, A);
        T1 = std::min(T1, B);
    }
    return T0 <= T1;
}

// ---------------------------------------------------------------------------
// Line groups (CollisionIndexLines.cpp)

struct LineEntry {
    uint32_t First = 0, Count = 0;  // slice of Members, ascending triangle numbers
};

// Edge lines of one direction. A line becomes the point where it crosses the
// plane through the origin across Dir, in the basis E1, E2 of that plane (its
// key); lines whose keys (nearly) coincide share an entry.
struct LineGroup {
    int Axis = 2;                     // the triangles' main normal axis
    double Dir[3] = {0, 0, 1};        // representative unit direction
    double E1[3] = {1, 0, 0};         // orthonormal basis across Dir
    double E2[3] = {0, 1, 0};
    double Drift = 0;                 // largest |d - Dir| of a member line
    double Ratio[3] = {0, 0, 0};      // largest |n_c| / |n_Axis| of a member's normal
    BoxBVH Tree;                      // entries' key boxes (Z layer 0); not for planar groups
    std::vector<LineEntry> Entries;
    // Planar groups (lines in one axis plane, E2 that axis, so every key
    // has the same second coordinate): the entries' first key intervals,
    // by ascending low end, and the widest of them.
    bool Planar = false;
    std::vector<float> KeyLo, KeyHi;
    float Widest = 0;
};

// One edge line of a triangle, placed across its group's direction.
struct LineKey {
    double K1, K2;   // position across the group's direction
    float Radius;    // static half-width of the key
    uint32_t Triangle;
};

// Appends to Ids the triangles of entry Entry of G that come before Best
// (entries list them ascending).
inline void TakeMembers(const LineGroup& G, uint32_t Entry, const std::vector<uint32_t>& Members,
                        uint32_t Best, std::vector<uint32_t>& Ids) {
    const LineEntry& L = G.Entries[Entry];
    const uint32_t* First = Members.data() + L.First;
    Ids.insert(Ids.end(), First, std::lower_bound(First, First + L.Count, Best));
}

// How far a key of G can move between the line's base point and a point X of
// the line within reach: |t| <= 2 (Extent + Big) from the base, where the
// key has moved by |t| Drift. Extent bounds |X|'s coordinates, Big the mesh's.
inline double KeyMargin(const LineGroup& G, double Extent, double Big) {
    return (G.Drift + 4 * kRel) * 2 * (Extent + Big) + kAbs;
}

// How far across its group's direction a probe's path lets a crossing's key
// lie from an entry's key box (Wide) and the path itself (Start + w Step, w in
// [W0, W1], boxed by Lo, Hi); see PathAcross in CollisionIndexLines.cpp.
struct KeyPath {
    double Start[2], Step[2], Inv[2], Wide[2];
    float Lo[2], Hi[2];
};
KeyPath PathAcross(const LineGroup& Grp, const ProbeReach& Q);

// ---------------------------------------------------------------------------
// The far-line grid (CollisionIndexFar.cpp)

// The edge lines in no axis plane, clipped to a region R around the mesh (its
// box grown by a margin) and cut into pieces, each piece's box (grown by the
// line's reach) in a box tree: a probe that stays inside R finds every such
// line that can come within its reach among the pieces its own box meets,
// however many directions the mesh's edges have. The boxes are taken in one
// of two frames, the level's axes or those turned 45 degrees about Z, the one
// in which the line is nearer an axis, and a tree per frame and main axis:
// the pieces of a line along an axis are thin, so few of them meet a probe
// that the line does not come near, and a tree of pieces along one axis keeps
// its nodes thin too. A line is one record (a group's entry).
struct FarLines {
    bool Active = false;
    double Lo[3] = {0, 0, 0}, Hi[3] = {0, 0, 0};  // R
    BoxBVH Frame[6];  // pieces' boxes (items: record numbers), by frame and main axis: 3 f + axis
    std::vector<uint32_t> RecordGroup, RecordEntry;  // record -> line group, entry of it
    std::vector<float> RecordBox;     // the entry's key box: Lo1, Lo2, Hi1, Hi2
    std::size_t Pieces = 0;
    // Tells this build's far lines from any other's (copies share it, and
    // their content): the per-thread region of recent probes
    // (CollisionIndexFar.cpp) belongs to the far lines of this serial.
    uint64_t Serial = 0;
    std::size_t MemoryBytes() const {
        std::size_t Bytes = 0;
        for (const BoxBVH& F : Frame) Bytes += F.MemoryBytes();
        return Bytes + (RecordGroup.capacity() + RecordEntry.capacity()) * 4 + RecordBox.capacity() * sizeof(float);
    }
};

// Files the entries of the groups listed in Unplaned (their key boxes in
// EntryBoxes, per group) over the box [MeshLo, MeshHi] grown by a margin.
// Leaves Far inactive when there are too few such lines to be worth it or
// the box has no finite size.
void BuildFarLines(FarLines& Far, const std::vector<LineGroup>& Groups, const std::vector<uint32_t>& Unplaned,
                   const std::vector<std::vector<FloatBox>>& EntryBoxes, const double MeshLo[3],
                   const double MeshHi[3], const double MaxAbs[3]);

// The triangles before Best with an edge line in no axis plane that can come
// within reach of the probe, as CollectOtherLines finds them; false (nothing
// appended) when the probe's reach leaves R, and the caller must ask
// CollectOtherLines. Counts the lines tested (FarChecked), the regions
// gathered (FarRegions) and the probes answered from one (FarFromRegion).
bool CollectFarLines(const FarLines& Far, const std::vector<LineGroup>& Groups,
                     const std::vector<uint32_t>& Members, const ProbeReach& Q, uint32_t Best,
                     std::vector<uint32_t>& Ids, MeshBVH::QueryStats& Counters);

// ---------------------------------------------------------------------------
// Axis planes (CollisionIndexPlanes.cpp)

// Triangles lying in the plane "coordinate Axis = Value" (their normal is
// exactly that axis), and the line groups whose lines all lie in it.
struct AxisPlane {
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
    std::vector<uint32_t> Groups;     // into the index's line groups
    // Cell range [First, Last] (clamped to the grid) of the coordinates
    // Lo..Hi on in-plane axis k (0 or 1).
    void CellRange(int k, double Lo, double Hi, int& First, int& Last) const;
};

// A plane the probe comes near, with the part of it the probe can meet.
struct PlaneReach {
    const AxisPlane* Where = nullptr;
    double Lo[3] = {0, 0, 0}, Hi[3] = {0, 0, 0};  // where P (triangles) or X (lines) can be
};

// ---------------------------------------------------------------------------
// Build scratch, dropped once the index is built

// What the build gathers for one axis plane: its triangles' in-plane boxes
// (the two other axes, ascending) with their numbers, and its line groups.
struct PlaneBuild {
    std::vector<FloatBox> Boxes;
    std::vector<uint32_t> Ids, Groups;
};
// Keyed by (axis, value); the map's order is the planes' order per axis.
using PlaneBuilds = std::map<std::pair<int, double>, PlaneBuild>;

// Which group each indexed edge line went to. Lines of one direction (to
// 2^-24), main axis and (when they keep one value along that axis) plane
// share a group.
struct EdgeGrouping {
    using Key = std::tuple<int, long long, long long, long long, bool, double>;
    std::map<Key, uint32_t> Index;
    std::vector<std::size_t> Size;   // lines per group
    std::vector<uint32_t> GroupOf;   // per edge k of triangle i, at 3 i + k
};

// ---------------------------------------------------------------------------
// Build steps

// Files the three edge lines of indexed triangle Triangle (prepared as T)
// under their line groups (Flat: a triangle kept in its axis plane, T.InPlane
// holds, whose lines are grouped per plane), making a group for the first line of its kind; a
// new group is listed with its plane in Planes or, when it lies in none, in
// Unplaned. Grouping.GroupOf must have room for the triangle's edges.
void FileEdgeLines(const PreparedTriangle& T, bool Flat, uint32_t Triangle, EdgeGrouping& Grouping,
                   PlaneBuilds& Planes, std::vector<LineGroup>& Groups, std::vector<uint32_t>& Unplaned);

// Every filed edge line's key, per group (the triangles in ascending order);
// widens each group's Drift and Ratio to cover its lines. Prepares the first
// Count triangles of Mesh again rather than keeping them from the first pass
// (a prepared triangle takes 144 bytes).
std::vector<std::vector<LineKey>> CollectLineKeys(const Mesh& Mesh, int32_t Count,
                                                  const EdgeGrouping& Grouping,
                                                  std::vector<LineGroup>& Groups);

// Turns each group's keys into entries, lines whose keys share a Quantum cell
// sharing one (their triangles appended to Members), and indexes the entries:
// planar groups as sorted offsets, the others in a tree. Empties Keys.
// Returns the number of entries made; the key boxes of the entries of the
// groups in no axis plane go to UnplanedBoxes (per group, empty for others).
std::size_t BuildLineEntries(std::vector<LineGroup>& Groups, std::vector<std::vector<LineKey>>& Keys,
                             double Quantum, std::vector<uint32_t>& Members,
                             std::vector<std::vector<FloatBox>>& UnplanedBoxes);

// Orders a planar group's entries by the low end of their first key interval
// and records the intervals (EntryBoxes: the entries' key boxes, in G.Entries
// order).
void SortPlanarEntries(LineGroup& G, const std::vector<FloatBox>& EntryBoxes);

// The axis planes from what the build gathered, ascending per axis, with the
// values alone in Values for the query's search. Moves the groups out of Builds.
void BuildAxisPlanes(PlaneBuilds& Builds, std::vector<AxisPlane> (&Planes)[3],
                     std::vector<double> (&Values)[3]);

// ---------------------------------------------------------------------------
// Query steps; each appends triangle numbers to Ids (in no order, possibly
// repeated)

// The axis planes within reach of the probe (into Near), and their triangles
// whose in-plane box meets that reach.
void CollectNearPlanes(const std::vector<AxisPlane> (&Planes)[3], const std::vector<double> (&Values)[3],
                       const ProbeReach& Q, std::vector<PlaneReach>& Near, std::vector<uint32_t>& Ids);

// The triangles before Best with an edge line in one of the Near planes that
// can come within reach of the probe there.
void CollectPlaneLines(const std::vector<PlaneReach>& Near, const std::vector<LineGroup>& Groups,
                       const std::vector<uint32_t>& Members, double Big, uint32_t Best,
                       std::vector<uint32_t>& Ids);

// The triangles before Best with an edge line in no axis plane (the groups
// listed in Unplaned) that can come within reach of the probe.
void CollectOtherLines(const std::vector<LineGroup>& Groups, const std::vector<uint32_t>& Unplaned,
                       const std::vector<uint32_t>& Members, const ProbeReach& Q, uint32_t Best,
                       std::vector<uint32_t>& Ids);

}  // namespace meshbvh
}  // namespace vx
