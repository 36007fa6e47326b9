#pragma once
// TGLMesh1: one triangle mesh of the level (and the base of the player body).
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

#include "geometry/types.h"
#include "render/TextureGL.h"

struct GlApi;
class TGLligths;
class MeshBVH;

namespace vx {
class TextReader;
struct LightmapImage;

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
};
}  // namespace vx

class TGLMesh1 {
public:
    float MaxX = 0, MaxY = 0, MaxZ = 0;
    int32_t MaxXIndex = 0, MaxYIndex = 0, MaxZIndex = 0;
    float MinX = 0, MinY = 0, MinZ = 0;
    int32_t MinXIndex = 0, MinYIndex = 0, MinZIndex = 0;
    uint32_t PrimitiveMode = 0;  // handed to glBegin for every triangle
    int32_t VertexCount = 0;
    int32_t TriangleCount = 0;
    std::vector<TVector3f> Vertices;
    std::vector<TTriIndex> Faces;
    bool PerVertexNormals = false;
    std::vector<TVector3f> VertexNormals;
    std::vector<TVector3f> FaceNormals;
    int32_t TexCoordCount = 0;
    bool Textured = false;
    std::vector<TTexCoord2f> TexCoords;
    std::vector<TTriIndex> FaceTexCoords;
    std::vector<TLightmapCoords> LightmapCoords;  // filled by BuildLightmaps
    std::vector<TTextureGL> LightmapTextures;     // filled by BuildLightmaps; owned
    int32_t ColorCount = 0;
    std::vector<TColor4f> Colors;
    std::vector<TTriIndex> FaceColors;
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
    // pass the budget's limit together: "Out of memory: <file> asks for ...".
    // Without a budget the block has one of its own (kMaxLevelMeshBytes).
    void ReadFromText(vx::TextReader& Reader);
    void ReadFromText(vx::TextReader& Reader, vx::MeshMemoryBudget& Budget);
    void LoadFromFile(const std::string& FileName);

    void ComputeFaceNormals();
    // Plain average of the adjacent face normals (not renormalised); a vertex
    // no triangle uses gets 0/0 = NaN.
    void ComputeVertexNormals();
    // With 0 vertices every bound and index is 0.
    void ComputeBounds();
    void ScaleTexCoords(float FactorU, float FactorV);
    // Moves the last triangle into Index (Index < TriangleCount, unchecked).
    void DeleteTriangle(uint32_t Index);
    void Clear();

    // True when Point is on no triangle's front side (plane through the third
    // corner); a distance of 0 or NaN counts as inside.
    bool ContainsPoint(const TVector3f& Point) const;

    // First triangle in mesh order whose plane the segment crosses strictly
    // between the ends in Z and that contains the crossing in all three axis
    // projections. Point is changed only on a hit. Uses CollisionIndex when
    // there is one that still matches the mesh (same result, found faster),
    // otherwise IntersectSegmentScan.
    void IntersectSegment(bool& Hit, TVector3f& Point, double StartX, double StartY, double StartZ,
                          double EndX, double EndY, double EndZ) const;
    // The same test as a scan of every triangle in order.
    void IntersectSegmentScan(bool& Hit, TVector3f& Point, double StartX, double StartY,
                              double StartZ, double EndX, double EndY, double EndZ) const;
    // (Re)builds CollisionIndex from the current vertices, faces and face
    // normals. Editing any of them in place afterwards needs a rebuild; a
    // change of count or of array storage is noticed and falls back to the scan.
    void BuildCollisionIndex();

    // Bakes every triangle's lightmap. For each triangle in order the sink gets
    // the finished image and the texture object to fill (it uploads it in the
    // program, or keeps or writes it in the tools).
    using LightmapSink =
        std::function<void(int32_t Triangle, const vx::LightmapImage& Image, TTextureGL& Texture)>;
    void BuildLightmaps(const TGLligths& Lights, int32_t MagFilter, float TexelSize,
                        int32_t MinFilter, const LightmapSink& Sink);
    // The same, one triangle after the other with the plain baker.
    void BuildLightmapsStraightforward(const TGLligths& Lights, int32_t MagFilter, float TexelSize,
                                       int32_t MinFilter, const LightmapSink& Sink);

    // Draws every triangle, one glBegin/glEnd each.
    void Render(const GlApi& gl, bool Lightmaps, bool Textures) const;
};
