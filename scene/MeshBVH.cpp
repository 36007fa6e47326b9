// The collision index of a scene mesh; see MeshBVH.h for what it guarantees.
//
// Error bounds used by the query (u = 2^-24, a float rounding; everything
// else is double arithmetic on float inputs, far more precise):
//
// 1. The crossing lies on the probe's line. LinePlaneIntersection returns
//    P = S + w (E - S) + eta with w = -T, where per axis
//      |eta_c| <= H_c (1 + |w|),  H_c = 16 u (|S_c| + |E_c| + M_c),
//    M_c the largest |coordinate| of the mesh's corners: eta collects the
//    roundings of D = S - A, of E' = E - S, of the products and of P itself
//    (about 4 u (...) in all; 16 leaves a factor of four). The scan accepts
//    only P.Z strictly between S.Z and E.Z, so with rho = H_z / |E.Z - S.Z|
//    at most 1/4, |w| <= W = (1 + rho) / (1 - rho) and w lies in
//    [-kappa, 1 + kappa], kappa = W - 1. Then |eta_c| <= G_c = H_c (1 + W).
//    For rho above 1/4 the Z extent is noise and the query scans.
// 2. The crossing lies on the triangle's plane (through its first corner A
//    with its stored normal N): |N.(P - A)| <= sum_c |n_c| G_c, by the same
//    kind of accounting (the parameter T is the rounded quotient of two
//    rounded dot products).
// 3. In the projection that drops the normal's largest axis a, the 2-D test
//    accepts P only inside the projected triangle, or within a band around
//    the projected line of an edge whose width is double rounding noise
//    (relative 2^-49) plus float underflow of the cross product (2^-150 over
//    the edge's projected length). Lifted onto the plane, the first is the
//    triangle's box, the second the edge's line, both widened along a by
//    (1) and (2). A triangle passes all three projections only if it passes
//    this one, so nothing the scan accepts is missed.
#include "scene/MeshBVH.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "scene/Multimesh.h"

namespace {

constexpr double kUnit = 0x1p-24;   // one float rounding, relative
constexpr double kSafety = 16;      // the bounds of (1) and (2) with a factor of four to spare
constexpr double kHuge = 0x1p100;   // coordinates beyond this are left to the scan
constexpr double kAbs = 0x1p-120;   // absolute slack for underflow
constexpr double kRel = 0x1p-40;    // slack for the index's own double arithmetic
constexpr float kFloatInf = std::numeric_limits<float>::infinity();

float Down(double V) {
    float F = static_cast<float>(V);
    if (double(F) > V) F = std::nextafter(F, -kFloatInf);
    return F;
}
float Up(double V) {
    float F = static_cast<float>(V);
    if (double(F) < V) F = std::nextafter(F, kFloatInf);
    return F;
}

bool IsNaN3(const TVector3f& V) { return std::isnan(V.X) || std::isnan(V.Y) || std::isnan(V.Z); }

// One triangle as the index sees it.
struct Prepared {
    enum Kind { kSkip, kAlways, kIndexed } What = kSkip;
    int Axis = 2;               // largest normal component
    double Corner[3][3] = {};   // corners lifted along Axis onto the plane (A, N)
    double Ratio[3] = {};       // |n_c| / |n_Axis|
    double Radius[3] = {};      // underflow band of edge k's zero test (edge k: corner k to k+1)
    double Scale = 0;           // largest |coordinate| of the corners
};

Prepared Prepare(const TGLMesh1& Mesh, int32_t i) {
    Prepared T;
    const TVector3f& N = Mesh.FaceNormals[i];
    // The scan's crossing test divides by N.(E - S): a NaN component makes it
    // NaN and a zero normal makes it 0, both "no crossing".
    if (IsNaN3(N)) return T;
    const double n[3] = {N.X, N.Y, N.Z};
    if (n[0] == 0 && n[1] == 0 && n[2] == 0) return T;

    T.What = Prepared::kAlways;
    const TTriIndex& F = Mesh.Faces[i];
    double P[3][3];
    for (int k = 0; k < 3; ++k) {
        const TVector3f& V = Mesh.Vertices[F[k]];
        P[k][0] = V.X;
        P[k][1] = V.Y;
        P[k][2] = V.Z;
        for (int c = 0; c < 3; ++c) {
            if (!(std::fabs(P[k][c]) <= kHuge)) return T;  // also NaN
            T.Scale = std::max(T.Scale, std::fabs(P[k][c]));
        }
    }
    int a = 0;
    for (int c = 1; c < 3; ++c)
        if (std::fabs(n[c]) > std::fabs(n[a])) a = c;
    const double na = std::fabs(n[a]);
    if (!(na >= 0x1p-60) || !std::isfinite(na)) return T;
    T.Axis = a;
    for (int c = 0; c < 3; ++c) T.Ratio[c] = std::fabs(n[c]) / na;

    for (int k = 0; k < 3; ++k) {
        double Off = 0;
        for (int c = 0; c < 3; ++c) Off += n[c] * (P[k][c] - P[0][c]);
        for (int c = 0; c < 3; ++c) T.Corner[k][c] = P[k][c];
        if (k > 0) T.Corner[k][a] = P[k][a] - Off / n[a];
    }
    const int b = a == 0 ? 1 : 0, c2 = a == 2 ? 1 : 2;
    for (int k = 0; k < 3; ++k) {
        const int q = (k + 1) % 3;
        const double m = std::max(std::fabs(P[q][b] - P[k][b]), std::fabs(P[q][c2] - P[k][c2]));
        // An edge that vanishes in this projection makes its zero test pass
        // for every point: no line, no box holds the triangle's acceptance.
        if (m == 0) return T;
        T.Radius[k] = 0x1p-146 / m;
    }
    T.What = Prepared::kIndexed;
    return T;
}

// Unit direction of edge k of a prepared triangle, sign fixed so that its
// largest component is positive.
void EdgeDirection(const Prepared& T, int k, double D[3]) {
    const int q = (k + 1) % 3;
    double L = 0;
    for (int c = 0; c < 3; ++c) {
        D[c] = T.Corner[q][c] - T.Corner[k][c];
        L += D[c] * D[c];
    }
    L = std::sqrt(L);
    int j = 0;
    for (int c = 0; c < 3; ++c) {
        D[c] /= L;
        if (std::fabs(D[c]) > std::fabs(D[j])) j = c;
    }
    if (D[j] < 0)
        for (int c = 0; c < 3; ++c) D[c] = -D[c];
}

double Dot(const double A[3], const double B[3]) { return A[0] * B[0] + A[1] * B[1] + A[2] * B[2]; }

struct LineKey {
    double K1, K2;   // position across the group's direction
    float Radius;    // static half-width of the key
    uint32_t Triangle;
};

std::vector<uint32_t>& Scratch(int Which) {
    thread_local std::vector<uint32_t> Buffers[2];
    return Buffers[Which];
}

}  // namespace

MeshBVH::MeshBVH(const TGLMesh1& Mesh) {
    TriangleCount = Mesh.TriangleCount;
    VertexCount = Mesh.VertexCount;
    VerticesData = Mesh.Vertices.data();
    FacesData = Mesh.Faces.data();
    NormalsData = Mesh.FaceNormals.data();
    const int32_t Count = std::max<int32_t>(0, Mesh.TriangleCount);

    // Pass 1: sort the triangles, box the indexed ones, find the line groups.
    std::vector<vx::FloatBox> Boxes;
    std::vector<uint32_t> BoxIds;
    std::vector<uint32_t> LineGroupOf(std::size_t(Count) * 3, 0);
    using GroupKey = std::tuple<int, long long, long long, long long>;
    std::map<GroupKey, uint32_t> GroupIndex;
    std::vector<std::size_t> GroupSize;
    for (int32_t i = 0; i < Count; ++i) {
        const Prepared T = Prepare(Mesh, i);
        if (T.What == Prepared::kSkip) {
            ++Built.Skipped;
            continue;
        }
        if (T.What == Prepared::kAlways) {
            Always.push_back(uint32_t(i));
            continue;
        }
        ++Built.Indexed;
        vx::FloatBox Box;
        const double Slack = kRel * T.Scale + kAbs;
        for (int c = 0; c < 3; ++c) {
            double Lo = T.Corner[0][c], Hi = Lo;
            for (int k = 1; k < 3; ++k) {
                Lo = std::min(Lo, T.Corner[k][c]);
                Hi = std::max(Hi, T.Corner[k][c]);
            }
            Box.Lo[c] = Down(Lo - Slack);
            Box.Hi[c] = Up(Hi + Slack);
            for (int k = 0; k < 3; ++k) MaxAbs[c] = std::max(MaxAbs[c], std::fabs(T.Corner[k][c]));
        }
        Boxes.push_back(Box);
        BoxIds.push_back(uint32_t(i));
        for (int k = 0; k < 3; ++k) {
            double D[3];
            EdgeDirection(T, k, D);
            const GroupKey Key{T.Axis, std::llround(D[0] * 0x1p24), std::llround(D[1] * 0x1p24),
                               std::llround(D[2] * 0x1p24)};
            auto It = GroupIndex.find(Key);
            if (It == GroupIndex.end()) {
                It = GroupIndex.emplace(Key, uint32_t(Groups.size())).first;
                LineGroup G;
                G.Axis = T.Axis;
                for (int c = 0; c < 3; ++c) G.Dir[c] = D[c];
                // Basis across Dir: start from the axis Dir leans on least.
                int m = 0;
                for (int c = 1; c < 3; ++c)
                    if (std::fabs(D[c]) < std::fabs(D[m])) m = c;
                double Ax[3] = {0, 0, 0};
                Ax[m] = 1;
                double E1[3] = {D[1] * Ax[2] - D[2] * Ax[1], D[2] * Ax[0] - D[0] * Ax[2],
                                D[0] * Ax[1] - D[1] * Ax[0]};
                const double L1 = std::sqrt(Dot(E1, E1));
                for (int c = 0; c < 3; ++c) G.E1[c] = E1[c] / L1;
                G.E2[0] = D[1] * G.E1[2] - D[2] * G.E1[1];
                G.E2[1] = D[2] * G.E1[0] - D[0] * G.E1[2];
                G.E2[2] = D[0] * G.E1[1] - D[1] * G.E1[0];
                const double L2 = std::sqrt(Dot(G.E2, G.E2));
                for (int c = 0; c < 3; ++c) G.E2[c] /= L2;
                Groups.push_back(std::move(G));
                GroupSize.push_back(0);
            }
            LineGroupOf[std::size_t(i) * 3 + k] = It->second;
            ++GroupSize[It->second];
        }
    }
    Built.Always = Always.size();
    Core.Build(Boxes, BoxIds);
    std::vector<vx::FloatBox>().swap(Boxes);
    std::vector<uint32_t>().swap(BoxIds);

    // Pass 2: every line's key across its group's direction.
    const double Big = std::max({MaxAbs[0], MaxAbs[1], MaxAbs[2]});
    const double Quantum = 0x1p-34 * Big + kAbs;  // lines this close share an entry
    std::vector<std::vector<LineKey>> Keys(Groups.size());
    for (std::size_t g = 0; g < Groups.size(); ++g) Keys[g].reserve(GroupSize[g]);
    for (int32_t i = 0; i < Count; ++i) {
        const Prepared T = Prepare(Mesh, i);
        if (T.What != Prepared::kIndexed) continue;
        for (int k = 0; k < 3; ++k) {
            const uint32_t g = LineGroupOf[std::size_t(i) * 3 + k];
            LineGroup& G = Groups[g];
            double D[3];
            EdgeDirection(T, k, D);
            double Dd = 0;
            for (int c = 0; c < 3; ++c) Dd += (D[c] - G.Dir[c]) * (D[c] - G.Dir[c]);
            G.Drift = std::max(G.Drift, std::sqrt(Dd) * (1 + 0x1p-40) + 0x1p-60);
            for (int c = 0; c < 3; ++c) G.Ratio[c] = std::max(G.Ratio[c], T.Ratio[c]);
            // The thick line: the underflow band (in the projection; at most
            // twice that along Axis), projected onto the basis, plus the
            // rounding of the key itself.
            const double R = 4 * T.Radius[k] + 4 * kRel * T.Scale + kAbs;
            Keys[g].push_back(
                {Dot(G.E1, T.Corner[k]), Dot(G.E2, T.Corner[k]), Up(R), uint32_t(i)});
        }
    }
    std::vector<uint32_t>().swap(LineGroupOf);

    // Lines of a group that (nearly) coincide share one entry.
    for (std::size_t g = 0; g < Groups.size(); ++g) {
        LineGroup& G = Groups[g];
        std::vector<LineKey>& K = Keys[g];
        auto Cell = [&](double V) { return std::floor(V / Quantum); };
        std::sort(K.begin(), K.end(), [&](const LineKey& A, const LineKey& B) {
            const double A1 = Cell(A.K1), B1 = Cell(B.K1);
            if (A1 != B1) return A1 < B1;
            const double A2 = Cell(A.K2), B2 = Cell(B.K2);
            if (A2 != B2) return A2 < B2;
            return A.Triangle < B.Triangle;
        });
        std::vector<vx::FloatBox> EntryBoxes;
        for (std::size_t j = 0; j < K.size();) {
            std::size_t e = j + 1;
            while (e < K.size() && Cell(K[e].K1) == Cell(K[j].K1) && Cell(K[e].K2) == Cell(K[j].K2)) ++e;
            vx::FloatBox Box;
            double Lo1 = K[j].K1 - K[j].Radius, Hi1 = K[j].K1 + K[j].Radius;
            double Lo2 = K[j].K2 - K[j].Radius, Hi2 = K[j].K2 + K[j].Radius;
            LineEntry Entry;
            Entry.First = uint32_t(Members.size());
            for (std::size_t x = j; x < e; ++x) {
                Lo1 = std::min(Lo1, K[x].K1 - K[x].Radius);
                Hi1 = std::max(Hi1, K[x].K1 + K[x].Radius);
                Lo2 = std::min(Lo2, K[x].K2 - K[x].Radius);
                Hi2 = std::max(Hi2, K[x].K2 + K[x].Radius);
                if (Members.size() == Entry.First || Members.back() != K[x].Triangle)
                    Members.push_back(K[x].Triangle);
            }
            Entry.Count = uint32_t(Members.size()) - Entry.First;
            Box.Lo[0] = Down(Lo1);
            Box.Hi[0] = Up(Hi1);
            Box.Lo[1] = Down(Lo2);
            Box.Hi[1] = Up(Hi2);
            EntryBoxes.push_back(Box);
            G.Entries.push_back(Entry);
            j = e;
        }
        std::vector<LineKey>().swap(K);
        G.Tree.Build(EntryBoxes);
        Built.LineEntries += G.Entries.size();
    }
    Built.LineGroups = Groups.size();

    Built.MemoryBytes = sizeof(*this) + Core.MemoryBytes() + Members.capacity() * sizeof(uint32_t) +
                        Always.capacity() * sizeof(uint32_t);
    for (const LineGroup& G : Groups)
        Built.MemoryBytes += sizeof(G) + G.Tree.MemoryBytes() + G.Entries.capacity() * sizeof(LineEntry);
}

bool MeshBVH::Matches(const TGLMesh1& Mesh) const {
    return Mesh.TriangleCount == TriangleCount && Mesh.VertexCount == VertexCount &&
           Mesh.Vertices.data() == VerticesData && Mesh.Faces.data() == FacesData &&
           Mesh.FaceNormals.data() == NormalsData;
}

void MeshBVH::TestAscending(const TGLMesh1& Mesh, std::vector<uint32_t>& Ids, const TVector3f& S,
                            const TVector3f& E, uint32_t& Best, TVector3f& BestPoint) const {
    std::sort(Ids.begin(), Ids.end());
    uint32_t Last = std::numeric_limits<uint32_t>::max();
    for (const uint32_t i : Ids) {
        if (i >= Best) break;
        if (i == Last) continue;
        Last = i;
        ++Counters.Tested;
        TVector3f P;
        if (SegmentPassesTriangle(Mesh, int32_t(i), S, E, P)) {
            Best = i;
            BestPoint = P;
            return;
        }
    }
}

void MeshBVH::IntersectSegment(const TGLMesh1& Mesh, bool& Hit, TVector3f& Point,
                               const TVector3f& S, const TVector3f& E) const {
    Hit = false;
    ++Counters.Queries;
    auto Scan = [&] {
        ++Counters.Scans;
        Mesh.IntersectSegmentScan(Hit, Point, S.X, S.Y, S.Z, E.X, E.Y, E.Z);
    };

    const double SV[3] = {S.X, S.Y, S.Z}, EV[3] = {E.X, E.Y, E.Z};
    double Sum[3];
    for (int c = 0; c < 3; ++c) {
        Sum[c] = std::fabs(SV[c]) + std::fabs(EV[c]) + MaxAbs[c];
        if (!(Sum[c] <= kHuge)) return Scan();  // huge, infinite or NaN ends
    }
    // The crossing's Z must be a float strictly between the ends' Z.
    const float ZLo = std::min(S.Z, E.Z), ZHi = std::max(S.Z, E.Z);
    if (!(std::nextafter(ZLo, kFloatInf) < ZHi)) {
        ++Counters.NoCrossingInZ;
        return;
    }

    double H[3], G[3], Delta[3];
    for (int c = 0; c < 3; ++c) {
        H[c] = kSafety * kUnit * Sum[c] + kAbs;
        Delta[c] = EV[c] - SV[c];
    }
    const double Rho = H[2] / (std::fabs(Delta[2]) * (1 - 0x1p-50));
    if (!(Rho <= 0.25)) return Scan();
    const double W = (1 + Rho) / (1 - Rho);
    const double Kappa = W - 1;
    const double W0 = -Kappa, W1 = 1 + Kappa;
    double QLo[3], QHi[3];
    double QMax = 0;
    for (int c = 0; c < 3; ++c) {
        G[c] = H[c] * (1 + W);
        const double A = SV[c] + W0 * Delta[c], B = SV[c] + W1 * Delta[c];
        const double Slack = G[c] + kRel * Sum[c];
        QLo[c] = std::min(A, B) - Slack;
        QHi[c] = std::max(A, B) + Slack;
        QMax = std::max({QMax, std::fabs(QLo[c]), std::fabs(QHi[c])});
    }
    QLo[2] = std::max(QLo[2], double(ZLo));
    QHi[2] = std::min(QHi[2], double(ZHi));
    const double Big = std::max({MaxAbs[0], MaxAbs[1], MaxAbs[2]});

    uint32_t Best = std::numeric_limits<uint32_t>::max();
    TVector3f BestPoint;

    // Near a triangle: its box, widened along its normal axis by the plane
    // bound (2) (at most the sum of the G's for any axis).
    {
        const double Widen = G[0] + G[1] + G[2];
        double Lo[3], Hi[3];
        for (int c = 0; c < 3; ++c) {
            Lo[c] = QLo[c] - Widen;
            Hi[c] = QHi[c] + Widen;
        }
        // The probe's line, for the items: S + w Delta within G of the widened box.
        auto AlongProbe = [&](const vx::FloatBox& Box) {
            double T0 = W0, T1 = W1;
            for (int c = 0; c < 3; ++c) {
                const double Grow = Widen + G[c] + kRel * (Sum[c] + QMax);
                const double BLo = double(Box.Lo[c]) - Grow, BHi = double(Box.Hi[c]) + Grow;
                if (Delta[c] == 0) {
                    if (SV[c] < BLo || SV[c] > BHi) return false;
                    continue;
                }
                double A = (BLo - SV[c]) / Delta[c], B = (BHi - SV[c]) / Delta[c];
                if (A > B) std::swap(A, B);
                const double Pad = kRel * (std::fabs(A) + std::fabs(B) + 1);
                T0 = std::max(T0, A - Pad);
                T1 = std::min(T1, B + Pad);
                if (T0 > T1) return false;
            }
            return true;
        };
        std::vector<uint32_t>& Ids = Scratch(0);
        Ids.clear();
        Core.Query(
            [&](const vx::FloatBox& Box) {
                for (int c = 0; c < 3; ++c)
                    if (double(Box.Lo[c]) > Hi[c] || double(Box.Hi[c]) < Lo[c]) return false;
                return true;
            },
            [&](uint32_t i, const vx::FloatBox& Box) {
                if (AlongProbe(Box)) Ids.push_back(i);
            });
        TestAscending(Mesh, Ids, S, E, Best, BestPoint);
    }

    // On an edge line, and on every query the triangles that cannot be
    // bounded: only those before the best found so far can change the result.
    {
        std::vector<uint32_t>& Ids = Scratch(1);
        Ids.clear();
        const double Noise = kRel * (QMax + Big) + kAbs;
        for (const LineGroup& Grp : Groups) {
            double Lo[3], Hi[3];
            double Reach = 0;
            for (int c = 0; c < 3; ++c) {
                double Grow = 3 * Noise;
                if (c == Grp.Axis)
                    Grow += Grp.Ratio[0] * G[0] + Grp.Ratio[1] * G[1] + Grp.Ratio[2] * G[2];
                Lo[c] = QLo[c] - Grow;
                Hi[c] = QHi[c] + Grow;
                Reach = std::max({Reach, std::fabs(Lo[c]), std::fabs(Hi[c])});
            }
            // A line point X inside the box is |t| <= 2 (Reach + Big) from the
            // line's base point; there the line's key has moved by |t| Drift.
            const double Margin = (Grp.Drift + 4 * kRel) * 2 * (Reach + Big) + kAbs;
            double K1Lo = 0, K1Hi = 0, K2Lo = 0, K2Hi = 0;
            for (int c = 0; c < 3; ++c) {
                const double Mid = 0.5 * (Lo[c] + Hi[c]), Half = 0.5 * (Hi[c] - Lo[c]);
                K1Lo += Grp.E1[c] * Mid - std::fabs(Grp.E1[c]) * Half;
                K1Hi += Grp.E1[c] * Mid + std::fabs(Grp.E1[c]) * Half;
                K2Lo += Grp.E2[c] * Mid - std::fabs(Grp.E2[c]) * Half;
                K2Hi += Grp.E2[c] * Mid + std::fabs(Grp.E2[c]) * Half;
            }
            K1Lo -= Margin;
            K1Hi += Margin;
            K2Lo -= Margin;
            K2Hi += Margin;
            Grp.Tree.Query(
                [&](const vx::FloatBox& Box) {
                    return !(double(Box.Lo[0]) > K1Hi || double(Box.Hi[0]) < K1Lo ||
                             double(Box.Lo[1]) > K2Hi || double(Box.Hi[1]) < K2Lo);
                },
                [&](uint32_t Entry, const vx::FloatBox&) {
                    const LineEntry& L = Grp.Entries[Entry];
                    const uint32_t* First = Members.data() + L.First;
                    const uint32_t* End = std::lower_bound(First, First + L.Count, Best);
                    Ids.insert(Ids.end(), First, End);
                });
        }
        Ids.insert(Ids.end(), Always.begin(), std::lower_bound(Always.begin(), Always.end(), Best));
        TestAscending(Mesh, Ids, S, E, Best, BestPoint);
    }

    if (Best != std::numeric_limits<uint32_t>::max()) {
        Hit = true;
        Point = BestPoint;
    }
}

void TGLMesh1::BuildCollisionIndex() { CollisionIndex = std::make_shared<const MeshBVH>(*this); }

void TGLMultiMesh1::BuildCollisionIndexes() {
    for (TGLMesh1& M : Meshes) M.BuildCollisionIndex();
}
