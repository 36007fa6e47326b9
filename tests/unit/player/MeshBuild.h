#pragma once
// Small meshes built in code for the player tests.
#include <array>
#include <cstddef>
#include <vector>

#include "geometry/types.h"
#include "scene/Mesh.h"

namespace vxtest {

using Tri = std::array<int, 3>;

// Fills Mesh from vertex and zero-based triangle lists the way the mesh reader
// leaves it: arrays sized from the counts, then face normals, vertex normals
// and bounds computed.
inline void BuildMesh(TGLMesh1& Mesh, const std::vector<TVector3f>& Vertices,
                      const std::vector<Tri>& Triangles) {
    Mesh.VertexCount = static_cast<int32_t>(Vertices.size());
    Mesh.TriangleCount = static_cast<int32_t>(Triangles.size());
    Mesh.Vertices = Vertices;
    Mesh.VertexNormals.assign(Vertices.size(), TVector3f{});
    Mesh.VertexMarks.assign(Vertices.size(), 0);
    Mesh.Faces.assign(Triangles.size(), TTriIndex{});
    for (std::size_t i = 0; i < Triangles.size(); ++i)
        for (int k = 0; k < 3; ++k) Mesh.Faces[i][k] = Triangles[i][k];
    Mesh.FaceTexCoords.assign(Triangles.size(), TTriIndex{});
    Mesh.FaceColors.assign(Triangles.size(), TTriIndex{});
    Mesh.FaceNormals.assign(Triangles.size(), TVector3f{});
    Mesh.KeepFlags.assign(Triangles.size(), 0);
    Mesh.ComputeFaceNormals();
    Mesh.ComputeVertexNormals();
    Mesh.ComputeBounds();
}

inline TGLMesh1 MakeMesh(const std::vector<TVector3f>& Vertices, const std::vector<Tri>& Triangles) {
    TGLMesh1 Mesh;
    BuildMesh(Mesh, Vertices, Triangles);
    return Mesh;
}

// A horizontal triangle at height Z spanning (-Size..Size) around the origin,
// counter-clockwise from above (normal +Z).
inline TGLMesh1 MakeFloor(float Z, float Size = 10) {
    return MakeMesh({{-Size, -Size, Z}, {Size, -Size, Z}, {0, Size, Z}}, {{0, 1, 2}});
}

}  // namespace vxtest

#include "player/plmesh.h"

namespace vxtest {

// Fills a body from vertices relative to Position and one normal per vertex,
// without triangles: the probes are set exactly as given. Marks start at 0.
inline void BuildBody(TGLPlMsh& Body, const std::vector<TVector3f>& Vertices,
                      const std::vector<TVector3f>& Normals, TVector3f Position) {
    BuildMesh(Body, Vertices, {});
    Body.VertexNormals = Normals;
    Body.Position = Position;
}

// Octahedron of radius 1 with unit outward normals; vertex 5, (0,0,-1), is the
// lowest (MinZIndex 5).
inline void BuildOctahedron(TGLPlMsh& Body, TVector3f Position) {
    const std::vector<TVector3f> V = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                      {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    BuildBody(Body, V, V, Position);
}

}  // namespace vxtest
