// The collision index of a scene mesh (see MeshBVH.h for what it guarantees):
// its build, step by step. The parts it builds, and the query, live in the
// CollisionIndex*.cpp files (CollisionIndexInternal.h lists them).
#include "scene/MeshBVH.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

#include "scene/CollisionIndexInternal.h"
#include "scene/Level.h"
#include "scene/Workers.h"

namespace vx {
namespace meshbvh {

namespace {

// An axis plane with fewer triangles than this is not kept as a plane: its
// triangles go to the box tree and their lines to the groups by direction
// alone. A level of many planes with a triangle or two each (the roofs of a
// town's houses at as many heights, crates' faces) would otherwise make a
// probe visit every plane it comes near, one by one.
constexpr std::size_t kMinPlaneTriangles = 8;

// The axis planes (axis, value) that hold at least kMinPlaneTriangles of the
// first Count triangles lying exactly in them, ascending.
std::vector<std::pair<int, double>> FullPlanes(const Mesh& Mesh, int32_t Count) {
    std::vector<std::pair<int, double>> All;
    for (int32_t i = 0; i < Count; ++i) {
        const PreparedTriangle T = PrepareTriangle(Mesh, i);
        if (T.What == PreparedTriangle::kIndexed && T.InPlane) All.push_back({T.Axis, T.Corner[0][T.Axis]});
    }
    std::sort(All.begin(), All.end());
    std::vector<std::pair<int, double>> Full;
    for (std::size_t j = 0; j < All.size();) {
        std::size_t e = j;
        while (e < All.size() && All[e] == All[j]) ++e;
        if (e - j >= kMinPlaneTriangles) Full.push_back(All[j]);
        j = e;
    }
    return Full;
}

// What the first pass finds that only the build needs.
struct SortedTriangles {
    std::vector<FloatBox> CoreBoxes;  // the indexed triangles in no axis plane
    std::vector<uint32_t> CoreIds;
    PlaneBuilds Planes;               // the axis planes' triangles and line groups
    EdgeGrouping Lines;
};

// First pass over the first Count triangles of Mesh: sorts them by how the
// index holds them (left out, tested on every query, in the box tree or in
// the grid of an axis plane listed in Full), files every indexed edge line
// under its group (new groups go to Groups, and to Unplaned when they are not
// kept with a plane), and grows MaxAbs and the box BoxLo..BoxHi over the
// indexed triangles' lifted corners. Counts the skipped and indexed
// triangles in Built.
void SortTriangles(const Mesh& Mesh, int32_t Count, const std::vector<std::pair<int, double>>& Full,
                   SortedTriangles& Out, std::vector<uint32_t>& Always,
                   double MaxAbs[3], double BoxLo[3], double BoxHi[3], std::vector<LineGroup>& Groups,
                   std::vector<uint32_t>& Unplaned, MeshBVH::BuildStats& Built) {
    Out.Lines.GroupOf.assign(std::size_t(Count) * 3, 0);
    for (int32_t i = 0; i < Count; ++i) {
        const PreparedTriangle T = PrepareTriangle(Mesh, i);
        if (T.What == PreparedTriangle::kSkip) {
            ++Built.Skipped;
            continue;
        }
        if (T.What == PreparedTriangle::kAlways) {
            Always.push_back(uint32_t(i));
            continue;
        }
        ++Built.Indexed;
        const FloatBox Box = PaddedBox(T);
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) {
                MaxAbs[c] = std::max(MaxAbs[c], std::fabs(T.Corner[k][c]));
                BoxLo[c] = std::min(BoxLo[c], T.Corner[k][c]);
                BoxHi[c] = std::max(BoxHi[c], T.Corner[k][c]);
            }
        const int a = T.Axis;
        const bool Planed = T.InPlane && std::binary_search(Full.begin(), Full.end(), std::make_pair(a, T.Corner[0][a]));
        if (Planed) {
            // In the plane "a = value": its box across a.
            PlaneBuild& PB = Out.Planes[{a, T.Corner[0][a]}];
            FloatBox Flat;
            for (int c = 0, Slot = 0; c < 3; ++c)
                if (c != a) {
                    Flat.Lo[Slot] = Box.Lo[c];
                    Flat.Hi[Slot] = Box.Hi[c];
                    ++Slot;
                }
            PB.Boxes.push_back(Flat);
            PB.Ids.push_back(uint32_t(i));
        } else {
            Out.CoreBoxes.push_back(Box);
            Out.CoreIds.push_back(uint32_t(i));
        }
        FileEdgeLines(T, Planed, uint32_t(i), Out.Lines, Out.Planes, Groups, Unplaned);
    }
}

// Heap bytes held by the line groups and the axis planes, with their own size.
std::size_t GroupAndPlaneBytes(const std::vector<LineGroup>& Groups, const std::vector<AxisPlane> (&Planes)[3]) {
    std::size_t Bytes = 0;
    for (const LineGroup& G : Groups)
        Bytes += sizeof(G) + G.Tree.MemoryBytes() + G.Entries.capacity() * sizeof(LineEntry);
    for (int a = 0; a < 3; ++a)
        for (const AxisPlane& P : Planes[a])
            Bytes += sizeof(P) + (P.CellStart.capacity() + P.Items.capacity() + P.Groups.capacity()) * 4 +
                     P.ItemBoxes.capacity() * sizeof(float);
    return Bytes;
}

}  // namespace

}  // namespace meshbvh

MeshBVH::MeshBVH(const Mesh& Mesh) {
    using namespace meshbvh;
    TriangleCount = Mesh.TriangleCount;
    VertexCount = Mesh.VertexCount;
    VerticesData = Mesh.Vertices.data();
    FacesData = Mesh.Faces.data();
    NormalsData = Mesh.FaceNormals.data();
    const int32_t Count = std::max<int32_t>(0, Mesh.TriangleCount);

    SortedTriangles Sorted;
    double BoxLo[3], BoxHi[3];
    for (int c = 0; c < 3; ++c) {
        BoxLo[c] = std::numeric_limits<double>::infinity();
        BoxHi[c] = -BoxLo[c];
    }
    SortTriangles(Mesh, Count, FullPlanes(Mesh, Count), Sorted, Always, MaxAbs, BoxLo, BoxHi, Groups, Unplaned, Built);
    Built.Always = Always.size();
    Core.Build(Sorted.CoreBoxes, Sorted.CoreIds);
    std::vector<FloatBox>().swap(Sorted.CoreBoxes);
    std::vector<uint32_t>().swap(Sorted.CoreIds);

    // Second pass: the lines' keys, merged into entries. Lines whose keys
    // fall in one Quantum cell (far below a float step at the mesh's size:
    // the same line reached from different triangles) share an entry.
    const double Big = std::max({MaxAbs[0], MaxAbs[1], MaxAbs[2]});
    const double Quantum = 0x1p-34 * Big + kAbs;
    std::vector<std::vector<LineKey>> Keys = CollectLineKeys(Mesh, Count, Sorted.Lines, Groups);
    std::vector<uint32_t>().swap(Sorted.Lines.GroupOf);
    std::vector<std::vector<FloatBox>> UnplanedBoxes;
    Built.LineEntries = BuildLineEntries(Groups, Keys, Quantum, Members, UnplanedBoxes);
    Built.LineGroups = Groups.size();

    // The lines in no axis plane, filed by place as well.
    FarLines Pieces;
    BuildFarLines(Pieces, Groups, Unplaned, UnplanedBoxes, BoxLo, BoxHi, MaxAbs);
    std::vector<std::vector<FloatBox>>().swap(UnplanedBoxes);
    if (Pieces.Active) {
        Built.FarLines = Pieces.RecordGroup.size();
        Built.FarPieces = Pieces.Pieces;
        Far.push_back(std::move(Pieces));
    }

    BuildAxisPlanes(Sorted.Planes, Planes, PlaneValues);
    for (int a = 0; a < 3; ++a) Built.Planes += Planes[a].size();

    Built.MemoryBytes = sizeof(*this) + Core.MemoryBytes() + Members.capacity() * sizeof(uint32_t) +
                        Always.capacity() * sizeof(uint32_t) + GroupAndPlaneBytes(Groups, Planes) +
                        (Far.empty() ? 0 : Far[0].MemoryBytes());
}

// Defined here, where the parts' types are complete.
MeshBVH::~MeshBVH() = default;
MeshBVH::MeshBVH(const MeshBVH&) = default;
MeshBVH::MeshBVH(MeshBVH&&) noexcept = default;
MeshBVH& MeshBVH::operator=(const MeshBVH&) = default;
MeshBVH& MeshBVH::operator=(MeshBVH&&) noexcept = default;

bool MeshBVH::Matches(const Mesh& Mesh) const {
    return Mesh.TriangleCount == TriangleCount && Mesh.VertexCount == VertexCount &&
           Mesh.Vertices.data() == VerticesData && Mesh.Faces.data() == FacesData &&
           Mesh.FaceNormals.data() == NormalsData;
}

void Mesh::BuildCollisionIndex() { CollisionIndex = std::make_shared<const MeshBVH>(*this); }

void Level::BuildCollisionIndexes() {
    // Every mesh's index is its own: they are built on every core, mesh by
    // mesh, the biggest first so that the last ones to start are small.
    std::vector<std::size_t> Order(Meshes.size());
    for (std::size_t i = 0; i < Order.size(); ++i) Order[i] = i;
    std::stable_sort(Order.begin(), Order.end(), [&](std::size_t a, std::size_t b) {
        return Meshes[a].TriangleCount > Meshes[b].TriangleCount;
    });
    std::atomic<std::size_t> Next{0};
    RunOnAllCores([&](unsigned, unsigned) {
        for (std::size_t k; (k = Next.fetch_add(1, std::memory_order_relaxed)) < Order.size();)
            Meshes[Order[k]].BuildCollisionIndex();
    });
}

}  // namespace vx
