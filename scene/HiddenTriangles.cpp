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
//     A mesh without such planes gets an unbounded box, never a wrong one.
//   - The plane test of a fixed plane, rounding and all, never decreases as a
//     coordinate of the point moves the way the normal's component points,
//     so a box whose corner furthest against the normal is in front of the
//     plane holds no point inside the mesh. Planes that bound no axis (the
//     sides of a turned box) thus cut tree nodes away too.
//   - Results per (enclosing mesh, point) are reused for every triangle that
//     shares the vertex.
// Points or planes with non-finite or huge coordinates go through
// ContainsPoint itself.
//
// And on this fact of the removal: a triangle of B goes exactly when some
// mesh A (A not B, boxes touching, A allowed to enclose) contains its three
// corners. Flags only go from 1 to 0, nothing reads the enclosing mesh's
// flags and no triangle is deleted before every pair is done, so the pairs
// may be tried in any order, by any thread: each thread owns the enclosed
// meshes (or pieces of a big one) it has claimed, their flags and the
// tree over their triangles, and the meshes as enclosing ones are read only.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "geometry/Geometry.h"
#include "scene/BoxBVH.h"
#include "scene/Mesh.h"
#include "scene/HiddenTriangles.h"
#include "scene/Level.h"
#include "scene/Workers.h"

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
    // Up to kMaxCuts of the planes that bound no axis (the sides of a turned
    // box), spread over them: no point of a box wholly in front of any one
    // of them is inside (Beyond). Any choice is right; these keep a node
    // test cheap.
    std::vector<Plane> Cuts;
};

constexpr std::size_t kMaxCuts = 24;

// True when every finite point of Box is in front of the plane K. The
// plane test, rounding included, never decreases as a coordinate moves the
// way the normal's component points (every step of it rounds monotonically;
// a zero component contributes zero), so over the box it is least at the
// corner lying furthest against the normal: if that corner is in front, all
// points are.
bool Beyond(const Container::Plane& K, const vx::FloatBox& Box) {
    const Vec3f Corner{K.Normal.X > 0 ? Box.Lo[0] : Box.Hi[0], K.Normal.Y > 0 ? Box.Lo[1] : Box.Hi[1],
                       K.Normal.Z > 0 ? Box.Lo[2] : Box.Hi[2]};
    return PlaneSide(K.Point, K.Normal, Corner) > 0;
}

Container MakeContainer(const Mesh& M) {
    Container C;
    auto Bits = [](const Container::Plane& K) {
        std::array<uint32_t, 6> B;
        std::memcpy(B.data(), &K.Normal, 12);
        std::memcpy(B.data() + 3, &K.Point, 12);
        return B;
    };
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
        // Neighbouring triangles of a subdivided face repeat the plane: the
        // sort below needs to see it once.
        if (!C.Planes.empty() && Bits(C.Planes.back()) == Bits(K)) continue;
        C.Planes.push_back(K);
    }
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
    std::vector<Container::Plane> Slanted;
    for (const Container::Plane& K : C.Planes) {
        const int Axes = (K.Normal.X != 0) + (K.Normal.Y != 0) + (K.Normal.Z != 0);
        const float Length = std::fabs(K.Normal.X) + std::fabs(K.Normal.Y) + std::fabs(K.Normal.Z);
        if (!(Axes == 1 && Length == 1)) Slanted.push_back(K);  // else it is in Lo, Hi
    }
    // Sorted, the planes of one face (whose normals differ in the last
    // bits) lie together: evenly spaced picks meet every big face.
    const std::size_t Picks = std::min(kMaxCuts, Slanted.size());
    for (std::size_t k = 0; k < Picks; ++k) C.Cuts.push_back(Slanted[k * Slanted.size() / Picks]);
    return C;
}

// Triangles First..End-1 of a mesh as the enclosed ones: a tree over the
// boxes of those with finite, bounded corners; the others are tested
// whatever the box.
struct Inner {
    vx::BoxBVH Tree;
    std::vector<uint32_t> Odd;
};

// The box of triangle t of M; false when a corner is not finite and bounded.
bool TriangleBox(const Mesh& M, int32_t t, vx::FloatBox& B) {
    const TriangleIndices& F = M.Faces[t];
    const Vec3f* V[3] = {&M.Vertices[F[0]], &M.Vertices[F[1]], &M.Vertices[F[2]]};
    if (!Bounded(*V[0]) || !Bounded(*V[1]) || !Bounded(*V[2])) return false;
    for (int c = 0; c < 3; ++c) {
        const float X0 = (&V[0]->X)[c], X1 = (&V[1]->X)[c], X2 = (&V[2]->X)[c];
        B.Lo[c] = std::min({X0, X1, X2});
        B.Hi[c] = std::max({X0, X1, X2});
    }
    return true;
}

// Whether a triangle whose box is Box (finite) lies within C's box, where
// alone C can contain it.
bool WithinBox(const vx::FloatBox& Box, const Container& C) {
    for (int c = 0; c < 3; ++c)
        if (Box.Lo[c] < C.Lo[c] || Box.Hi[c] > C.Hi[c]) return false;
    return true;
}

Inner MakeInner(const Mesh& M, int32_t First, int32_t End) {
    Inner I;
    std::vector<vx::FloatBox> Boxes;
    std::vector<uint32_t> Ids;
    Boxes.reserve(std::size_t(End - First));
    Ids.reserve(std::size_t(End - First));
    for (int32_t t = First; t < End; ++t) {
        vx::FloatBox B;
        if (!TriangleBox(M, t, B)) {
            I.Odd.push_back(uint32_t(t));
            continue;
        }
        Boxes.push_back(B);
        Ids.push_back(uint32_t(t));
    }
    I.Tree.Build(Boxes, Ids);
    return I;
}

// Marks the still-kept triangles First..End-1 of B whose three corners A
// contains; returns how many.
std::size_t MarkEnclosedIn(const Mesh& A, Mesh& B, int32_t First, int32_t End) {
    std::size_t Dropped = 0;
    for (int32_t t = First; t < End; ++t) {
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

// DeleteTriangle moves the last triangle (with its flag) into t, so t is
// tested again until it holds a kept one.
void DeleteUnkeptOf(Mesh& M) {
    for (int32_t t = 0; t < M.TriangleCount; ++t) {
        while (t < M.TriangleCount && M.KeepFlags[t] == 0) M.DeleteTriangle(static_cast<uint32_t>(t));
    }
    // The bounds still cover every vertex, used or not: they come out as before.
    M.ComputeBounds();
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
                for (const Container::Plane& K : CA.Cuts)
                    if (Beyond(K, Box)) return false;
                return true;
            },
            [&](uint32_t t, const vx::FloatBox& Box) {
                if (WithinBox(Box, CA)) Test(t);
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
    for (Mesh& M : Meshes) DeleteUnkeptOf(M);
}

bool BoxesTouch(const Mesh& A, const Mesh& B) {
    return BoxesOverlap(A.MaxX, A.MaxY, A.MaxZ, A.MinX, A.MinY, A.MinZ, B.MaxX, B.MaxY, B.MaxZ,
                        B.MinX, B.MinY, B.MinZ);
}

std::size_t MarkEnclosed(const Mesh& A, Mesh& B) { return MarkEnclosedIn(A, B, 0, B.TriangleCount); }

}  // namespace removal

void Level::RemoveHiddenTriangles(HiddenTriangleRemoval Mode) {
    removal::MarkAllKept(Meshes);
    if (Mode == HiddenTriangleRemoval::Off) {
        removal::DeleteUnkept(Meshes);  // deletes nothing; bounds as in the other modes
        return;
    }
    const std::size_t Count = Meshes.size();

    // The enclosed side in pieces of at most kPiece triangles: a mesh's one
    // piece goes to the thread that meets it first, the pieces of a mesh
    // cut in several to the threads in turn (piece p to thread p mod n), so
    // that the ground of a big level keeps every core busy. Each piece has
    // its count of triangles left (a piece without any has nothing to lose,
    // so pairs with it as the enclosed one cost a comparison) and its tree,
    // made when first needed.
    constexpr int32_t kPiece = 1 << 16;
    constexpr unsigned kNobody = ~0u;
    struct Piece {
        int32_t First = 0, End = 0;
        bool Shared = false;  // one of several pieces of its mesh
        std::size_t Live = 0;
        std::unique_ptr<Inner> Tree;
        std::atomic<unsigned> Owner{kNobody};
    };
    std::vector<std::size_t> FirstPiece(Count + 1, 0);
    for (std::size_t i = 0; i < Count; ++i) {
        const std::size_t Triangles = Meshes[i].KeepFlags.size();
        FirstPiece[i + 1] = FirstPiece[i] + std::max<std::size_t>(1, (Triangles + kPiece - 1) / kPiece);
    }
    std::unique_ptr<Piece[]> Pieces(new Piece[FirstPiece[Count]]);
    for (std::size_t i = 0; i < Count; ++i) {
        const int32_t Triangles = int32_t(Meshes[i].KeepFlags.size());
        for (std::size_t p = FirstPiece[i]; p < FirstPiece[i + 1]; ++p) {
            Piece& P = Pieces[p];
            P.First = int32_t(p - FirstPiece[i]) * kPiece;
            P.End = std::min(Triangles, P.First + kPiece);
            P.Live = std::size_t(std::max(0, P.End - P.First));
            P.Shared = FirstPiece[i + 1] - FirstPiece[i] > 1;
        }
    }
    // The enclosing side, made once by whichever thread needs it first:
    // whether the mode lets the mesh enclose (asked only of meshes that meet
    // a mesh with triangles left) and, if it does, its plane tests.
    struct Side {
        std::once_flag Made;
        bool Encloses = false;
        std::unique_ptr<Container> Planes;
    };
    std::unique_ptr<Side[]> Sides(new Side[Count]);
    std::size_t MaxVertices = 0;
    for (const Mesh& M : Meshes) MaxVertices = std::max(MaxVertices, M.Vertices.size());

    // Pairs whose boxes overlap, found by sweeps over the meshes sorted by
    // their low X. Meshes without triangles only ever enclose, so they are
    // swept against the others, never against each other. A mesh with a NaN
    // bound is paired with every other one and left to BoxesOverlap (which a
    // NaN never makes false on that axis). Every thread walks all the pairs
    // (a level of many meshes in one place has billions of them: they are
    // never listed) and tests those whose enclosed piece is its own.
    auto LowX = [&](std::size_t i) { return std::min(Meshes[i].MinX, Meshes[i].MaxX); };
    auto HighX = [&](std::size_t i) { return std::max(Meshes[i].MinX, Meshes[i].MaxX); };
    std::vector<std::size_t> Solid, Hollow, Odd;
    for (std::size_t i = 0; i < Count; ++i) {
        const Mesh& M = Meshes[i];
        if (std::isnan(M.MinX) || std::isnan(M.MaxX) || std::isnan(M.MinY) || std::isnan(M.MaxY) ||
            std::isnan(M.MinZ) || std::isnan(M.MaxZ))
            Odd.push_back(i);
        else
            (M.KeepFlags.empty() ? Hollow : Solid).push_back(i);
    }
    auto ByLowX = [&](std::size_t a, std::size_t b) { return LowX(a) < LowX(b) || (LowX(a) == LowX(b) && a < b); };
    std::sort(Solid.begin(), Solid.end(), ByLowX);
    std::sort(Hollow.begin(), Hollow.end(), ByLowX);
    // Hollow h against solid s: their X ranges overlap exactly when s starts
    // within [low h, high h], or h starts within (low s, high s].
    auto FirstAtOrAbove = [&](const std::vector<std::size_t>& List, float X, bool Strict) {
        return std::partition_point(List.begin(), List.end(), [&](std::size_t i) {
            return Strict ? LowX(i) <= X : LowX(i) < X;
        });
    };

    RunOnAllCores([&](unsigned Worker, unsigned Workers) {
        PairTest Test(MaxVertices);
        auto Mine = [&](std::size_t p) {
            if (Pieces[p].Shared) return p % Workers == Worker;
            unsigned Owner = Pieces[p].Owner.load(std::memory_order_relaxed);
            if (Owner == kNobody)
                Pieces[p].Owner.compare_exchange_strong(Owner, Worker, std::memory_order_relaxed);
            return Owner == kNobody || Owner == Worker;  // Owner: the one before the exchange
        };
        auto Process = [&](std::size_t a, std::size_t b) {  // does a enclose triangles of b?
            if (a == b || !removal::BoxesTouch(Meshes[a], Meshes[b])) return;
            const Mesh& A = Meshes[a];
            Mesh& B = Meshes[b];
            for (std::size_t p = FirstPiece[b]; p < FirstPiece[b + 1]; ++p) {
                Piece& P = Pieces[p];
                if (!Mine(p) || P.Live == 0) continue;
                Side& S = Sides[a];
                std::call_once(S.Made, [&] {
                    S.Encloses = removal::MayEnclose(A, Mode);
                    if (S.Encloses) S.Planes = std::make_unique<Container>(MakeContainer(A));
                });
                if (!S.Encloses) return;
                if (!S.Planes->Exact) {
                    P.Live -= MarkEnclosedIn(A, B, P.First, P.End);
                    continue;
                }
                if (!P.Tree) P.Tree = std::make_unique<Inner>(MakeInner(B, P.First, P.End));
                P.Live -= Test.Run(A, *S.Planes, B, *P.Tree);
            }
        };

        for (std::size_t x = 0; x < Solid.size(); ++x)
            for (std::size_t y = x + 1; y < Solid.size() && LowX(Solid[y]) <= HighX(Solid[x]); ++y) {
                Process(Solid[x], Solid[y]);
                Process(Solid[y], Solid[x]);
            }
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
    });
    Pieces.reset();
    Sides.reset();

    // Deleting, mesh by mesh, the biggest first.
    std::vector<std::size_t> Order(Count);
    for (std::size_t i = 0; i < Count; ++i) Order[i] = i;
    std::stable_sort(Order.begin(), Order.end(), [&](std::size_t a, std::size_t b) {
        return Meshes[a].TriangleCount > Meshes[b].TriangleCount;
    });
    std::atomic<std::size_t> Next{0};
    RunOnAllCores([&](unsigned, unsigned) {
        for (std::size_t k; (k = Next.fetch_add(1, std::memory_order_relaxed)) < Count;)
            DeleteUnkeptOf(Meshes[Order[k]]);
    });
}

}  // namespace vx
