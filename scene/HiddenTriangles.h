#pragma once
// The steps hidden-triangle removal is made of (Level::RemoveHiddenTriangles),
// shared with the straightforward removal that it is tested and measured
// against (reference/Reference.h).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx {

class Mesh;

// Which meshes hide the triangles they enclose (the SET_HTRM setting).
enum class HiddenTriangleRemoval {
    Off = 0,           // no triangle is removed
    AllMeshes = 1,     // every mesh, taken as a convex solid, encloses
    ClosedMeshes = 2,  // only closed meshes (removal::IsClosed) enclose
};

// The mode a setting's value names: 0 and 2 their own, anything else AllMeshes.
HiddenTriangleRemoval HiddenTriangleRemovalOf(int32_t setting);

namespace removal {

// Every triangle's keep flag set to 1.
void MarkAllKept(std::vector<Mesh>& meshes);
// True when the mesh is closed: it has triangles, and every edge of them is
// the edge of exactly two (counted over the three edges of every triangle).
// Edges are unordered pairs of corner positions, equal when the coordinates
// compare equal as floats (0 and -0 alike), so a mesh whose vertices are
// repeated along texture seams is as closed as one that shares them, and
// the winding is not looked at. A corner that is not a number equals no
// other: its mesh is not closed.
bool IsClosed(const Mesh& mesh);
// Whether mesh may enclose another mesh's triangles under the mode.
bool MayEnclose(const Mesh& mesh, HiddenTriangleRemoval mode);
// True when the two meshes' boxes overlap or touch.
bool BoxesTouch(const Mesh& a, const Mesh& b);
// Sets the keep flag of every still-kept triangle of B whose three corners
// enclosing contains (Mesh::ContainsPoint) to 0; returns how many it cleared.
std::size_t MarkEnclosed(const Mesh& enclosing, Mesh& b);
// Deletes every triangle whose flag is 0 (Mesh::DeleteTriangle, so kept
// triangles may change places) and recomputes each mesh's bounds.
void DeleteUnkept(std::vector<Mesh>& meshes);

}  // namespace removal

}  // namespace vx
