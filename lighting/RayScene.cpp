// RayScene: building the 8-wide tree and answering shadow segments.
//
// Build: every triangle's box and centre; a binary tree by binned
// surface-area splitting (16 bins on each axis, the cheapest of the three
// axes; ties go to the lower axis and bin, so the tree is a function of the
// input only); then every binary node is merged with its children, the
// largest inner child opened first, until it has four. A range that cannot
// be split by its centres (all in one bin) or a tree that grows too deep is
// split at its middle instead, which bounds the depth and so the query's
// stack.
//
// Query: the box test is the slab test of all eight children at once, in
// float. Its margin: every box is grown by Pad = 2^-18 times the largest
// absolute coordinate of the triangles and the segment's ends. The float
// rounding of the slab test (the ends, the direction, the reciprocal, one
// subtraction and one product per plane) moves a slab's end by a few 2^-24
// of those magnitudes, and the triangle test (in double) accepts nothing
// farther than about 2^-50 of them outside the triangle, so the grown box
// contains every crossing the triangle test can accept. The growth is
// folded into the ray's start per axis (near planes start at O + Pad on a
// rising axis, O - Pad on a falling one), so it costs nothing per node.
// A direction component of 0 makes the reciprocal infinite and a slab end
// (0 * inf) NaN exactly when the segment lies on the grown plane: max and
// min are written so that a NaN leaves the running value, which is inside.
#include "lighting/RayScene.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>

#include "lighting/RaySceneWalk.h"
#include "scene/Mesh.h"

namespace vx {

namespace {

constexpr int kBins = 16;
constexpr uint32_t kMaxLeaf = 4;
constexpr double kVisitCost = 0.5;  // a node visit, in triangle tests (best measured of 0.25..2)
constexpr int kMaxDepth = 48;       // binary levels split by cost; deeper ones at the middle
constexpr float kPadScale = 1.0f / 262144.0f;  // 2^-18
constexpr uint32_t kNoId = 0xffffffffu;

struct Box {
    float Lo[3] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                   std::numeric_limits<float>::infinity()};
    float Hi[3] = {-std::numeric_limits<float>::infinity(),
                   -std::numeric_limits<float>::infinity(),
                   -std::numeric_limits<float>::infinity()};

    void Grow(const Box& b) {
        for (int k = 0; k < 3; ++k) {
            Lo[k] = std::min(Lo[k], b.Lo[k]);
            Hi[k] = std::max(Hi[k], b.Hi[k]);
        }
    }
    void Grow(const float* p) {
        for (int k = 0; k < 3; ++k) {
            Lo[k] = std::min(Lo[k], p[k]);
            Hi[k] = std::max(Hi[k], p[k]);
        }
    }
    bool Empty() const { return !(Lo[0] <= Hi[0]); }
    // Half the surface area, in double (only compared).
    double HalfArea() const {
        if (Empty()) return 0;
        const double x = double(Hi[0]) - Lo[0], y = double(Hi[1]) - Lo[1],
                     z = double(Hi[2]) - Lo[2];
        return x * y + y * z + z * x;
    }
};

struct Ref {
    Box Bounds;
    float Centre[3];  // Lo + Hi, per axis (twice the centre)
    uint32_t Tri;     // index into the unordered triangle list
};

struct BinaryNode {
    Box Bounds;
    int32_t Left = -1, Right = -1;  // inner node: both >= 0
    uint32_t First = 0, Count = 0;  // leaf: refs [First, First + Count)
};

class Builder {
public:
    explicit Builder(std::vector<Ref>& refs) : refs_(refs) {}

    int32_t Build(uint32_t first, uint32_t count, int depth) {
        const int32_t index = int32_t(nodes_.size());
        nodes_.emplace_back();
        Box bounds, centres;
        for (uint32_t i = first; i < first + count; ++i) {
            bounds.Grow(refs_[i].Bounds);
            centres.Grow(refs_[i].Centre);
        }
        nodes_[std::size_t(index)].Bounds = bounds;
        if (count <= 1) return MakeLeaf(index, first, count);

        uint32_t mid = first;
        if (depth < kMaxDepth) {
            // Split cost: one node visit plus the children's triangle tests,
            // weighed by area; a leaf costs its triangle tests.
            const Split s = BestSplit(first, count, centres);
            const double area = bounds.HalfArea();
            if (s.Axis >= 0 && (count > kMaxLeaf || kVisitCost * area + s.Cost < double(count) * area)) {
                const float lo = centres.Lo[s.Axis];
                const double scale = kBins / (double(centres.Hi[s.Axis]) - lo);
                const auto it = std::partition(
                    refs_.begin() + first, refs_.begin() + first + count,
                    [&](const Ref& r) { return BinOf(r.Centre[s.Axis], lo, scale) < s.Bin; });
                mid = uint32_t(it - refs_.begin());
            }
        }
        if (mid == first || mid == first + count) {
            if (count <= kMaxLeaf) return MakeLeaf(index, first, count);
            mid = first + count / 2;  // all centres in one bin, or too deep: the middle
        }
        const int32_t left = Build(first, mid - first, depth + 1);
        const int32_t right = Build(mid, first + count - mid, depth + 1);
        nodes_[std::size_t(index)].Left = left;
        nodes_[std::size_t(index)].Right = right;
        return index;
    }

    const std::vector<BinaryNode>& Nodes() const { return nodes_; }

private:
    struct Split {
        int Axis = -1;
        int Bin = 0;  // refs in bins below Bin go left
        double Cost = 0;
    };

    static int BinOf(float c, float lo, double scale) {
        const int b = int((double(c) - lo) * scale);
        return std::min(std::max(b, 0), kBins - 1);
    }

    Split BestSplit(uint32_t first, uint32_t count, const Box& centres) const {
        Split best;
        for (int axis = 0; axis < 3; ++axis) {
            const float lo = centres.Lo[axis], hi = centres.Hi[axis];
            if (!(hi > lo)) continue;
            const double scale = kBins / (double(hi) - lo);
            std::array<Box, kBins> boxes;
            std::array<uint32_t, kBins> counts{};
            for (uint32_t i = first; i < first + count; ++i) {
                const int b = BinOf(refs_[i].Centre[axis], lo, scale);
                boxes[std::size_t(b)].Grow(refs_[i].Bounds);
                ++counts[std::size_t(b)];
            }
            std::array<double, kBins> rightCost{};
            Box acc;
            uint32_t n = 0;
            for (int b = kBins - 1; b > 0; --b) {
                acc.Grow(boxes[std::size_t(b)]);
                n += counts[std::size_t(b)];
                rightCost[std::size_t(b)] = acc.HalfArea() * n;
            }
            acc = Box();
            n = 0;
            for (int b = 1; b < kBins; ++b) {
                acc.Grow(boxes[std::size_t(b - 1)]);
                n += counts[std::size_t(b - 1)];
                if (n == 0 || n == count) continue;
                const double cost = acc.HalfArea() * n + rightCost[std::size_t(b)];
                if (best.Axis < 0 || cost < best.Cost) best = {axis, b, cost};
            }
        }
        return best;
    }

    int32_t MakeLeaf(int32_t index, uint32_t first, uint32_t count) {
        nodes_[std::size_t(index)].First = first;
        nodes_[std::size_t(index)].Count = count;
        return index;
    }

    std::vector<Ref>& refs_;
    std::vector<BinaryNode> nodes_;
};

constexpr int kWidth = 8;

// Turns the binary tree into 8-wide nodes.
class Collapser {
public:
    Collapser(const std::vector<BinaryNode>& binary, std::vector<RayScene::Node>& out)
        : binary_(binary), out_(out) {}

    // Emits the 8-wide node for binary node b (an inner node) and its subtree.
    int32_t Emit(int32_t b) {
        const int32_t index = int32_t(out_.size());
        out_.emplace_back();
        std::array<int32_t, kWidth> kids{};
        int n = 0;
        kids[std::size_t(n++)] = binary_[std::size_t(b)].Left;
        kids[std::size_t(n++)] = binary_[std::size_t(b)].Right;
        while (n < kWidth) {
            int open = -1;
            double area = -1;
            for (int k = 0; k < n; ++k) {
                const BinaryNode& c = binary_[std::size_t(kids[std::size_t(k)])];
                if (c.Left >= 0 && c.Bounds.HalfArea() > area) {
                    area = c.Bounds.HalfArea();
                    open = k;
                }
            }
            if (open < 0) break;
            const BinaryNode& c = binary_[std::size_t(kids[std::size_t(open)])];
            kids[std::size_t(open)] = c.Left;
            kids[std::size_t(n++)] = c.Right;
        }
        for (int k = 0; k < kWidth; ++k) {
            int32_t link = ~int32_t(0);  // empty slot: ~0 is a leaf of 0 triangles
            Box box;
            if (k < n) {
                const BinaryNode& c = binary_[std::size_t(kids[std::size_t(k)])];
                box = c.Bounds;
                link = c.Left >= 0 ? Emit(kids[std::size_t(k)]) : LeafLink(c.First, c.Count);
            }
            RayScene::Node& node = out_[std::size_t(index)];
            for (int a = 0; a < 3; ++a) {
                node.Lo[a][k] = box.Lo[a];
                node.Hi[a][k] = box.Hi[a];
            }
            node.Child[k] = link;
        }
        return index;
    }

    static int32_t LeafLink(uint32_t first, uint32_t count) {
        return ~int32_t((first << 3) | count);
    }

private:
    const std::vector<BinaryNode>& binary_;
    std::vector<RayScene::Node>& out_;
};

bool Finite(const Vec3f& p) {
    return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z);
}

}  // namespace

RayScene::RayScene(const std::vector<Mesh>& meshes) {
    std::vector<Triangle> all;
    std::vector<Ref> refs;
    uint64_t firstId = 0;
    for (const Mesh& mesh : meshes) {
        meshFirst_.push_back(uint32_t(firstId));
        const int32_t count = std::max<int32_t>(0, mesh.TriangleCount);
        if (firstId + uint64_t(count) >= kNoId)
            throw std::length_error("RayScene: too many triangles");
        const std::size_t faces = std::min(std::size_t(count), mesh.Faces.size());
        for (std::size_t i = 0; i < faces; ++i) {
            const TriangleIndices& f = mesh.Faces[i];
            bool valid = true;
            for (int k = 0; k < 3; ++k)
                valid = valid && f[k] >= 0 && std::size_t(f[k]) < mesh.Vertices.size();
            if (!valid) continue;
            const Vec3f& p = mesh.Vertices[std::size_t(f[0])];
            const Vec3f& q = mesh.Vertices[std::size_t(f[1])];
            const Vec3f& r = mesh.Vertices[std::size_t(f[2])];
            if (!Finite(p) || !Finite(q) || !Finite(r)) continue;
            Triangle t;
            t.A[0] = p.X, t.A[1] = p.Y, t.A[2] = p.Z;
            t.B[0] = q.X, t.B[1] = q.Y, t.B[2] = q.Z;
            t.C[0] = r.X, t.C[1] = r.Y, t.C[2] = r.Z;
            const double u[3] = {double(t.B[0]) - t.A[0], double(t.B[1]) - t.A[1],
                                 double(t.B[2]) - t.A[2]};
            const double v[3] = {double(t.C[0]) - t.A[0], double(t.C[1]) - t.A[1],
                                 double(t.C[2]) - t.A[2]};
            t.N[0] = u[1] * v[2] - u[2] * v[1];
            t.N[1] = u[2] * v[0] - u[0] * v[2];
            t.N[2] = u[0] * v[1] - u[1] * v[0];
            if (t.N[0] == 0 && t.N[1] == 0 && t.N[2] == 0) continue;
            t.W = t.N[0] * t.A[0] + t.N[1] * t.A[1] + t.N[2] * t.A[2];
            t.Id = uint32_t(firstId + i);
            Ref ref;
            ref.Bounds.Grow(t.A);
            ref.Bounds.Grow(t.B);
            ref.Bounds.Grow(t.C);
            for (int k = 0; k < 3; ++k) {
                ref.Centre[k] = ref.Bounds.Lo[k] + ref.Bounds.Hi[k];
                extent_ = std::max({extent_, std::fabs(ref.Bounds.Lo[k]),
                                    std::fabs(ref.Bounds.Hi[k])});
            }
            ref.Tri = uint32_t(all.size());
            all.push_back(t);
            refs.push_back(ref);
        }
        firstId += uint64_t(count);
    }
    if (refs.empty()) return;
    if (refs.size() >= (std::size_t(1) << 28))
        throw std::length_error("RayScene: too many triangles");

    Builder builder(refs);
    const int32_t root = builder.Build(0, uint32_t(refs.size()), 0);
    const std::vector<BinaryNode>& binary = builder.Nodes();
    tris_.reserve(refs.size());
    for (const Ref& r : refs) tris_.push_back(all[r.Tri]);
    nodes_.reserve(binary.size() / 2 + 1);
    if (binary[std::size_t(root)].Left >= 0) {
        Collapser(binary, nodes_).Emit(root);
    } else {
        // A single leaf: a root with one child.
        Node node;
        for (int a = 0; a < 3; ++a)
            for (int k = 0; k < kWidth; ++k) {
                node.Lo[a][k] = k == 0 ? binary[0].Bounds.Lo[a]
                                       : std::numeric_limits<float>::infinity();
                node.Hi[a][k] = k == 0 ? binary[0].Bounds.Hi[a]
                                       : -std::numeric_limits<float>::infinity();
            }
        node.Child[0] = Collapser::LeafLink(0, binary[0].Count);
        for (int k = 1; k < kWidth; ++k) node.Child[k] = ~int32_t(0);
        nodes_.push_back(node);
    }
}

std::size_t RayScene::MemoryBytes() const {
    return nodes_.size() * sizeof(Node) + tris_.size() * sizeof(Triangle) +
           meshFirst_.size() * sizeof(uint32_t);
}

uint32_t RayScene::IgnoredId(int32_t ignoreMesh, int32_t ignoreTriangle) const {
    if (ignoreMesh < 0 || ignoreTriangle < 0) return kNoId;
    return meshFirst_[std::size_t(ignoreMesh)] + uint32_t(ignoreTriangle);
}

bool RayScene::OccludedScan(const Vec3f& origin, const Vec3f& end, int32_t ignoreMesh,
                            int32_t ignoreTriangle) const {
    if (!Finite(origin) || !Finite(end) || tris_.empty()) return false;
    const double o[3] = {origin.X, origin.Y, origin.Z};
    const double e[3] = {end.X, end.Y, end.Z};
    const double d[3] = {e[0] - o[0], e[1] - o[1], e[2] - o[2]};
    raywalk::Query q;
    for (int k = 0; k < 3; ++k) q.O[k] = o[k], q.E[k] = e[k], q.D[k] = d[k];
    q.Ignore = IgnoredId(ignoreMesh, ignoreTriangle);
    return raywalk::TestLeaf(tris_.data(), 0, uint32_t(tris_.size()), q) != raywalk::kNone;
}

namespace {

std::atomic<bool> baselineWalk{false};

bool WalkAvx2Here() {
    static const bool have = raywalk::HaveWalkAvx2();
    return have && !baselineWalk.load(std::memory_order_relaxed);
}

// The eight children's slab test as two halves of four with SSE.
struct SseBoxes {
    __m128 InvX, InvY, InvZ, NearX, NearY, NearZ, FarX, FarY, FarZ, Zero, One;
    uint32_t NearAt[3], FarAt[3];

    explicit SseBoxes(const raywalk::Query& q)
        : InvX(_mm_set1_ps(q.Inv[0])), InvY(_mm_set1_ps(q.Inv[1])), InvZ(_mm_set1_ps(q.Inv[2])),
          NearX(_mm_set1_ps(q.Near[0])), NearY(_mm_set1_ps(q.Near[1])),
          NearZ(_mm_set1_ps(q.Near[2])), FarX(_mm_set1_ps(q.Far[0])),
          FarY(_mm_set1_ps(q.Far[1])), FarZ(_mm_set1_ps(q.Far[2])), Zero(_mm_setzero_ps()),
          One(_mm_set1_ps(1.0f)) {
        for (int k = 0; k < 3; ++k) {
            NearAt[k] = q.NearAt[k];
            FarAt[k] = q.FarAt[k];
        }
    }
    static __m128 Plane(const char* node, uint32_t at) {
        return _mm_load_ps(reinterpret_cast<const float*>(node + at));
    }
    // A NaN slab end (first operand) leaves the running value.
    unsigned Half(const char* node) const {
        __m128 tNear = _mm_max_ps(_mm_mul_ps(_mm_sub_ps(Plane(node, NearAt[2]), NearZ), InvZ), Zero);
        __m128 tFar = _mm_min_ps(_mm_mul_ps(_mm_sub_ps(Plane(node, FarAt[2]), FarZ), InvZ), One);
        tNear = _mm_max_ps(_mm_mul_ps(_mm_sub_ps(Plane(node, NearAt[1]), NearY), InvY), tNear);
        tFar = _mm_min_ps(_mm_mul_ps(_mm_sub_ps(Plane(node, FarAt[1]), FarY), InvY), tFar);
        tNear = _mm_max_ps(_mm_mul_ps(_mm_sub_ps(Plane(node, NearAt[0]), NearX), InvX), tNear);
        tFar = _mm_min_ps(_mm_mul_ps(_mm_sub_ps(Plane(node, FarAt[0]), FarX), InvX), tFar);
        return unsigned(_mm_movemask_ps(_mm_cmple_ps(tNear, tFar)));
    }
    unsigned operator()(const char* node) const {
        return Half(node) | Half(node + 4 * sizeof(float)) << 4;
    }
};

}  // namespace

const char* RayScene::WalkName() { return WalkAvx2Here() ? "avx2" : "sse"; }

void RayScene::UseBaselineWalk(bool on) { baselineWalk.store(on, std::memory_order_relaxed); }

bool RayScene::Occluded(const Vec3f& origin, const Vec3f& end, int32_t ignoreMesh,
                        int32_t ignoreTriangle) const {
    uint32_t hint = kNoHint;
    return Occluded(origin, end, ignoreMesh, ignoreTriangle, hint);
}

bool RayScene::Occluded(const Vec3f& origin, const Vec3f& end, int32_t ignoreMesh,
                        int32_t ignoreTriangle, uint32_t& hint) const {
    if (!Finite(origin) || !Finite(end) || nodes_.empty()) return false;
    raywalk::Query q;
    q.Ignore = IgnoredId(ignoreMesh, ignoreTriangle);
    const float of[3] = {origin.X, origin.Y, origin.Z};
    const float ef[3] = {end.X, end.Y, end.Z};
    float scale = extent_;
    for (int k = 0; k < 3; ++k) {
        q.O[k] = of[k];
        q.E[k] = ef[k];
        q.D[k] = q.E[k] - q.O[k];
        scale = std::max({scale, std::fabs(of[k]), std::fabs(ef[k])});
    }
    // The triangle that blocked the caller's previous segment first: a
    // neighbouring segment is often blocked by it too, and one triangle that
    // blocks settles the answer.
    if (hint < tris_.size() && tris_[hint].Id != q.Ignore &&
        raywalk::Blocks(tris_[hint], q.O, q.E, q.D))
        return true;
    const float pad = scale * kPadScale;
    // Per axis: the reciprocal direction, the starts of the near and far
    // planes (grown by Pad) and where in a node the near and far planes lie.
    for (int k = 0; k < 3; ++k) {
        q.Inv[k] = 1.0f / (ef[k] - of[k]);
        const bool rising = !std::signbit(q.Inv[k]);
        q.Near[k] = rising ? of[k] + pad : of[k] - pad;
        q.Far[k] = rising ? of[k] - pad : of[k] + pad;
        const uint32_t lo = uint32_t(offsetof(Node, Lo) + std::size_t(k) * kWidth * sizeof(float));
        const uint32_t hi = uint32_t(offsetof(Node, Hi) + std::size_t(k) * kWidth * sizeof(float));
        q.NearAt[k] = rising ? lo : hi;
        q.FarAt[k] = rising ? hi : lo;
    }
    const uint32_t hit = WalkAvx2Here() ? raywalk::WalkAvx2(nodes_.data(), tris_.data(), q)
                                        : raywalk::Walk(nodes_.data(), tris_.data(), q, SseBoxes(q));
    if (hit == raywalk::kNone) return false;
    hint = hit;
    return true;
}

}  // namespace vx
