#pragma once
// Mesh: one triangle mesh of the level (and the base of the player body):
// geometry and the data read with it, nothing of OpenGL (the renderer keeps
// the textures and lightmaps it draws a mesh with).
// Holds vertex, texture-coordinate and colour tables and, per triangle, three
// zero-based indices into each; derives face normals, vertex normals and
// axis-aligned bounds with the index of the first vertex at each extreme.
//
// Mesh block text format (read by ReadFromText), one ReadLn after each line:
//   opening line ("{" in a scene file; skipped)
//   NormalsFlag TexturedFlag Mode       flags on when their low 8 bits are 1
//   VertexCount, then VertexCount lines X Y Z
//   TexCoordCount, then lines U V
//   ColorCount, then lines R G B A
//   TriangleCount, then lines V1 V2 V3 T1 T2 T3 C1 C2 C3 (one-based)
//   closing line (skipped)
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geometry/Types.h"

namespace vx {

class MeshBVH;

class TextReader;

// Bytes that the arrays of all meshes of one level may take together.
constexpr std::size_t kMaxLevelMeshBytes = std::size_t(4) << 30;

// What the arrays read from one scene file (or one mesh file) may still take.
// ReadFromText charges every count to it before sizing arrays from the count,
// so many blocks that each claim huge counts are refused with a clear
// "Out of memory: ..." before the total is allocated. Charged per entry: the
// arrays the block fills and, per triangle, the lightmap entries baked later.
struct MeshMemoryBudget {
    std::size_t LimitBytes = kMaxLevelMeshBytes;
    std::size_t UsedBytes = 0;
    // The most vertices one block may have, and whose limit it is ("a player
    // body"): a larger count is refused, before anything is sized from it,
    // with "Too many vertices: <file> gives <count>, more than the <limit>
    // <whose> may have".
    int32_t MaxVertices = INT32_MAX;
    const char* MaxVerticesOf = "a mesh";
};

class Mesh {
public:
    float MaxX = 0, MaxY = 0, MaxZ = 0;
    int32_t MaxXIndex = 0, MaxYIndex = 0, MaxZIndex = 0;
    float MinX = 0, MinY = 0, MinZ = 0;
    int32_t MinXIndex = 0, MinYIndex = 0, MinZIndex = 0;
    uint32_t PrimitiveMode = 0;  // as read; the renderer hands it to glBegin for every triangle
    int32_t VertexCount = 0;
    int32_t TriangleCount = 0;
    std::vector<Vec3f> Vertices;
    std::vector<TriangleIndices> Faces;
    bool PerVertexNormals = false;
    std::vector<Vec3f> VertexNormals;
    std::vector<Vec3f> FaceNormals;
    int32_t TexCoordCount = 0;
    bool Textured = false;
    std::vector<TexCoord> TexCoords;
    std::vector<TriangleIndices> FaceTexCoords;
    int32_t ColorCount = 0;
    std::vector<Color4f> Colors;
    std::vector<TriangleIndices> FaceColors;
    // Corner count per vertex after ComputeVertexNormals (saturating at 255);
    // the player body reuses the entries as contact marks.
    std::vector<uint8_t> VertexMarks;
    std::vector<uint8_t> KeepFlags;  // 1 keep, 0 drop (hidden-triangle removal)
    // Collision index (scene/MeshBVH.h), built by BuildCollisionIndex once the
    // geometry is final; shared by copies of the mesh, immutable. Empty until
    // then, and never built for the player body.
    std::shared_ptr<const MeshBVH> CollisionIndex;

    // Reads one block from the reader's position, then computes face normals,
    // vertex normals and bounds. Rejects (vx::VxError) a vertex index outside
    // 1..VertexCount and, on a textured mesh, a texture-coordinate index
    // outside 1..TexCoordCount, naming the file, the triangle and the index.
    // Negative counts: "Range check error"; counts too large to hold:
    // "Out of memory" (checked before anything is allocated); counts that
    // pass the budget's limit together: "Out of memory: <file> asks for ...";
    // a vertex count beyond the budget's MaxVertices: "Too many vertices: ...".
    // Without a budget the block has one of its own (kMaxLevelMeshBytes).
    void ReadFromText(vx::TextReader& reader);
    void ReadFromText(vx::TextReader& reader, vx::MeshMemoryBudget& budget);
    void LoadFromFile(const std::string& fileName);
    void LoadFromFile(const std::string& fileName, vx::MeshMemoryBudget& budget);

    void ComputeFaceNormals();
    // Plain average of the adjacent face normals (not renormalised); a vertex
    // no triangle uses gets 0/0 = NaN.
    void ComputeVertexNormals();
    // With 0 vertices every bound and index is 0.
    void ComputeBounds();
    void ScaleTexCoords(float factorU, float factorV);
    // Moves the last triangle into Index (Index < TriangleCount, unchecked).
    void DeleteTriangle(uint32_t index);
    void Clear();

    // True when point is on no triangle's front side (plane through the third
    // corner); a distance of 0 or NaN counts as inside.
    bool ContainsPoint(const Vec3f& point) const;

    // First triangle in mesh order whose plane the segment crosses strictly
    // between the ends in Z and that contains the crossing in all three axis
    // projections. point is changed only on a hit. Uses CollisionIndex when
    // there is one that still matches the mesh (same result, found faster),
    // otherwise IntersectSegmentScan.
    void IntersectSegment(bool& hit, Vec3f& point, double startX, double startY, double startZ,
                          double endX, double endY, double endZ) const;
    // The same test as a scan of every triangle in order.
    void IntersectSegmentScan(bool& hit, Vec3f& point, double startX, double startY,
                              double startZ, double endX, double endY, double endZ) const;
    // (Re)builds CollisionIndex from the current vertices, faces and face
    // normals. Editing any of them in place afterwards needs a rebuild; a
    // change of count or of array storage is noticed and falls back to the scan.
    void BuildCollisionIndex();
};

}  // namespace vx
