#pragma once
// Plain value types shared by every subsystem. World units; Z is up.
#include <cstdint>

namespace vx {

struct Vec3f {
    float X = 0, Y = 0, Z = 0;
};

struct TexCoord {
    float U = 0, V = 0;
};

// Zero-based indices of a triangle's first, second and third corner into a
// vertex, texture-coordinate or colour table.
struct TriangleIndices {
    int32_t I[3] = {0, 0, 0};
    int32_t& operator[](int k) { return I[k]; }
    const int32_t& operator[](int k) const { return I[k]; }
};

// An entry of a mesh's colour table: read and kept, never drawn.
struct Color4f {
    float R = 0, G = 0, B = 0, A = 0;
};

// Lightmap coordinates of a triangle's first, second and third corner.
struct TriangleTexCoords {
    TexCoord C[3];
    TexCoord& operator[](int k) { return C[k]; }
    const TexCoord& operator[](int k) const { return C[k]; }
};

}  // namespace vx
