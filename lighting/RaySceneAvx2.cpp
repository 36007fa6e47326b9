// RayScene's walk with the eight children's boxes of a node tested at once
// in AVX2 registers. This file alone is compiled with -mavx2 (CMakeLists.txt)
// and only called when the processor has AVX2; the tests run it and the SSE
// walk against the scan.
#include "lighting/RaySceneWalk.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace vx {
namespace raywalk {

#if defined(__AVX2__)
namespace {

struct Avx2Boxes {
    __m256 InvX, InvY, InvZ, NearX, NearY, NearZ, FarX, FarY, FarZ, Zero, One;
    uint32_t NearAt[3], FarAt[3];

    explicit Avx2Boxes(const Query& q)
        : InvX(_mm256_set1_ps(q.Inv[0])), InvY(_mm256_set1_ps(q.Inv[1])),
          InvZ(_mm256_set1_ps(q.Inv[2])), NearX(_mm256_set1_ps(q.Near[0])),
          NearY(_mm256_set1_ps(q.Near[1])), NearZ(_mm256_set1_ps(q.Near[2])),
          FarX(_mm256_set1_ps(q.Far[0])), FarY(_mm256_set1_ps(q.Far[1])),
          FarZ(_mm256_set1_ps(q.Far[2])), Zero(_mm256_setzero_ps()), One(_mm256_set1_ps(1.0f)) {
        for (int k = 0; k < 3; ++k) {
            NearAt[k] = q.NearAt[k];
            FarAt[k] = q.FarAt[k];
        }
    }
    static __m256 Plane(const char* node, uint32_t at) {
        return _mm256_load_ps(reinterpret_cast<const float*>(node + at));
    }
    // A NaN slab end (first operand) leaves the running value.
    unsigned operator()(const char* node) const {
        __m256 tNear = _mm256_max_ps(_mm256_mul_ps(_mm256_sub_ps(Plane(node, NearAt[2]), NearZ), InvZ), Zero);
        __m256 tFar = _mm256_min_ps(_mm256_mul_ps(_mm256_sub_ps(Plane(node, FarAt[2]), FarZ), InvZ), One);
        tNear = _mm256_max_ps(_mm256_mul_ps(_mm256_sub_ps(Plane(node, NearAt[1]), NearY), InvY), tNear);
        tFar = _mm256_min_ps(_mm256_mul_ps(_mm256_sub_ps(Plane(node, FarAt[1]), FarY), InvY), tFar);
        tNear = _mm256_max_ps(_mm256_mul_ps(_mm256_sub_ps(Plane(node, NearAt[0]), NearX), InvX), tNear);
        tFar = _mm256_min_ps(_mm256_mul_ps(_mm256_sub_ps(Plane(node, FarAt[0]), FarX), InvX), tFar);
        return unsigned(_mm256_movemask_ps(_mm256_cmp_ps(tNear, tFar, _CMP_LE_OQ)));
    }
};

}  // namespace

uint32_t WalkAvx2(const RayScene::Node* nodes, const RayScene::Triangle* tris, const Query& q) {
    return Walk(nodes, tris, q, Avx2Boxes(q));
}

bool HaveWalkAvx2() { return __builtin_cpu_supports("avx2"); }
#else
uint32_t WalkAvx2(const RayScene::Node*, const RayScene::Triangle*, const Query&) { return kNone; }
bool HaveWalkAvx2() { return false; }
#endif

}  // namespace raywalk
}  // namespace vx
