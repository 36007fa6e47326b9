#pragma once
// Level geometry for the data files: convex solids (boxes, turned boxes and
// ramps) tessellated into meshes, and the text of mesh blocks, scene files
// and light lists as the program reads them. Used by the asset builder for
// the bundled level and by the stress levels; no OpenGL, no SDL.
//
// Every scene mesh is one closed convex solid. The hidden-triangle removal
// of the program treats each mesh as a convex solid and drops a triangle
// when all three corners lie inside (or on) another mesh, so faces are cut
// into grid cells along planes where other solids begin and end: a cell then
// lies either wholly inside a neighbour (dropped) or wholly outside it (kept).
//
// Winding: every triangle is counter-clockwise seen from outside the solid,
// so the program's face normal (P1-P2)x(P2-P3) points outward.
//
// Every cell is a rectangle split along a diagonal, so each triangle has an
// edge parallel to each axis in which its face is edge-on; the collision's
// 2-D point-in-triangle tests then accept a crossing on such a face through
// a zero-length projected edge, not through exact rounding of the crossing.
//
// All arithmetic is in double; the text keeps as many digits as asked for.
// The output is a pure function of the input (no hashing order, no clock).
#include <array>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

namespace vx::levelgen {

struct Vec3 {
    double X = 0, Y = 0, Z = 0;
};

inline Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
inline double Dot(const Vec3& a, const Vec3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

using TexCoord = std::array<double, 2>;  // world units (the program divides by 64)
using Corners = std::array<int, 3>;      // zero-based indices, corner order

// One mesh block. Faces[i] and FaceTex[i] describe triangle i; a mesh
// without texture coordinates (TexCoords empty) may leave FaceTex empty.
// Nothing here checks that the indices are in range.
struct Mesh {
    std::string Name;
    std::vector<Vec3> Vertices;
    std::vector<TexCoord> TexCoords;
    std::vector<Corners> Faces;    // vertex indices, counter-clockwise seen from outside
    std::vector<Corners> FaceTex;  // texture-coordinate indices
    bool PerVertexNormals = false;  // the block's normals flag: shade smoothly over shared vertices
};

// Adds triangles to a mesh, sharing vertices and texture coordinates that
// are equal in value (0 and -0 count as equal; the first one seen is kept).
// Indices are handed out in the order of first use.
class MeshBuilder {
public:
    explicit MeshBuilder(Mesh& m) : m_(m) {}

    // Adds the triangle a b c, wound so that its normal (b-a)x(c-a) (the
    // program's (P1-P2)x(P2-P3)) has a positive dot product with outward (b
    // and c, with their texture coordinates, swap places otherwise).
    // A triangle without area (a strip's end that narrows to a point) is
    // left out. outward need not be of unit length.
    void Triangle(Vec3 a, Vec3 b, Vec3 c, TexCoord ta, TexCoord tb, TexCoord tc,
                  const Vec3& outward);

    // A planar rectangle cell with corners in order around it, split along
    // the diagonal p00-p11 into (p00 p10 p11) and (p00 p11 p01).
    void Quad(const Vec3& p00, const Vec3& p10, const Vec3& p11, const Vec3& p01, TexCoord t00,
              TexCoord t10, TexCoord t11, TexCoord t01, const Vec3& outward);

    // Index of the vertex (texture coordinate) equal to p (t), appended to
    // the mesh first if there is none yet.
    int VertexIndex(const Vec3& p);
    int TexIndex(const TexCoord& t);

private:
    struct Hash {
        std::size_t operator()(const std::array<double, 3>& k) const;
        std::size_t operator()(const TexCoord& k) const;
    };
    Mesh& m_;
    std::unordered_map<std::array<double, 3>, int, Hash> vertices_;
    std::unordered_map<TexCoord, int, Hash> texCoords_;
};

enum class SolidKind { Box, Ramp };

// An axis-aligned box, a box turned about its vertical centre line, or a
// ramp (a wedge: a box whose top face slopes along one horizontal axis).
struct Solid {
    SolidKind Kind = SolidKind::Box;
    std::string Name;
    double Lo[3] = {0, 0, 0};  // min corner, world units, Z up; Lo < Hi on every axis (not checked)
    double Hi[3] = {0, 0, 0};  // max corner
    // Box only: turned by Turn radians (counter-clockwise seen from above)
    // about its vertical centre line, point by point after the cutting, so
    // faces that share an edge share its points exactly. Lo and Hi and the
    // cuts describe the box before it is turned.
    double Turn = 0;
    // Ramp only: the top rises from Lo[2] to Hi[2] along RiseAxis (0 = X,
    // 1 = Y), towards Hi when RiseDir is +1, towards Lo when -1. The bottom
    // is at Lo[2]; the high end is a vertical face of full height.
    int RiseAxis = 1;
    int RiseDir = 1;
    // Ramp only: the slope's texture coordinate along the climb is measured
    // on the slope (true) or is the plan position, as on the bottom (false).
    bool SlopeTextureAlongSlope = true;
};

// Sorted cut positions along X, Y and Z, each list starting at the solid's
// Lo and ending at its Hi on that axis.
using CutPlanes = std::array<std::vector<double>, 3>;

// lo, the multiples of step strictly between lo and hi, hi; step > 0 (not
// checked). The multiples are found by adding step to the first one above lo,
// exact while step and the bounds are short binary fractions (quarters).
std::vector<double> GridCuts(double lo, double hi, double step);

// GridCuts on each axis of the solid, except a ramp's height axis, which is
// never cut (its side faces are cut into vertical strips only).
CutPlanes GridCuts(const Solid& s, double step);

// True when the two solids' bounds overlap or touch (Lo/Hi, not turned).
bool Touching(const Solid& a, const Solid& b);

// Adds the planes where other begins and ends on each axis that lie strictly
// inside s (not on a ramp's height axis); the lists stay sorted, without
// repeats.
void AddCutsAt(CutPlanes& cuts, const Solid& s, const Solid& other);

// Tessellates the solid into cells between consecutive cuts (two triangles
// each; a ramp's side strips that narrow to a point, one). Texture
// coordinates are planar per face in world units: faces across Z (X, Y),
// across X (Y, Z), across Y (X, Z), taken after a box is turned; a ramp's
// slope as its bottom, or stretched along the climb (SlopeTextureAlongSlope).
// Faces come in the order -X, +X, -Y, +Y, -Z, +Z for a box; bottom and slope
// cell by cell, the high end, then the two sides for a ramp.
Mesh Tessellate(const Solid& s, const CutPlanes& cuts);

// Number of triangles Tessellate gives for these cuts, without building them.
long long CountTriangles(const Solid& s, const CutPlanes& cuts);

// Checks that the mesh is closed and oriented (every directed edge used once
// and its reverse once) and that every face normal points away from the
// vertex centroid, with no vertex in front of any face (convex, 1e-9 slack).
// Returns an empty string when it holds, else the fault, naming the mesh.
std::string CheckClosedConvex(const Mesh& m);

struct Light {
    Vec3 Position;
    double Intensity = 0;  // 0..255 scale at distance 0
    double Falloff = 0;    // drop per world unit
    std::string Note;      // written after the five numbers (the reader skips it); may be empty
};

// Significant digits the data files give a value that is not a whole number
// (a float's precision), unless a TextStyle asks for more.
constexpr int kDefaultDigits = 7;

// How the text writers spell what they write.
struct TextStyle {
    int Digits = kDefaultDigits;  // significant digits of a value that is not a whole number
    int LightHeadingGap = 1;      // blanks between the light count and the heading after it
};

// Number text for the data files: whole numbers (below 1e9 in size) without
// a point, other values with up to `digits` significant digits; always '.'
// as separator; -0 is "0".
std::string Num(double v, int digits = kDefaultDigits);

// One mesh block ("{" ... "}\n") as the program reads it: one-based indices,
// one colour (white) that every corner names. The textured flag is set when
// the mesh has texture coordinates; one without gets a single (0, 0) entry
// that every corner names, so that every index in the file is valid.
void WriteMeshBlock(std::ostream& out, const Mesh& m, const TextStyle& style = {});
std::string MeshBlockText(const Mesh& m, const TextStyle& style = {});

// A scene file with one texture: its name, then texture index 0 and the
// block of every mesh, in order.
void WriteScene(std::ostream& out, const std::vector<Mesh>& meshes, const std::string& textureName,
                const TextStyle& style = {});

// A light list: the count and a heading, then one line per light:
// x y z intensity falloff, and the note after three blanks if it has one.
void WriteLights(std::ostream& out, const std::vector<Light>& lights, const TextStyle& style = {});

}  // namespace vx::levelgen
