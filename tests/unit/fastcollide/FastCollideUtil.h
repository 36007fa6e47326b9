#pragma once
// Helpers of the collision-index and removal equivalence tests: stress levels
// read through the real block reader, the bit-exact comparison of the indexed
// segment test with the scan, and a deterministic source of random numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "config/TextReader.h"
#include "scene/Mesh.h"
#include "scene/MeshBVH.h"
#include "scene/Level.h"
#include "tests/support/FloatBits.h"
#include "tools/levelgen/StressLevel.h"

namespace vx {

namespace fctest {

// The stress level's meshes as the scene loader leaves them (each block read
// by ReadFromText), before hidden-triangle removal.
inline Level StressScene(long long Triangles, uint64_t Seed) {
    const levelgen::stress::Level L = levelgen::stress::BuildLevel(Triangles, Seed);
    Level Scene;
    Scene.Meshes.resize(L.Meshes.size());
    for (std::size_t i = 0; i < L.Meshes.size(); ++i) {
        std::ostringstream Text;
        levelgen::stress::WriteBlock(Text, L.Meshes[i]);
        vx::TextReader Reader = vx::TextReader::FromString(Text.str(), L.Meshes[i].Name);
        Scene.Meshes[i].ReadFromText(Reader);
    }
    Scene.MeshCount = static_cast<uint16_t>(Scene.Meshes.size());
    Scene.MeshTextureIndexes.assign(Scene.Meshes.size(), 0);
    return Scene;
}

// The mesh's segment test through its index and through the scan must agree
// bit for bit: the hit flag, and the point (which a miss leaves untouched).
// Returns the scan's hit flag.
inline bool ExpectSameAsScan(const Mesh& Mesh, const Vec3f& S, const Vec3f& E,
                             const std::string& What = "") {
    const Vec3f Sentinel{-7.25f, 3.5f, 1e30f};
    bool HitScan = false, HitIndex = true;
    Vec3f PScan = Sentinel, PIndex = Sentinel;
    Mesh.IntersectSegmentScan(HitScan, PScan, S.X, S.Y, S.Z, E.X, E.Y, E.Z);
    Mesh.IntersectSegment(HitIndex, PIndex, S.X, S.Y, S.Z, E.X, E.Y, E.Z);
    EXPECT_EQ(HitIndex, HitScan) << What << " segment (" << S.X << ", " << S.Y << ", " << S.Z
                                 << ") - (" << E.X << ", " << E.Y << ", " << E.Z << ")";
    EXPECT_TRUE(test::SameBits(PIndex.X, PScan.X) && test::SameBits(PIndex.Y, PScan.Y) &&
                test::SameBits(PIndex.Z, PScan.Z))
        << What << " point (" << PIndex.X << ", " << PIndex.Y << ", " << PIndex.Z << ") vs scan ("
        << PScan.X << ", " << PScan.Y << ", " << PScan.Z << ") for segment (" << S.X << ", " << S.Y
        << ", " << S.Z << ") - (" << E.X << ", " << E.Y << ", " << E.Z << ")";
    return HitScan;
}

// Index of the first triangle the scan accepts, or -1.
inline int32_t FirstPassing(const Mesh& Mesh, const Vec3f& S, const Vec3f& E) {
    for (int32_t i = 0; i < Mesh.TriangleCount; ++i) {
        Vec3f P;
        if (SegmentPassesTriangle(Mesh, i, S, E, P)) return i;
    }
    return -1;
}

// A point of doubles rounded to floats, as probe ends are.
inline Vec3f F3(double X, double Y, double Z) { return {float(X), float(Y), float(Z)}; }

// Corner k of triangle t of M.
inline const Vec3f& Corner(const Mesh& M, int32_t t, int k) { return M.Vertices[M.Faces[t][k]]; }

// A deterministic source of numbers for the randomised cases.
struct Random {
    uint64_t State;
    explicit Random(uint64_t Seed) : State(Seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t Next() {
        uint64_t Z = (State += 0x9E3779B97F4A7C15ull);
        Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
        Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
        return Z ^ (Z >> 31);
    }
    double Unit() { return double(Next() >> 11) * 0x1p-53; }             // [0, 1)
    double Real(double Lo, double Hi) { return Lo + (Hi - Lo) * Unit(); }
    int Int(int Lo, int Hi) { return Lo + int(Next() % uint64_t(Hi - Lo + 1)); }  // inclusive
};

}  // namespace fctest

}  // namespace vx
