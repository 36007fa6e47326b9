#pragma once
// Generated meshes whose edges have nearly one direction each, for the
// collision index's tests and benchmark: a height-field terrain, a bumpy
// torus (a dense curved surface), a small town on rolling ground (the
// importer benchmark's model in world units) and triangle soups with long
// thin slivers. Deterministic: the same arguments give the same mesh.
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/MeshBuilder.h"

namespace vx {

namespace shapes {

struct Shape {
    std::vector<Vec3f> Vertices;
    std::vector<test::Tri> Triangles;
    Mesh Make() const { return test::MakeMesh(Vertices, Triangles); }
};

// A number in [0, 1) from two integers and a seed (a hash, not a sequence).
inline double Hash01(int64_t A, int64_t B, uint64_t Seed) {
    uint64_t Z = uint64_t(A) * 0x9E3779B97F4A7C15ull ^ (uint64_t(B) + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull ^
                 Seed * 0x94D049BB133111EBull;
    Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
    Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
    return double((Z ^ (Z >> 31)) >> 11) * 0x1p-53;
}

// Cells X Cells quads of side Spacing, heights rolling hills of Hills units
// plus Rough units of noise per vertex; each quad split along the diagonal
// the hash picks, so both diagonal directions occur. 2 Cells^2 triangles.
inline Shape Terrain(int Cells, double Spacing, double Hills, double Rough, uint64_t Seed) {
    Shape S;
    const int N = Cells + 1;
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i) {
            const double X = i * Spacing, Y = j * Spacing;
            const double Z = Hills * (std::sin(X * 0.0031 + 1) * std::cos(Y * 0.0027) + 0.5 * std::sin((X + Y) * 0.011)) +
                             Rough * (Hash01(i, j, Seed) - 0.5);
            S.Vertices.push_back({float(X), float(Y), float(Z)});
        }
    for (int j = 0; j < Cells; ++j)
        for (int i = 0; i < Cells; ++i) {
            const int A = j * N + i, B = A + 1, C = A + N + 1, D = A + N;
            if (Hash01(i, j, Seed + 1) < 0.5) {
                S.Triangles.push_back({A, B, C});
                S.Triangles.push_back({A, C, D});
            } else {
                S.Triangles.push_back({A, B, D});
                S.Triangles.push_back({B, C, D});
            }
        }
    return S;
}

// A torus of radii Major and Minor centred at Centre, its surface rippled by
// a few per cent, U x V quads: 2 U V triangles, facing out.
inline Shape Torus(int U, int V, double Major, double Minor, const Vec3f& Centre) {
    Shape S;
    const double Pi = 3.14159265358979323846;
    for (int j = 0; j < V; ++j)
        for (int i = 0; i < U; ++i) {
            const double A = 2 * Pi * i / U, B = 2 * Pi * j / V;
            const double R = Minor * (1 + 0.06 * std::sin(5 * A) * std::cos(3 * B));
            const double Ring = Major + R * std::cos(B);
            S.Vertices.push_back({float(Centre.X + Ring * std::cos(A)), float(Centre.Y + Ring * std::sin(A)),
                                  float(Centre.Z + R * std::sin(B))});
        }
    for (int j = 0; j < V; ++j)
        for (int i = 0; i < U; ++i) {
            const int A = j * U + i, B = j * U + (i + 1) % U, C = ((j + 1) % V) * U + (i + 1) % U,
                      D = ((j + 1) % V) * U + i;
            S.Triangles.push_back({A, B, C});
            S.Triangles.push_back({A, C, D});
        }
    return S;
}

// The importer benchmark's town (bench/make_model.py) in world units, turned
// Z up as the importer turns it: rolling ground of 2 m cells (about 70 % of the triangles) with a grid of
// houses (four walls and a roof, 10 triangles) and crates (12) on it.
inline Shape Town(int Triangles) {
    Shape S;
    const double M = 25.0 / 1.6;  // world units per metre
    const int G = std::max(2, int(std::sqrt(Triangles * 0.7 / 2)));
    const int Rest = std::max(0, Triangles - 2 * G * G);
    const int Houses = (Rest + 21) / 22;
    const double Size = G * 2.0;
    auto Height = [](double X, double Z) { return 1.5 * std::sin(X * 0.05) * std::cos(Z * 0.04); };
    auto Vertex = [&](double X, double Up, double Z) {
        S.Vertices.push_back({float(X * M), float(-Z * M), float(Up * M)});  // Y up turned to Z up
        return int(S.Vertices.size()) - 1;
    };
    for (int j = 0; j <= G; ++j)
        for (int i = 0; i <= G; ++i) Vertex(i * 2.0, Height(i * 2.0, j * 2.0), j * 2.0);
    for (int i = 0; i < G; ++i)
        for (int j = 0; j < G; ++j) {
            const int A = j * (G + 1) + i, B = A + 1, C = A + G + 2, D = A + G + 1;
            S.Triangles.push_back({A, D, C});
            S.Triangles.push_back({A, C, B});
        }
    auto Box = [&](double CX, double CZ, double W, double D, double H, double Y0, bool Bottom) {
        const double X0 = CX - W / 2, X1 = CX + W / 2, Z0 = CZ - D / 2, Z1 = CZ + D / 2, Y1 = Y0 + H;
        auto Quad = [&](int A, int B, int C, int E) {
            S.Triangles.push_back({A, B, C});
            S.Triangles.push_back({A, C, E});
        };
        const int P[8] = {Vertex(X0, Y0, Z0), Vertex(X1, Y0, Z0), Vertex(X1, Y0, Z1), Vertex(X0, Y0, Z1),
                          Vertex(X0, Y1, Z0), Vertex(X1, Y1, Z0), Vertex(X1, Y1, Z1), Vertex(X0, Y1, Z1)};
        Quad(P[3], P[2], P[6], P[7]);
        Quad(P[1], P[0], P[4], P[5]);
        Quad(P[2], P[1], P[5], P[6]);
        Quad(P[0], P[3], P[7], P[4]);
        Quad(P[7], P[6], P[5], P[4]);
        if (Bottom) Quad(P[0], P[1], P[2], P[3]);
    };
    const int N = std::max(1, int(std::sqrt(std::max(Houses, 1))));
    for (int k = 0; k < Houses; ++k) {
        const int i = k % N, j = k / N;
        const double CX = (i + 0.5) * Size / N, CZ = (j + 0.5) * Size / N;
        const double Y0 = Height(CX, CZ) - 0.5;
        Box(CX, CZ, 6, 5, 3.5, Y0, false);
        Box(CX + 4.5, CZ + 3, 1, 1, 1, Y0 + 0.5, true);
    }
    return S;
}

// Count random triangles in a cube of side Size at the origin: a third of
// them long thin slivers (two corners close together, the third far away),
// the rest of any shape and size up to Size / 4.
inline Shape Soup(int Count, double Size, uint64_t Seed) {
    Shape S;
    for (int t = 0; t < Count; ++t) {
        auto R = [&](int k) { return Hash01(t, k, Seed); };
        const double X = R(0) * Size, Y = R(1) * Size, Z = R(2) * Size;
        const double L = Size / 4 * R(3);
        Vec3f A{float(X), float(Y), float(Z)}, B, C;
        if (t % 3 == 0) {
            B = {float(X + (R(4) - 0.5) * Size), float(Y + (R(5) - 0.5) * Size), float(Z + (R(6) - 0.5) * Size)};
            const double E = 1e-3 * Size * R(7);
            C = {float(X + E * (R(8) - 0.5)), float(Y + E * (R(9) - 0.5)), float(Z + E * (R(10) - 0.5))};
        } else {
            B = {float(X + (R(4) - 0.5) * L), float(Y + (R(5) - 0.5) * L), float(Z + (R(6) - 0.5) * L)};
            C = {float(X + (R(7) - 0.5) * L), float(Y + (R(8) - 0.5) * L), float(Z + (R(9) - 0.5) * L)};
        }
        const int First = int(S.Vertices.size());
        S.Vertices.insert(S.Vertices.end(), {A, B, C});
        S.Triangles.push_back({First, First + 1, First + 2});
    }
    return S;
}

}  // namespace shapes

}  // namespace vx
