// The fast lightmap baker. Same image as BakeLightmapImage (render/Lightmap.cpp)
// to the last bit; only the order of work differs:
//
// - The side test depends on the triangle and the light only, so the lights
//   that face the triangle are gathered once, into plain arrays. A light
//   behind adds exactly 0 to a value of 60..255, which changes nothing, so
//   leaving it out is exact. So is leaving out a light whose contribution is
//   0 at every texel because none lies within its reach; that is decided
//   from the bounds of the texel points with the kernel's own roundings
//   (OutOfReach). Among many lights an index (LightReach) names the few that
//   may pass that test, in list order; the rest would fail it.
// - The texels are worked in blocks of at most kBlock, light by light over
//   the whole block. Each texel still sees its lights in list order, so every
//   rounded addition happens as in the reference. The inner loop over texels
//   has no dependence between iterations and the compiler vectorises it
//   (this file is built with -ftree-loop-vectorize -fno-math-errno; the
//   second only lets sqrt be a plain instruction, a NaN or negative input
//   gives NaN either way).
//
// Where the reference rounds a double to float, this code rounds at the same
// place. Two operations are done directly in float instead of in double and
// then rounded: L - Q per component and Value + C. Each is one addition (or
// subtraction) of two floats; computing it in double (53 bits, at least 2 * 24 + 2) and
// rounding to float gives the correctly rounded float sum, which is exactly
// what the float addition gives. Every other step keeps the reference's
// double intermediates (the sum of squares, the square root, Intensity -
// dist * Falloff), whose double rounding is not innocuous.
//
// GCC 12's SLP vectorizer has dropped written double->float->double
// roundings; it is off for the whole build. The loop vectorizer used here
// keeps them (a float conversion of a vector is a real instruction), which
// the equivalence tests check bit for bit for every variant on random levels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "geometry/Round.h"
#include "lighting/Lightmap.h"
#include "lighting/LightmapFast.h"
#include "lighting/LightmapLayout.h"
#include "lighting/LightmapSamples.h"
#include "lighting/Lights.h"

namespace vx {

namespace lightmap {
namespace {

// Texels per block: the block's points and values (16 bytes a texel) stay in
// the first-level cache while every light passes over them.
constexpr std::size_t kBlock = 1024;

// One block: Rows x Cols texels of the image, row-major, Cols contiguous.
// The point of texel (c, r) is Col[c] + Row[r] per component, rounded to
// float: Col = X + D * u (double), Row = F * v (double), as the reference
// forms X + D * u + F * v left to right.
struct BlockArgs {
    const double* ColX;
    const double* ColY;
    const double* ColZ;
    const double* RowX;
    const double* RowY;
    const double* RowZ;
    std::size_t Cols;
    std::size_t Rows;
    // Lights in front, in list order.
    const float* LX;
    const float* LY;
    const float* LZ;
    const double* Intensity;
    const double* Falloff;
    std::size_t Lights;
    uint8_t* Out;           // the block's first texel in the image
    std::size_t OutStride;  // bytes per image row
    // Scratch of at least Rows * Cols floats each.
    float* QX;
    float* QY;
    float* QZ;
    float* Value;
};

// The block's work. Instantiated below once per instruction set; always
// inlined so that each copy is vectorised for its caller's target.
__attribute__((always_inline)) inline void BakeBlockBody(const BlockArgs& a) {
    float* __restrict qx = a.QX;
    float* __restrict qy = a.QY;
    float* __restrict qz = a.QZ;
    float* __restrict value = a.Value;
    const std::size_t cols = a.Cols;
    const std::size_t n = a.Rows * cols;

    for (std::size_t r = 0; r < a.Rows; ++r) {
        const double rx = a.RowX[r], ry = a.RowY[r], rz = a.RowZ[r];
        const double* __restrict cx = a.ColX;
        const double* __restrict cy = a.ColY;
        const double* __restrict cz = a.ColZ;
        float* __restrict ox = qx + r * cols;
        float* __restrict oy = qy + r * cols;
        float* __restrict oz = qz + r * cols;
        for (std::size_t c = 0; c < cols; ++c) {
            ox[c] = static_cast<float>(cx[c] + rx);
            oy[c] = static_cast<float>(cy[c] + ry);
            oz[c] = static_cast<float>(cz[c] + rz);
        }
    }
    for (std::size_t t = 0; t < n; ++t) value[t] = float(kAmbient);

    for (std::size_t j = 0; j < a.Lights; ++j) {
        const float lx = a.LX[j], ly = a.LY[j], lz = a.LZ[j];
        const double intensity = a.Intensity[j], falloff = a.Falloff[j];
        for (std::size_t t = 0; t < n; ++t) {
            // Distance3(Q, L): float differences, double sum of squares and
            // root, rounded once.
            const float dx = lx - qx[t];
            const float dy = ly - qy[t];
            const float dz = lz - qz[t];
            const double s =
                (double(dx) * double(dx) + double(dy) * double(dy)) + double(dz) * double(dz);
            const float dist = static_cast<float>(__builtin_sqrt(s));
            float c = static_cast<float>(intensity - double(dist) * falloff);
            // Written in the operand order of the processor's max and min.
            // Negative or NaN adds nothing; the reference keeps a -0 where
            // this gives +0, and either leaves a value of 60..255 unchanged.
            c = c > 0.0f ? c : 0.0f;
            c = c < 255.0f ? c : 255.0f;
            float v = value[t] + c;
            v = v > float(kAmbient) ? v : float(kAmbient);
            v = v < 255.0f ? v : 255.0f;
            value[t] = v;
        }
    }

    for (std::size_t r = 0; r < a.Rows; ++r) {
        uint8_t* __restrict out = a.Out + r * a.OutStride;
        const float* __restrict vr = value + r * cols;
        for (std::size_t c = 0; c < cols; ++c) {
            const uint8_t b = static_cast<uint8_t>(static_cast<int>(vr[c]));  // toward zero
            out[c * 3 + 0] = b;
            out[c * 3 + 1] = b;
            out[c * 3 + 2] = b;
        }
    }
}

using BakeBlockFn = void (*)(const BlockArgs&);

void BakeBlockBaseline(const BlockArgs& a) { BakeBlockBody(a); }

#if defined(__GNUC__) && defined(__x86_64__)
#define VX_LIGHTMAP_X86_VARIANTS 1
__attribute__((target("avx2"))) void BakeBlockAvx2(const BlockArgs& a) { BakeBlockBody(a); }
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw,prefer-vector-width=512"))) void
BakeBlockAvx512(const BlockArgs& a) {
    BakeBlockBody(a);
}
#endif

struct Variant {
    const char* Name;
    BakeBlockFn Fn;
    bool (*Runs)();
};

const std::vector<Variant>& Variants() {
    static const std::vector<Variant> variants = {
#ifdef VX_LIGHTMAP_X86_VARIANTS
        {"avx512", BakeBlockAvx512,
         [] {
             return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                    __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
         }},
        {"avx2", BakeBlockAvx2, [] { return bool(__builtin_cpu_supports("avx2")); }},
#endif
        {"baseline", BakeBlockBaseline, [] { return true; }},
    };
    return variants;
}

BakeBlockFn BestKernel() {
    static const BakeBlockFn best = [] {
        for (const Variant& v : Variants())
            if (v.Runs()) return v.Fn;
        return BakeBlockBaseline;
    }();
    return best;
}

}  // namespace

PointBounds BoundsOfPoints(const double* colX, const double* colY, const double* colZ,
                           std::size_t W, const double* rowX, const double* rowY,
                           const double* rowZ, std::size_t H) {
    PointBounds b;
    const double* col[3] = {colX, colY, colZ};
    const double* row[3] = {rowX, rowY, rowZ};
    for (int k = 0; k < 3; ++k) {
        double cLo = col[k][0], cHi = col[k][0], rLo = row[k][0], rHi = row[k][0];
        for (std::size_t x = 0; x < W; ++x) {
            cLo = std::min(cLo, col[k][x]);
            cHi = std::max(cHi, col[k][x]);
            b.Valid = b.Valid && !std::isnan(col[k][x]);
        }
        for (std::size_t y = 0; y < H; ++y) {
            rLo = std::min(rLo, row[k][y]);
            rHi = std::max(rHi, row[k][y]);
            b.Valid = b.Valid && !std::isnan(row[k][y]);
        }
        b.Lo[k] = RoundToFloat(cLo + rLo);
        b.Hi[k] = RoundToFloat(cHi + rHi);
        b.Valid = b.Valid && !std::isnan(b.Lo[k]) && !std::isnan(b.Hi[k]);
    }
    return b;
}

// True when the light adds 0 to every texel: the contribution at the least
// distance that any texel point can have from it, computed with the
// kernel's roundings, is not above 0. Each step (float difference, square of
// its size, double sums, root, rounding, Intensity - distance * Falloff with
// Falloff > 0) is monotone, so no texel's contribution exceeds that bound,
// and one that is 0 or less is clamped to 0, which adds nothing. Anything
// NaN keeps the light.
bool OutOfReach(const PointBounds& b, const Vec3f& L, float Intensity, float Falloff) {
    if (!b.Valid || !(Falloff > 0)) return false;
    const float l[3] = {L.X, L.Y, L.Z};
    double s = 0;  // (dx^2 + dy^2) + dz^2, as the kernel sums them
    for (int k = 0; k < 3; ++k) {
        const float d = l[k] < b.Lo[k] ? l[k] - b.Lo[k] : l[k] > b.Hi[k] ? l[k] - b.Hi[k] : 0.0f;
        s += double(d) * double(d);
    }
    const float dist = RoundToFloat(std::sqrt(s));
    const float c = RoundToFloat(double(Intensity) - double(dist) * Falloff);
    return c <= 0;
}

namespace {

void Bake(LightmapImage& img, BakeBlockFn kernel, const LightList& Lights, const Vec3f& P1,
          const Vec3f& P2, const Vec3f& P3, const Vec3f& Normal, float TexelSize,
          const LightReach* reach = nullptr) {
    const Layout lay = PlanLayout(P1, P2, P3, TexelSize);
    img.Width = lay.Width;
    img.Height = lay.Height;
    for (int k = 0; k < 3; ++k) img.Coords[k] = lay.Coords[k];
    const std::size_t W = lay.Width, H = lay.Height;
    img.Texels.resize(W * H * 3);  // every byte is written below

    // Working arrays live as long as the thread and keep their capacity, so
    // a bake allocates only its image. Their size is bounded by the largest
    // lightmap side and the light count.
    struct Scratch {
        std::vector<float> LX, LY, LZ;
        std::vector<double> Intensity, Falloff;
        std::vector<double> Col, Row;
        std::vector<float> Block;
        std::vector<std::size_t> Near;
    };
    thread_local Scratch scratch;

    // Per column X + D * u, per row F * v, u and v rounded to float as in the
    // reference (the point at the texel's index, not its centre).
    scratch.Col.resize(3 * W);
    scratch.Row.resize(3 * H);
    double* colX = scratch.Col.data();
    double* colY = colX + W;
    double* colZ = colY + W;
    for (std::size_t x = 0; x < W; ++x) {
        const float u = RoundToFloat((double(x) - kMargin) / lay.Base);
        colX[x] = lay.X.X + double(lay.D.X) * u;
        colY[x] = lay.X.Y + double(lay.D.Y) * u;
        colZ[x] = lay.X.Z + double(lay.D.Z) * u;
    }
    double* rowX = scratch.Row.data();
    double* rowY = rowX + H;
    double* rowZ = rowY + H;
    for (std::size_t y = 0; y < H; ++y) {
        const float v = RoundToFloat((double(y) - kMargin) / lay.Hgt);
        rowX[y] = double(lay.F.X) * v;
        rowY[y] = double(lay.F.Y) * v;
        rowZ[y] = double(lay.F.Z) * v;
    }

    // The lights that can add to a texel, in list order: those in front,
    // less those that cannot reach any texel point.
    const PointBounds bounds = BoundsOfPoints(colX, colY, colZ, W, rowX, rowY, rowZ, H);
    LightsReaching(Lights, P1, Normal, bounds, scratch.Near, reach);
    scratch.LX.clear();
    scratch.LY.clear();
    scratch.LZ.clear();
    scratch.Intensity.clear();
    scratch.Falloff.clear();
    for (const std::size_t j : scratch.Near) {
        const Vec3f& L = Lights.Positions[j];
        const LightParams& lp = Lights.Params[j];
        scratch.LX.push_back(L.X);
        scratch.LY.push_back(L.Y);
        scratch.LZ.push_back(L.Z);
        scratch.Intensity.push_back(lp.Intensity);
        scratch.Falloff.push_back(lp.Falloff);
    }

    const std::size_t block = std::min(kBlock, W * H);
    scratch.Block.resize(4 * block);
    BlockArgs a{};
    a.LX = scratch.LX.data();
    a.LY = scratch.LY.data();
    a.LZ = scratch.LZ.data();
    a.Intensity = scratch.Intensity.data();
    a.Falloff = scratch.Falloff.data();
    a.Lights = scratch.LX.size();
    a.OutStride = W * 3;
    a.QX = scratch.Block.data();
    a.QY = a.QX + block;
    a.QZ = a.QY + block;
    a.Value = a.QZ + block;

    // Whole rows per block while a row fits, else pieces of one row.
    const std::size_t cols = std::min(W, kBlock);
    const std::size_t rowsPerBlock = std::max<std::size_t>(1, kBlock / W);
    for (std::size_t y = 0; y < H; y += rowsPerBlock) {
        const std::size_t rows = std::min(rowsPerBlock, H - y);
        for (std::size_t x = 0; x < W; x += cols) {
            a.ColX = colX + x;
            a.ColY = colY + x;
            a.ColZ = colZ + x;
            a.RowX = rowX + y;
            a.RowY = rowY + y;
            a.RowZ = rowZ + y;
            a.Cols = std::min(cols, W - x);
            a.Rows = rows;
            a.Out = img.Texels.data() + (y * W + x) * 3;
            kernel(a);
        }
    }
}

}  // namespace

std::vector<std::string> FastKernelNames() {
    std::vector<std::string> names;
    for (const Variant& v : Variants())
        if (v.Runs()) names.push_back(v.Name);
    return names;
}

LightmapImage BakeLightmapImageWithKernel(const std::string& Kernel, const LightList& Lights,
                                          const Vec3f& P1, const Vec3f& P2,
                                          const Vec3f& P3, const Vec3f& Normal,
                                          float TexelSize) {
    for (const Variant& v : Variants()) {
        if (Kernel != v.Name || !v.Runs()) continue;
        LightmapImage img;
        Bake(img, v.Fn, Lights, P1, P2, P3, Normal, TexelSize);
        return img;
    }
    throw std::invalid_argument("no lightmap kernel \"" + Kernel + "\" on this processor");
}

}  // namespace lightmap


LightmapImage BakeLightmapImageFast(const LightList& Lights, const Vec3f& P1,
                                    const Vec3f& P2, const Vec3f& P3,
                                    const Vec3f& Normal, float TexelSize) {
    LightmapImage img;
    lightmap::Bake(img, lightmap::BestKernel(), Lights, P1, P2, P3, Normal, TexelSize);
    return img;
}

void BakeLightmapImageFast(LightmapImage& Image, const LightList& Lights, const Vec3f& P1,
                           const Vec3f& P2, const Vec3f& P3, const Vec3f& Normal,
                           float TexelSize, const lightmap::LightReach* reach) {
    lightmap::Bake(Image, lightmap::BestKernel(), Lights, P1, P2, P3, Normal, TexelSize, reach);
}

}  // namespace vx
