// The straightforward hidden-triangle removal: every ordered pair of meshes
// whose boxes touch, every triangle, every plane.
#include "reference/Reference.h"
#include "scene/HiddenTriangles.h"
#include "scene/Level.h"

namespace vx {

void RemoveHiddenTrianglesScan(Level& level) {
    removal::MarkAllKept(level.Meshes);
    // Flags only go from 1 to 0 and the enclosing mesh's flags are never read,
    // so the order of the pairs does not matter.
    for (const Mesh& a : level.Meshes) {
        for (Mesh& b : level.Meshes) {
            if (!removal::BoxesTouch(a, b)) continue;
            if (&a == &b) continue;
            removal::MarkEnclosed(a, b);
        }
    }
    removal::DeleteUnkept(level.Meshes);
}

}  // namespace vx
