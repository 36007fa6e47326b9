/*
 * Builds a sphere mesh from two poles and the rings of vertices between them. Vertices are laid
 * down from north to south first, and the faces then refer to them by computed index, so the
 * vertex order and the index formula must change together. Neighbouring faces share their
 * vertices.
 */
#include "tools/assetbuild/ball.h"

#include <cmath>

namespace assets {

// Needs at least 2 bands and 3 segments. With 4 bands and 8 segments it gives 2 + 3 * 8 = 26
// vertices and 48 triangles.
vx::levelgen::Mesh MakeBall(double radius, int bands, int segments) {
    const double pi = std::acos(-1.0);
    vx::levelgen::Mesh m;
    m.Name = "player body";
    m.PerVertexNormals = true;
    m.Vertices.push_back({0, 0, radius});  // north pole, index 0
    for (int i = 1; i < bands; ++i) {
        const double theta = pi * i / bands;
        for (int j = 0; j < segments; ++j) {
            const double phi = 2 * pi * j / segments;
            m.Vertices.push_back({radius * std::sin(theta) * std::cos(phi),
                                  radius * std::sin(theta) * std::sin(phi),
                                  radius * std::cos(theta)});
        }
    }
    const int south = int(m.Vertices.size());
    m.Vertices.push_back({0, 0, -radius});
    // Rings count from 1, after the north pole; the modulo closes each ring by taking j = segments
    // back to 0.
    auto ring = [&](int i, int j) { return 1 + (i - 1) * segments + (j % segments); };
    // Seen from outside, with phi growing counter-clockwise around +Z, a
    // corner order of (upper j, lower j, lower j+1) runs counter-clockwise.
    auto tri = [&](int a, int b, int c) { m.Faces.push_back({a, b, c}); };
    for (int j = 0; j < segments; ++j) tri(0, ring(1, j), ring(1, j + 1));
    // Two bands have a single ring, so this loop adds nothing.
    for (int i = 1; i + 1 < bands; ++i)
        for (int j = 0; j < segments; ++j) {
            tri(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
            tri(ring(i, j), ring(i + 1, j + 1), ring(i, j + 1));
        }
    for (int j = 0; j < segments; ++j) tri(ring(bands - 1, j), south, ring(bands - 1, j + 1));
    return m;
}

}  // namespace assets
