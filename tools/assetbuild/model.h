#pragma once
// A sample model for trying out the model import (`vxtool import`): a small
// walkable room as a user's modelling tool would export it, written as
// Wavefront OBJ (with its MTL) and as glTF 2.0 (JSON and binary buffer),
// with three PNG textures.
//
// Conventions of both formats, not of the engine: metres, Y up, right-handed;
// a polygon's front is the side from which its corners run counter-clockwise.
// Texture coordinates count texture widths (one per metre on the floor and
// the walls, so the pictures repeat). OBJ puts v = 0 at the picture's bottom;
// glTF puts it at the top, so the glTF file holds 1 - v.
//
// The room (interior x and z from -4 to 4, open to the sky; north is -Z,
// east +X):
//   Floor        a 4 x 4 grid of 2 m quads at y = 0, facing up     "floor"
//   Wall N/E/S/W one 8 m x 3 m wall a side, four 2 m panels each,
//                facing into the room                               "wall"
//   Plinth       an octagonal prism, 0.5 m high: eight side quads
//                and two octagons (the n-gons), closed              "wall"
//   Crate        a closed 1 m box standing on the floor off-centre  "crate"
// and one point light 2.5 m above the middle of the floor.
//
// Both writers work from one description (Model) of the parts. The OBJ lists
// every part in room coordinates, polygons as they are; the glTF gives each
// part a mesh in the part's own coordinates, triangulated as fans from each
// polygon's first corner, under a node that carries the part's translation.
//
// All output is a pure function of the code: no clock, no hashing order;
// numbers are rounded to 32-bit floats first and written with 9 significant
// digits, so that both files give the same floats back.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/assetbuild/bmp.h"
#include "tools/levelgen/LevelBuilder.h"

namespace assets {

using vx::levelgen::Vec3;
using ModelUv = std::array<double, 2>;  // texture widths, OBJ convention (v up from the bottom)

// One corner of a polygon: indices into its part's Positions and Uvs.
struct ModelCorner {
    int Position = 0;
    int Uv = 0;
};

// A convex planar polygon, corners counter-clockwise seen from its front.
using ModelPolygon = std::vector<ModelCorner>;

struct ModelPart {
    std::string Name;             // OBJ object, glTF mesh and node
    std::string Material;         // name of one of Model::Materials
    Vec3 Translation;             // where the part's origin stands in the room
    std::vector<Vec3> Positions;  // metres, relative to the part's origin
    std::vector<ModelUv> Uvs;
    std::vector<ModelPolygon> Polygons;

    // Triangles once every polygon is cut into a fan.
    std::size_t TriangleCount() const;
};

struct ModelMaterial {
    std::string Name;     // OBJ `newmtl` and `usemtl`, glTF material name
    std::string Texture;  // PNG file name, next to the model files
    Image Picture;        // what that file holds (RGB, row 0 = top)
};

struct ModelLight {
    std::string Name;
    Vec3 Position;                  // metres, room coordinates
    std::array<double, 3> Color{};  // linear RGB, 0..1
    double Intensity = 0;           // candela (glTF's unit for point lights)
    double Range = 0;               // metres beyond which it lights nothing
};

struct Model {
    std::vector<ModelMaterial> Materials;
    std::vector<ModelPart> Parts;  // in file order
    ModelLight Light;
};

// The sample room described above, its textures textureSize pixels square
// (a multiple of 32). Deterministic.
Model BuildSampleRoom(int textureSize);

// The OBJ text (naming mtlFile in `mtllib`) and its MTL text.
std::string ObjText(const Model& model, const std::string& mtlFile);
std::string MtlText(const Model& model);

// The glTF JSON (naming binFile as its one buffer) and that buffer's bytes.
struct GltfFiles {
    std::string Json;
    std::string Bin;
};
GltfFiles GltfText(const Model& model, const std::string& binFile);

// Writes room.obj, room.mtl, room.gltf, room.bin and the PNG textures into
// dir (made if missing). Throws std::runtime_error when a file cannot be
// written.
void WriteSampleModel(const std::filesystem::path& dir, const Model& model);

}  // namespace assets
