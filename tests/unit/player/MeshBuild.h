#pragma once
// Small meshes built in code for the player tests.
#include <array>
#include <cstddef>
#include <vector>

#include "geometry/Types.h"
#include "player/PlayerBody.h"
#include "scene/Mesh.h"

namespace vx {
namespace test {

using Tri = std::array<int, 3>;

// Fills Mesh from vertex and zero-based triangle lists the way the mesh reader
// leaves it: arrays sized from the counts, then face normals, vertex normals
// and bounds computed.
inline void BuildMesh(Mesh& Mesh, const std::vector<Vec3f>& Vertices,
                      const std::vector<Tri>& Triangles) {
    Mesh.VertexCount = static_cast<int32_t>(Vertices.size());
    Mesh.TriangleCount = static_cast<int32_t>(Triangles.size());
    Mesh.Vertices = Vertices;
    Mesh.VertexNormals.assign(Vertices.size(), Vec3f{});
    Mesh.VertexMarks.assign(Vertices.size(), 0);
    Mesh.Faces.assign(Triangles.size(), TriangleIndices{});
    for (std::size_t i = 0; i < Triangles.size(); ++i)
        for (int k = 0; k < 3; ++k) Mesh.Faces[i][k] = Triangles[i][k];
    Mesh.FaceTexCoords.assign(Triangles.size(), TriangleIndices{});
    Mesh.FaceColors.assign(Triangles.size(), TriangleIndices{});
    Mesh.FaceNormals.assign(Triangles.size(), Vec3f{});
    Mesh.KeepFlags.assign(Triangles.size(), 0);
    Mesh.ComputeFaceNormals();
    Mesh.ComputeVertexNormals();
    Mesh.ComputeBounds();
}

inline Mesh MakeMesh(const std::vector<Vec3f>& Vertices, const std::vector<Tri>& Triangles) {
    Mesh Mesh;
    BuildMesh(Mesh, Vertices, Triangles);
    return Mesh;
}

// A horizontal triangle at height Z spanning (-Size..Size) around the origin,
// counter-clockwise from above (normal +Z).
inline Mesh MakeFloor(float Z, float Size = 10) {
    return MakeMesh({{-Size, -Size, Z}, {Size, -Size, Z}, {0, Size, Z}}, {{0, 1, 2}});
}

}  // namespace test

namespace test {

// Fills a body from vertices relative to Position and one normal per vertex,
// without triangles: the probes are set exactly as given. Marks start at 0.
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
