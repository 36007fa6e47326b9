#pragma once
// The steps hidden-triangle removal is made of (Level::RemoveHiddenTriangles),
// shared with the straightforward removal that it is tested and measured
// against (reference/Reference.h).
#include <cstddef>
#include <vector>

namespace vx {

class Mesh;

namespace removal {

// Every triangle's keep flag set to 1.
void MarkAllKept(std::vector<Mesh>& meshes);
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
