#pragma once
// A model as the importer reads it out of a model file: triangles with their
// texture coordinates in the file's own units and axes (node transforms
// applied), materials with their decoded textures, point lights and what the
// file says about its units and up axis. Plain data: the reading happens in
// a child process (ChildProcess.h) and reaches the converter through
// ModelWire.h.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vx::import {

// A decoded picture, 8-bit RGB, top row first.
struct ModelImage {
    uint32_t Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;  // Width * Height * 3 bytes
};

struct ModelMaterial {
    std::string Name;
    std::string TexturePath;  // as the file names it; empty: none
    // Index into Model::Images; -1 when the material has no usable texture
    // (then Color fills a flat texture).
    int32_t Image = -1;
    std::array<uint8_t, 3> Color = {160, 160, 160};  // diffuse or base colour
};

// The triangles of one node that use one material.
struct ModelMesh {
    std::string Name;       // node name, with the material's when a node has several
    uint32_t Material = 0;  // index into Model::Materials
    std::vector<std::array<float, 3>> Positions;
    std::vector<std::array<float, 2>> TexCoords;  // empty, or one per position (v up)
    std::vector<std::array<uint32_t, 3>> Triangles;  // indices into Positions
};

struct ModelLight {
    std::string Name;
    std::array<float, 3> Position = {0, 0, 0};
};

// The file's up axis: 0 X, 1 Y, 2 Z, with a sign.
struct UpAxis {
    int Axis = 1;
    int Sign = 1;
};

struct Model {
    std::vector<ModelMesh> Meshes;
    std::vector<ModelMaterial> Materials;
    std::vector<ModelImage> Images;
    std::vector<ModelLight> Lights;
    double MetresPerUnit = 1;    // what one unit of the file measures
    bool UnitsFromFile = false;  // MetresPerUnit comes from the file, not the format's habit
    UpAxis Up;                   // from the file, else the format's habit
    bool UpFromFile = false;
    std::vector<std::string> Warnings;  // for the user: missing textures, refused paths
};

}  // namespace vx::import
