#pragma once
// Meshes built in code for tests, filled the way the mesh reader leaves a
// block of a level file: arrays sized from the counts, texture and colour
// indices 0, primitive mode 4 (GL_TRIANGLES), then face normals, vertex
// normals and bounds computed. The numbers go in exactly as given, NaN and
// infinities included. BlockText gives the same mesh as block text for tests
// that write level files; boxes, a floor and player bodies are built on top.
#include <array>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "geometry/Types.h"
#include "player/PlayerBody.h"
#include "scene/Level.h"
#include "scene/Mesh.h"

namespace vx {

namespace test {

using Tri = std::array<int, 3>;  // zero-based vertex indices of one triangle

inline void BuildMesh(Mesh& Target, const std::vector<Vec3f>& Vertices,
                      const std::vector<Tri>& Triangles) {
    Target.PrimitiveMode = 4;
    Target.VertexCount = static_cast<int32_t>(Vertices.size());
    Target.TriangleCount = static_cast<int32_t>(Triangles.size());
    Target.Vertices = Vertices;
    Target.VertexNormals.assign(Vertices.size(), Vec3f{});
    Target.VertexMarks.assign(Vertices.size(), 0);
    Target.Faces.assign(Triangles.size(), TriangleIndices{});
    for (std::size_t i = 0; i < Triangles.size(); ++i)
        for (int k = 0; k < 3; ++k) Target.Faces[i][k] = Triangles[i][k];
    Target.FaceTexCoords.assign(Triangles.size(), TriangleIndices{});
    Target.FaceColors.assign(Triangles.size(), TriangleIndices{});
    Target.FaceNormals.assign(Triangles.size(), Vec3f{});
    Target.KeepFlags.assign(Triangles.size(), 0);
    Target.ComputeFaceNormals();
    Target.ComputeVertexNormals();
    Target.ComputeBounds();
}

inline Mesh MakeMesh(const std::vector<Vec3f>& Vertices, const std::vector<Tri>& Triangles) {
    Mesh Result;
    BuildMesh(Result, Vertices, Triangles);
    return Result;
}

// The mesh block of a level file with no texture coordinates or colours:
// triangles written one-based, with texture and colour indices of 1.
// Coordinates keep 9 significant digits, so every float reads back as itself.
inline std::string BlockText(const std::vector<Vec3f>& Vertices, const std::vector<Tri>& Triangles,
                             const std::string& Opening = "{") {
    std::ostringstream S;
    S.precision(9);
    S << Opening << "\n0 0 4\n" << Vertices.size() << "\n";
    for (const Vec3f& V : Vertices) S << V.X << " " << V.Y << " " << V.Z << "\n";
    S << "0\n0\n" << Triangles.size() << "\n";
    for (const Tri& T : Triangles)
        S << T[0] + 1 << " " << T[1] + 1 << " " << T[2] + 1 << " 1 1 1 1 1 1\n";
    S << "}\n";
    return S.str();
}

// The same triangles, each with three vertices of its own at the positions
// of its corners: every vertex repeated, as along texture seams.
inline Mesh MakeUnsharedMesh(const std::vector<Vec3f>& Vertices, const std::vector<Tri>& Triangles) {
    std::vector<Vec3f> Corners;
    std::vector<Tri> Own;
    for (const Tri& T : Triangles) {
        const int First = static_cast<int>(Corners.size());
        for (int k = 0; k < 3; ++k) Corners.push_back(Vertices[static_cast<std::size_t>(T[k])]);
        Own.push_back({First, First + 1, First + 2});
    }
    return MakeMesh(Corners, Own);
}

// The 8 corners of the axis-aligned box Lo..Hi: corner i has X from Hi when
// bit 0 of i is set, Y with bit 1, Z with bit 2.
inline std::vector<Vec3f> BoxCorners(Vec3f Lo, Vec3f Hi) {
    std::vector<Vec3f> V;
    for (int i = 0; i < 8; ++i)
        V.push_back({(i & 1) ? Hi.X : Lo.X, (i & 2) ? Hi.Y : Lo.Y, (i & 4) ? Hi.Z : Lo.Z});
    return V;
}

// The box's 12 triangles over BoxCorners, counter-clockwise seen from outside
// (every face normal points out), two a side in this order.
inline const std::vector<Tri>& BoxTriangles() {
    static const std::vector<Tri> Faces = {
        {0, 2, 3}, {0, 3, 1},  // bottom (-Z)
        {4, 5, 7}, {4, 7, 6},  // top (+Z)
        {0, 1, 5}, {0, 5, 4},  // front (-Y)
        {2, 6, 7}, {2, 7, 3},  // back (+Y)
        {0, 4, 6}, {0, 6, 2},  // left (-X)
        {1, 3, 7}, {1, 7, 5},  // right (+X)
    };
    return Faces;
}

// Closed box from Lo to Hi: 8 vertices, 12 triangles with outward normals.
inline Mesh MakeCube(Vec3f Lo, Vec3f Hi) { return MakeMesh(BoxCorners(Lo, Hi), BoxTriangles()); }

// A horizontal triangle at height Z spanning (-Size..Size) around the origin,
// counter-clockwise from above (normal +Z).
inline Mesh MakeFloor(float Z, float Size = 10) {
    return MakeMesh({{-Size, -Size, Z}, {Size, -Size, Z}, {0, Size, Z}}, {{0, 1, 2}});
}

// Fills a body from vertices relative to Position and one normal per vertex,
// without triangles: the probes are set exactly as given. Marks start at 0.
// A level of these meshes in this order, every mesh naming texture 0 (no
// texture is loaded).
inline Level LevelOf(std::vector<Mesh> Meshes) {
    Level level;
    level.MeshCount = static_cast<uint16_t>(Meshes.size());
    level.Meshes = std::move(Meshes);
    level.MeshTextureIndexes.assign(level.Meshes.size(), 0);
    return level;
}

inline void BuildBody(PlayerBody& Body, const std::vector<Vec3f>& Vertices,
                      const std::vector<Vec3f>& Normals, Vec3f Position) {
    BuildMesh(Body, Vertices, {});
    Body.VertexNormals = Normals;
    Body.Position = Position;
}

// Octahedron of radius 1 with unit outward normals; vertex 5, (0,0,-1), is the
// lowest (MinZIndex 5).
inline void BuildOctahedron(PlayerBody& Body, Vec3f Position) {
    const std::vector<Vec3f> V = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                  {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    BuildBody(Body, V, V, Position);
}

}  // namespace test

}  // namespace vx
