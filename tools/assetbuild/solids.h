#pragma once
// Convex solids of the level and their tessellation into mesh blocks.
//
// Every scene mesh is one closed convex solid: an axis-aligned box or a ramp
// (a wedge: a box whose top face slopes along one horizontal axis). The
// hidden-triangle removal of the program treats each mesh as a convex solid,
// and drops a triangle when all three corners lie inside (or on) another mesh,
// so faces are cut into grid cells along planes where other solids begin and
// end: a cell then lies either wholly inside a neighbour (dropped) or wholly
// outside it (kept).
//
// Winding: every triangle is counter-clockwise seen from outside the solid,
// so the program's face normal (P1-P2)x(P2-P3) points outward.
//
// Every cell is a rectangle split along a diagonal, so each triangle has an
// edge parallel to each axis in which its face is edge-on; the collision's
// 2-D point-in-triangle tests then accept a crossing on such a face through a
// zero-length projected edge, not through exact rounding of the crossing.
#include <array>
#include <string>
#include <vector>

namespace assets {

struct Vec3 {
    double X = 0, Y = 0, Z = 0;
};

inline Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
inline double Dot(const Vec3& a, const Vec3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

enum class SolidKind { Box, Ramp };

// What a solid is, for previews and for the choice of cutting planes.
enum class SolidRole {
    Floor,      // floor slab
    Ceiling,    // ceiling slab (left out of the top-down plan)
    Wall,       // wall, wall piece beside a doorway, lintel over one
    Furniture,  // pillars, crates, steps, ramps, platforms
};

struct Solid {
    SolidKind Kind = SolidKind::Box;
    SolidRole Role = SolidRole::Wall;
    std::string Name;
    double Lo[3] = {0, 0, 0};  // min corner, world units
    double Hi[3] = {0, 0, 0};  // max corner
    // Ramp only: the top rises from Lo[2] to Hi[2] along RiseAxis (0 = X,
    // 1 = Y), towards Hi when RiseDir is +1, towards Lo when -1. The bottom
    // is at Lo[2]; the high end is a vertical face of full height.
    int RiseAxis = 1;
    int RiseDir = 1;
};

struct MeshTriangle {
    int V[3];  // zero-based vertex indices, corner order
    int T[3];  // zero-based texture-coordinate indices
};

// A tessellated solid, ready to be written as a mesh block.
struct BuiltMesh {
    std::string Name;
    SolidRole Role = SolidRole::Wall;
    std::vector<Vec3> Vertices;
    std::vector<std::array<double, 2>> TexCoords;  // world units (the program divides by 64)
    std::vector<MeshTriangle> Triangles;
};

// Cutting planes for each solid: the solid's own bounds, multiples of
// gridStep strictly inside, and the bounds of every touching solid that lie
// strictly inside. A structural solid (floor, ceiling, wall) takes planes
// only from other structural solids, so furniture does not fragment the big
// slabs; furniture takes planes from everything it touches. A ramp's height
// axis is never cut (its side faces are cut into vertical strips only).
std::vector<std::array<std::vector<double>, 3>> ComputeCuts(const std::vector<Solid>& solids,
                                                            double gridStep);

// Tessellates one solid along its cutting planes; shares vertices by position.
// Texture coordinates are planar per face in world units: floors and ceilings
// (X, Y), walls facing X (Y, Z), walls facing Y (X, Z), a ramp's slope along
// its length measured on the slope.
BuiltMesh Tessellate(const Solid& s, const std::array<std::vector<double>, 3>& cuts);

// Checks that the mesh is closed and oriented (every directed edge used once
// and its reverse once) and that every face normal points away from the
// vertex centroid. Returns an empty string when it holds, else the fault.
std::string CheckClosedConvex(const BuiltMesh& m);

// Writes one mesh block ("{" ... "}") as the program reads it: one-based
// indices, one colour (white) that every corner names.
std::string MeshBlockText(const BuiltMesh& m, int normalsFlag, int texturedFlag);

// Number text for the data files: integers without a point, other values
// with up to 7 significant digits; always '.' as separator.
std::string Num(double v);

}  // namespace assets
