// Removal of enclosed triangles: every triangle whose three corners all lie
// inside another mesh of the scene (each mesh taken as a convex solid bounded
// by the planes of its triangles, front sides outward) is dropped at startup.
// The mode says which meshes count as such solids: every mesh, only the
// closed ones (judged as loaded, before any triangle goes), or none.
//
// RemoveHiddenTriangles and the straightforward removal (reference/) drop exactly the same
// triangles. The fast one relies on these facts of the point test:
//   - It is an AND over the mesh's planes of a pure function of the point, so
//     the planes may be tried in any order, and two triangles whose plane
//     tests agree for every point need to be tried once. For a finite point
//     (coordinates below 2^100, so no difference overflows) a normal
//     component of zero contributes only a signed zero, which never decides
//     "> 0": two planes agree when their normals agree and their plane points
//     agree in the axes where the normal is not zero. A subdivided box face
//     thus collapses to one plane, whatever its triangle count.
//   - A plane with a NaN normal component never puts a point in front.
//   - A plane with normal exactly (+-1, 0, 0) (or the like for Y, Z) puts p in
//     front exactly when p.x > C.x (or p.x < C.x): the difference of two floats
//     is either zero or at least the smallest float, and keeps its sign. These
//     planes bound a box outside which no finite point is inside the mesh, so
//     only triangles of the other mesh lying wholly in that box need testing.
//     A mesh without such planes gets an unbounded box (every triangle is
//     tested), never a wrong one.
//   - Results per (enclosing mesh, point) are reused for every triangle that
//     shares the vertex.
// Points or planes with non-finite or huge coordinates go through
// ContainsPoint itself.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "geometry/Geometry.h"
#include "scene/BoxBVH.h"
#include "scene/Mesh.h"
#include "scene/HiddenTriangles.h"
#include "scene/Level.h"

namespace vx {

bool Mesh::ContainsPoint(const Vec3f& Point) const {
    for (int32_t i = 0; i < TriangleCount; ++i) {
        // Written as "not in front" so that a NaN distance (zero-area
        // triangle) counts as inside, like a distance of exactly 0.
        if (PlaneSide(Vertices[Faces[i][2]], FaceNormals[i], Point) > 0) return false;
    }
    return true;
}

namespace {

constexpr float kLimit = 0x1p100f;
constexpr float kInf = std::numeric_limits<float>::infinity();

bool Bounded(const Vec3f& P) {
    return std::fabs(P.X) <= kLimit && std::fabs(P.Y) <= kLimit && std::fabs(P.Z) <= kLimit;
}

// A mesh as the enclosing one: its distinct plane tests.
struct Container {
    bool Exact = true;  // every plane usable as below; else ContainsPoint is used
    struct Plane {
        Vec3f Point, Normal;
    };
    std::vector<Plane> Planes;
    float Lo[3] = {-kInf, -kInf, -kInf};  // no finite point outside is inside the mesh
    float Hi[3] = {kInf, kInf, kInf};
};

Container MakeContainer(const Mesh& M) {
    Container C;
    for (int32_t i = 0; i < M.TriangleCount; ++i) {
        const Vec3f& N = M.FaceNormals[i];
        if (std::isnan(N.X) || std::isnan(N.Y) || std::isnan(N.Z)) continue;  // never in front
        const Vec3f& P = M.Vertices[M.Faces[i][2]];
        if (!Bounded(P) || std::isinf(N.X) || std::isinf(N.Y) || std::isinf(N.Z)) {
            C.Exact = false;
            return C;
        }
        // Zero components: drop their sign and the plane point's coordinate.
        Container::Plane K;
        K.Normal = {N.X == 0 ? 0.0f : N.X, N.Y == 0 ? 0.0f : N.Y, N.Z == 0 ? 0.0f : N.Z};
        K.Point = {N.X == 0 ? 0.0f : P.X, N.Y == 0 ? 0.0f : P.Y, N.Z == 0 ? 0.0f : P.Z};
        C.Planes.push_back(K);
    }
    auto Bits = [](const Container::Plane& K) {
        std::array<uint32_t, 6> B;
        std::memcpy(B.data(), &K.Normal, 12);
        std::memcpy(B.data() + 3, &K.Point, 12);
        return B;
    };
    std::sort(C.Planes.begin(), C.Planes.end(),
              [&](const Container::Plane& A, const Container::Plane& B) { return Bits(A) < Bits(B); });
    C.Planes.erase(std::unique(C.Planes.begin(), C.Planes.end(),
                               [&](const Container::Plane& A, const Container::Plane& B) {
                                   return Bits(A) == Bits(B);
                               }),
                   C.Planes.end());
    for (const Container::Plane& K : C.Planes) {
        const float N[3] = {K.Normal.X, K.Normal.Y, K.Normal.Z};
        const float P[3] = {K.Point.X, K.Point.Y, K.Point.Z};
        for (int a = 0; a < 3; ++a) {
            const int b = (a + 1) % 3, c = (a + 2) % 3;
            if (N[b] != 0 || N[c] != 0) continue;
            if (N[a] == 1) C.Hi[a] = std::min(C.Hi[a], P[a]);
            if (N[a] == -1) C.Lo[a] = std::max(C.Lo[a], P[a]);
        }
    }
    return C;
}

// A mesh as the enclosed one: a tree over the boxes of its triangles with
// finite, bounded corners; the others are tested whatever the box.
struct Inner {
    vx::BoxBVH Tree;
    std::vector<uint32_t> Odd;
};

Inner MakeInner(const Mesh& M) {
    Inner I;
    std::vector<vx::FloatBox> Boxes;
    std::vector<uint32_t> Ids;
    for (int32_t t = 0; t < M.TriangleCount; ++t) {
        const TriangleIndices& F = M.Faces[t];
        const Vec3f* V[3] = {&M.Vertices[F[0]], &M.Vertices[F[1]], &M.Vertices[F[2]]};
        if (!Bounded(*V[0]) || !Bounded(*V[1]) || !Bounded(*V[2])) {
            I.Odd.push_back(uint32_t(t));
            continue;
        }
        vx::FloatBox B;
        for (int c = 0; c < 3; ++c) {
            const float X0 = (&V[0]->X)[c], X1 = (&V[1]->X)[c], X2 = (&V[2]->X)[c];
            B.Lo[c] = std::min({X0, X1, X2});
            B.Hi[c] = std::max({X0, X1, X2});
        }
        Boxes.push_back(B);
        Ids.push_back(uint32_t(t));
    }
    I.Tree.Build(Boxes, Ids);
    return I;
}

class PairTest {
public:
    explicit PairTest(std::size_t MaxVertices) : Stamp(MaxVertices, 0), Value(MaxVertices, 0) {}

    // Marks the triangles of B that A encloses; returns how many.
    std::size_t Run(const Mesh& A, const Container& CA, Mesh& B, const Inner& IB) {
        ++Pass;
        Hint = 0;
        std::size_t Dropped = 0;
        auto Test = [&](uint32_t t) {
            if (B.KeepFlags[t] != 1) return;
            const TriangleIndices& F = B.Faces[t];
            if (Inside(A, CA, B, F[0]) && Inside(A, CA, B, F[1]) && Inside(A, CA, B, F[2])) {
                B.KeepFlags[t] = 0;
                ++Dropped;
            }
        };
        IB.Tree.Query(
            [&](const vx::FloatBox& Box) {
                for (int c = 0; c < 3; ++c)
                    if (Box.Hi[c] < CA.Lo[c] || Box.Lo[c] > CA.Hi[c]) return false;
                return true;
            },
            [&](uint32_t t, const vx::FloatBox& Box) {
                for (int c = 0; c < 3; ++c)
                    if (Box.Lo[c] < CA.Lo[c] || Box.Hi[c] > CA.Hi[c]) return;
                Test(t);
            });
        for (const uint32_t t : IB.Odd) Test(t);
        return Dropped;
    }

private:
    bool Inside(const Mesh& A, const Container& CA, const Mesh& B, int32_t v) {
        if (Stamp[v] == Pass) return Value[v] != 0;
        const Vec3f& P = B.Vertices[v];
        bool In;
        if (!Bounded(P)) {
            In = A.ContainsPoint(P);
        } else {
            In = true;
            // The plane that rejected the last point is likely to reject this one.
            const std::size_t N = CA.Planes.size();
            for (std::size_t k = 0; k < N; ++k) {
                const std::size_t j = (Hint + k) % N;
                const Container::Plane& K = CA.Planes[j];
                if (PlaneSide(K.Point, K.Normal, P) > 0) {
                    In = false;
                    Hint = j;
                    break;
                }
            }
        }
        Stamp[v] = Pass;
        Value[v] = In ? 1 : 0;
        return In;
    }

    std::vector<uint32_t> Stamp;
    std::vector<uint8_t> Value;
    uint32_t Pass = 0;
    std::size_t Hint = 0;
};

}  // namespace

HiddenTriangleRemoval HiddenTriangleRemovalOf(int32_t Setting) {
    if (Setting == 0) return HiddenTriangleRemoval::Off;
    if (Setting == 2) return HiddenTriangleRemoval::ClosedMeshes;
    return HiddenTriangleRemoval::AllMeshes;
}

namespace removal {

bool IsClosed(const Mesh& M) {
    if (M.TriangleCount <= 0) return false;
    // Number the distinct positions: vertices that compare equal get one
    // number. Their keys are the coordinates' bits with -0 made 0, which
    // are equal exactly when the coordinates compare equal (NaN apart).
    auto Key = [](const Vec3f& P) {
        const float C[3] = {P.X == 0 ? 0.0f : P.X, P.Y == 0 ? 0.0f : P.Y, P.Z == 0 ? 0.0f : P.Z};
        std::array<uint32_t, 3> K;
        std::memcpy(K.data(), C, sizeof C);
        return K;
    };
    const std::size_t VertexTotal = M.Vertices.size();
    std::vector<uint32_t> Position(VertexTotal);
    {
        std::vector<std::array<uint32_t, 3>> Keys(VertexTotal);
        std::vector<uint32_t> Order(VertexTotal);
        for (std::size_t v = 0; v < VertexTotal; ++v) {
            Keys[v] = Key(M.Vertices[v]);
            Order[v] = uint32_t(v);
        }
        std::sort(Order.begin(), Order.end(), [&](uint32_t A, uint32_t B) { return Keys[A] < Keys[B]; });
        uint32_t Number = 0;
        for (std::size_t i = 0; i < VertexTotal; ++i) {
            if (i > 0 && Keys[Order[i]] != Keys[Order[i - 1]]) ++Number;
            Position[Order[i]] = Number;
        }
    }
    // Every edge as its two position numbers, the smaller first; sorted,
    // the edges of a closed mesh come in runs of exactly two.
    std::vector<uint64_t> Edges;
    Edges.reserve(3 * std::size_t(M.TriangleCount));
    for (int32_t t = 0; t < M.TriangleCount; ++t) {
        const TriangleIndices& F = M.Faces[t];
        uint32_t P[3];
        for (int k = 0; k < 3; ++k) {
            const Vec3f& V = M.Vertices[F[k]];
            if (std::isnan(V.X) || std::isnan(V.Y) || std::isnan(V.Z)) return false;
            P[k] = Position[F[k]];
        }
        for (int k = 0; k < 3; ++k) {
            const uint32_t A = P[k], B = P[(k + 1) % 3];
            Edges.push_back((uint64_t(std::min(A, B)) << 32) | std::max(A, B));
        }
    }
    std::sort(Edges.begin(), Edges.end());
    const std::size_t N = Edges.size();
    for (std::size_t i = 0; i < N; i += 2) {
        if (i + 1 >= N || Edges[i + 1] != Edges[i]) return false;
        if (i + 2 < N && Edges[i + 2] == Edges[i]) return false;
    }
    return true;
}

bool MayEnclose(const Mesh& M, HiddenTriangleRemoval Mode) {
    switch (Mode) {
        case HiddenTriangleRemoval::Off: return false;
        case HiddenTriangleRemoval::ClosedMeshes: return IsClosed(M);
        case HiddenTriangleRemoval::AllMeshes: break;
    }
    return true;
}

void MarkAllKept(std::vector<Mesh>& Meshes) {
    for (Mesh& M : Meshes)
        M.KeepFlags.assign(static_cast<std::size_t>(M.TriangleCount > 0 ? M.TriangleCount : 0), 1);
}

void DeleteUnkept(std::vector<Mesh>& Meshes) {
    // DeleteTriangle moves the last triangle (with its flag) into t, so t is
    // tested again until it holds a kept one.
    for (Mesh& M : Meshes) {
        for (int32_t t = 0; t < M.TriangleCount; ++t) {
            while (t < M.TriangleCount && M.KeepFlags[t] == 0)
                M.DeleteTriangle(static_cast<uint32_t>(t));
        }
        // The bounds still cover every vertex, used or not: they come out as before.
        M.ComputeBounds();
    }
}

bool BoxesTouch(const Mesh& A, const Mesh& B) {
    return BoxesOverlap(A.MaxX, A.MaxY, A.MaxZ, A.MinX, A.MinY, A.MinZ, B.MaxX, B.MaxY, B.MaxZ,
                        B.MinX, B.MinY, B.MinZ);
}

std::size_t MarkEnclosed(const Mesh& A, Mesh& B) {
    std::size_t Dropped = 0;
    for (int32_t t = 0; t < B.TriangleCount; ++t) {
        if (B.KeepFlags[t] != 1) continue;
        const TriangleIndices& Face = B.Faces[t];
        if (A.ContainsPoint(B.Vertices[Face[0]]) && A.ContainsPoint(B.Vertices[Face[1]]) &&
            A.ContainsPoint(B.Vertices[Face[2]])) {
            B.KeepFlags[t] = 0;
            ++Dropped;
        }
    }
    return Dropped;
}

}  // namespace removal

void Level::RemoveHiddenTriangles(HiddenTriangleRemoval Mode) {
    removal::MarkAllKept(Meshes);
    if (Mode == HiddenTriangleRemoval::Off) {
        removal::DeleteUnkept(Meshes);  // deletes nothing; bounds as in the other modes
        return;
    }
    const std::size_t Count = Meshes.size();

    // Each ordered pair is tested as soon as it is found, never listed: a
    // level of many meshes in one place has billions of them. A mesh whose
    // triangles are all gone (or that never had one) has nothing left to
    // lose, so pairs with it as the enclosed one cost a comparison.
    std::size_t MaxVertices = 0;
    for (const Mesh& M : Meshes) MaxVertices = std::max(MaxVertices, M.Vertices.size());
    std::vector<std::size_t> Live(Count);
    for (std::size_t i = 0; i < Count; ++i) Live[i] = Meshes[i].KeepFlags.size();
    std::vector<std::unique_ptr<Container>> Containers(Count);
    std::vector<std::unique_ptr<Inner>> Inners(Count);
    PairTest Test(MaxVertices);
    // Per mesh whether the mode lets it enclose (-1: not asked yet). Asked
    // only of meshes that meet a mesh with triangles left.
    std::vector<int8_t> Encloses(Count, -1);
    auto MayEnclose = [&](std::size_t a) {
        if (Encloses[a] < 0) Encloses[a] = removal::MayEnclose(Meshes[a], Mode) ? 1 : 0;
        return Encloses[a] == 1;
    };
    auto Process = [&](std::size_t a, std::size_t b) {  // does a enclose triangles of b?
        if (Live[b] == 0 || a == b || !removal::BoxesTouch(Meshes[a], Meshes[b])) return;
        if (!MayEnclose(a)) return;
        const Mesh& A = Meshes[a];
        Mesh& B = Meshes[b];
        if (!Containers[a]) Containers[a] = std::make_unique<Container>(MakeContainer(A));
        const Container& CA = *Containers[a];
        if (!CA.Exact) {
            Live[b] -= removal::MarkEnclosed(A, B);
            return;
        }
        if (!Inners[b]) Inners[b] = std::make_unique<Inner>(MakeInner(B));
        Live[b] -= Test.Run(A, CA, B, *Inners[b]);
    };

    // Pairs whose boxes overlap, found by sweeps over the meshes sorted by
    // their low X. Meshes without triangles only ever enclose, so they are
    // swept against the others, never against each other. A mesh with a NaN
    // bound is paired with every other one and left to BoxesOverlap (which a
    // NaN never makes false on that axis).
    auto LowX = [&](std::size_t i) { return std::min(Meshes[i].MinX, Meshes[i].MaxX); };
    auto HighX = [&](std::size_t i) { return std::max(Meshes[i].MinX, Meshes[i].MaxX); };
    std::vector<std::size_t> Solid, Hollow, Odd;
    for (std::size_t i = 0; i < Count; ++i) {
        const Mesh& M = Meshes[i];
        if (std::isnan(M.MinX) || std::isnan(M.MaxX) || std::isnan(M.MinY) || std::isnan(M.MaxY) ||
            std::isnan(M.MinZ) || std::isnan(M.MaxZ))
            Odd.push_back(i);
        else
            (Live[i] > 0 ? Solid : Hollow).push_back(i);
    }
    auto ByLowX = [&](std::size_t a, std::size_t b) { return LowX(a) < LowX(b) || (LowX(a) == LowX(b) && a < b); };
    std::sort(Solid.begin(), Solid.end(), ByLowX);
    std::sort(Hollow.begin(), Hollow.end(), ByLowX);

    for (std::size_t x = 0; x < Solid.size(); ++x)
        for (std::size_t y = x + 1; y < Solid.size() && LowX(Solid[y]) <= HighX(Solid[x]); ++y) {
            Process(Solid[x], Solid[y]);
            Process(Solid[y], Solid[x]);
        }
    // Hollow h against solid s: their X ranges overlap exactly when s starts
    // within [low h, high h], or h starts within (low s, high s].
    auto FirstAtOrAbove = [&](const std::vector<std::size_t>& List, float X, bool Strict) {
        return std::partition_point(List.begin(), List.end(), [&](std::size_t i) {
            return Strict ? LowX(i) <= X : LowX(i) < X;
        });
    };
    for (const std::size_t h : Hollow)
        for (auto s = FirstAtOrAbove(Solid, LowX(h), false); s != Solid.end() && LowX(*s) <= HighX(h); ++s)
            Process(h, *s);
    for (const std::size_t s : Solid)
        for (auto h = FirstAtOrAbove(Hollow, LowX(s), true); h != Hollow.end() && LowX(*h) <= HighX(s); ++h)
            Process(*h, s);
    for (const std::size_t u : Odd)
        for (std::size_t i = 0; i < Count; ++i) {
            Process(u, i);
            if (!std::binary_search(Odd.begin(), Odd.end(), i)) Process(i, u);
        }

    removal::DeleteUnkept(Meshes);
}

}  // namespace vx
