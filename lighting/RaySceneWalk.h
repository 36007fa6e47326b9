#pragma once
// RayScene's query, shared by the translation units that walk the tree with
// different instruction sets (RayScene.cpp: SSE; RaySceneAvx2.cpp: AVX2,
// chosen at run time). Everything here has internal linkage, so a copy
// compiled for AVX2 is never picked for the other walk.
#include <cstdint>

#include "lighting/RayScene.h"

namespace vx {
namespace raywalk {

// Stack of links: at most 7 pushed per level of the 8-wide tree, whose depth
// is at most the binary tree's (48 levels split by cost, then at most 28 at
// the middle for fewer than 2^28 triangles), and the root.
constexpr int kStackSize = 7 * 80 + 8;

// One segment, prepared: in double for the triangle test, in float for the
// box test (the reciprocal direction, the starts of the near and far planes
// grown by the pad, the byte offsets of the near and far planes in a node).
struct Query {
    double O[3], E[3], D[3];
    float Inv[3], Near[3], Far[3];
    uint32_t NearAt[3], FarAt[3];
    uint32_t Ignore;
};

// The triangle test of RayScene.h, for one triangle.
static inline bool Blocks(const RayScene::Triangle& t, const double* o, const double* e,
                          const double* d) {
    const double so = t.N[0] * o[0] + t.N[1] * o[1] + t.N[2] * o[2] - t.W;
    const double se = t.N[0] * e[0] + t.N[1] * e[1] + t.N[2] * e[2] - t.W;
    if (!((so > 0 && se < 0) || (so < 0 && se > 0))) return false;
    const double a[3] = {t.A[0] - o[0], t.A[1] - o[1], t.A[2] - o[2]};
    const double b[3] = {t.B[0] - o[0], t.B[1] - o[1], t.B[2] - o[2]};
    const double c[3] = {t.C[0] - o[0], t.C[1] - o[1], t.C[2] - o[2]};
    // D.(p x q) with the cross product's components in the fixed order
    // (y z - z y, z x - x z, x y - y x): swapping p and q negates it exactly.
    const auto side = [d](const double* p, const double* q) {
        return d[0] * (p[1] * q[2] - p[2] * q[1]) + d[1] * (p[2] * q[0] - p[0] * q[2]) +
               d[2] * (p[0] * q[1] - p[1] * q[0]);
    };
    const double e0 = side(a, b);
    const double e1 = side(b, c);
    if ((e0 > 0 && e1 < 0) || (e0 < 0 && e1 > 0)) return false;
    const double e2 = side(c, a);
    return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

// No triangle: what the tests below return when nothing blocks.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The first of tris[first .. first + count) that blocks, or kNone.
static inline uint32_t TestLeaf(const RayScene::Triangle* tris, uint32_t first, uint32_t count,
                                const Query& q) {
    for (uint32_t i = first; i < first + count; ++i) {
        const RayScene::Triangle& t = tris[i];
        if (t.Id != q.Ignore && Blocks(t, q.O, q.E, q.D)) return i;
    }
    return kNone;
}

// The walk, giving the blocking triangle's index or kNone: Boxes(node) gives the mask of the node's children whose grown
// box the segment meets. Children are visited in slot order, last first: on
// the shadow rays of the benchmark, sorting them by where the segment enters
// was slower (nearest first by a third on the stress level). The answer does
// not depend on the order, only the time does.
template <class BoxTest>
static inline uint32_t Walk(const RayScene::Node* nodes, const RayScene::Triangle* tris,
                        const Query& q, const BoxTest& boxes) {
    int32_t stack[kStackSize];
    int top = 0;
    int32_t link = 0;
    for (;;) {
        if (link < 0) {
            const uint32_t leaf = uint32_t(~link);
            const uint32_t hit = TestLeaf(tris, leaf >> 3, leaf & 7u, q);
            if (hit != kNone) return hit;
            if (top == 0) return kNone;
            link = stack[--top];
            continue;
        }
        const RayScene::Node* node = nodes + link;
        unsigned mask = boxes(reinterpret_cast<const char*>(node));
        if (mask == 0) {
            if (top == 0) return kNone;
            link = stack[--top];
            continue;
        }
        // Push all but the last, go on with the last.
        int k = __builtin_ctz(mask);
        for (mask &= mask - 1; mask; mask &= mask - 1) {
            stack[top++] = node->Child[k];
            k = __builtin_ctz(mask);
        }
        link = node->Child[k];
    }
}

// The AVX2 walk (RaySceneAvx2.cpp); only called where the processor has it.
uint32_t WalkAvx2(const RayScene::Node* nodes, const RayScene::Triangle* tris, const Query& q);
bool HaveWalkAvx2();

}  // namespace raywalk
}  // namespace vx
