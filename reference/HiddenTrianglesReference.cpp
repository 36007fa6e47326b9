// The straightforward hidden-triangle removal: every ordered pair of meshes
// whose boxes touch and whose first mesh the mode lets enclose, every
// triangle, every plane.
#include "reference/Reference.h"
#include "scene/HiddenTriangles.h"
#include "scene/Level.h"

namespace vx {

void RemoveHiddenTrianglesScan(Level& level, HiddenTriangleRemoval mode) {
    removal::MarkAllKept(level.Meshes);
    // Flags only go from 1 to 0 and the enclosing mesh's flags are never read,
    // so the order of the pairs does not matter; no triangle is deleted
    // before the end, so closedness is that of the meshes as loaded.
    for (const Mesh& a : level.Meshes) {
        if (!removal::MayEnclose(a, mode)) continue;
        for (Mesh& b : level.Meshes) {
            if (!removal::BoxesTouch(a, b)) continue;
            if (&a == &b) continue;
            removal::MarkEnclosed(a, b);
        }
    }
    removal::DeleteUnkept(level.Meshes);
}

}  // namespace vx
