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
//    the edge's projected length). Lifted onto the plane (the corners moved
//    along a onto the plane through A), the first is the triangle's box, the
//    second the edge's line, both widened along a by (2). A triangle passes
//    all three projections only if it passes this one, so with P within G
//    of the probe's line, nothing the scan accepts is missed.
//
// A query therefore collects (a) triangles whose box comes near the probe's
// line, (b) triangles with an edge line near it, and (c) the triangles that
// could not be indexed, tests (a) in ascending order until one passes, then
// (b) and (c) below that one: the lowest passing number wins, as in the scan.
// Triangles and lines in an axis plane are kept per plane, and a probe meets
// such a plane only where its coordinate along the axis comes near the
// plane's: that small part of the probe is all the plane's trees are asked
// about.
#include "scene/MeshBVH.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

// Outward rounding to float: at most one float step beyond V (infinities
// and NaN pass through).
float Down(double V) {
    float F = static_cast<float>(V);
    if (double(F) > V) {
        // One float step down (the cast rounds to nearest: at most one step off).
        uint32_t B;
        std::memcpy(&B, &F, 4);
        B = F > 0 ? B - 1 : F < 0 ? B + 1 : 0x80000001u;
        std::memcpy(&F, &B, 4);
    }
    return F;
}
float Up(double V) { return -Down(-V); }

bool IsNaN3(const TVector3f& V) { return std::isnan(V.X) || std::isnan(V.Y) || std::isnan(V.Z); }

// One triangle as the index sees it.
struct Prepared {
    enum Kind { kSkip, kAlways, kIndexed } What = kSkip;
    int Axis = 2;               // largest normal component
    double Corner[3][3] = {};   // corners lifted along Axis onto the plane (A, N)
    double Ratio[3] = {};       // |n_c| / |n_Axis|
    double Radius[3] = {};      // underflow band of edge k's zero test (edge k: corner k to k+1)
    double Scale = 0;           // largest |coordinate| of the corners
    // The normal is exactly along Axis and the corners share their Axis
    // coordinate: the triangle, its lifted corners and its edge lines lie
    // exactly in the plane "Axis = Corner[0][Axis]", with no rounding.
    bool InPlane = false;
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
    // The bounds assume a normal of roughly unit size (TriangleNormal's are):
    // a huge one could overflow the crossing's denominator, a tiny one make
    // it a subnormal whose rounding is no longer relative.
    if (!(na >= 0x1p-20 && na <= 0x1p20)) return T;
    T.Axis = a;
    for (int c = 0; c < 3; ++c) T.Ratio[c] = std::fabs(n[c]) / na;
    T.InPlane = n[(a + 1) % 3] == 0 && n[(a + 2) % 3] == 0 && P[0][a] == P[1][a] && P[0][a] == P[2][a];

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

// Candidate triangle numbers of a query; kept per thread to spare allocations.
std::vector<uint32_t>& Candidates() {
    thread_local std::vector<uint32_t> Ids;
    return Ids;
}

}  // namespace

struct MeshBVH::PlaneReach {
    const Plane* Where = nullptr;
    double Lo[3] = {0, 0, 0}, Hi[3] = {0, 0, 0};  // where P (triangles) or X (lines) can be
};

std::vector<MeshBVH::PlaneReach>& MeshBVH::NearPlanes() {
    thread_local std::vector<PlaneReach> Near;
    return Near;
}

void MeshBVH::Plane::CellRange(int k, double Lo, double Hi, int& First, int& Last) const {
    // Monotonic in the coordinate, and the same for building and querying:
    // boxes that overlap share a cell.
    auto Cell = [&](double X) {
        const double C = std::floor((X - Origin[k]) * Scale[k]);
        return C < 0 ? 0 : C > Cells[k] - 1 ? Cells[k] - 1 : int(C);
    };
    First = Cell(Lo);
    Last = Cell(Hi);
}

void MeshBVH::BuildGrid(Plane& P, const std::vector<vx::FloatBox>& Boxes, const std::vector<uint32_t>& Ids) {
    const std::size_t Count = Boxes.size();
    double Lo[2] = {0, 0}, Hi[2] = {0, 0};
    for (std::size_t i = 0; i < Count; ++i)
        for (int k = 0; k < 2; ++k) {
            Lo[k] = i == 0 ? Boxes[i].Lo[k] : std::min(Lo[k], double(Boxes[i].Lo[k]));
            Hi[k] = i == 0 ? Boxes[i].Hi[k] : std::max(Hi[k], double(Boxes[i].Hi[k]));
        }
    // About one cell per triangle, shaped like the plane's extent.
    const double Ext[2] = {std::max(Hi[0] - Lo[0], 1e-300), std::max(Hi[1] - Lo[1], 1e-300)};
    const double Side = std::sqrt(Ext[0] * Ext[1] / double(std::max<std::size_t>(Count, 1)));
    for (int k = 0; k < 2; ++k) {
        const double N = Side > 0 ? std::ceil(Ext[k] / Side) : 1;
        P.Cells[k] = int(std::min(std::max(N, 1.0), 2048.0));
        P.Origin[k] = Lo[k];
        P.Scale[k] = double(P.Cells[k]) / Ext[k];
        if (!std::isfinite(P.Scale[k])) P.Cells[k] = 1, P.Scale[k] = 0;
    }
    const std::size_t CellCount = std::size_t(P.Cells[0]) * std::size_t(P.Cells[1]);
    P.CellStart.assign(CellCount + 1, 0);
    for (int Pass = 0; Pass < 2; ++Pass) {
        if (Pass == 1) {
            for (std::size_t c = 0; c < CellCount; ++c) P.CellStart[c + 1] += P.CellStart[c];
            P.Items.resize(P.CellStart[CellCount]);
            P.ItemBoxes.resize(P.Items.size() * 4);
        }
        std::vector<uint32_t> Fill(Pass == 1 ? P.CellStart.begin() : P.CellStart.end(), P.CellStart.end());
        for (std::size_t i = 0; i < Count; ++i) {
            int X0, X1, Y0, Y1;
            P.CellRange(0, Boxes[i].Lo[0], Boxes[i].Hi[0], X0, X1);
            P.CellRange(1, Boxes[i].Lo[1], Boxes[i].Hi[1], Y0, Y1);
            for (int y = Y0; y <= Y1; ++y)
                for (int x = X0; x <= X1; ++x) {
                    const std::size_t Cell = std::size_t(y) * std::size_t(P.Cells[0]) + std::size_t(x);
                    if (Pass == 0) {
                        ++P.CellStart[Cell + 1];
                    } else {
                        const uint32_t At = Fill[Cell]++;
                        P.Items[At] = Ids[i];
                        P.ItemBoxes[std::size_t(At) * 4 + 0] = Boxes[i].Lo[0];
                        P.ItemBoxes[std::size_t(At) * 4 + 1] = Boxes[i].Lo[1];
                        P.ItemBoxes[std::size_t(At) * 4 + 2] = Boxes[i].Hi[0];
                        P.ItemBoxes[std::size_t(At) * 4 + 3] = Boxes[i].Hi[1];
                    }
                }
        }
    }
}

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
    // Lines of one direction, main axis and (when they keep one value along
    // that axis) plane share a group.
    using GroupKey = std::tuple<int, long long, long long, long long, bool, double>;
    std::map<GroupKey, uint32_t> GroupIndex;
    std::vector<std::size_t> GroupSize;
    // Axis planes met so far, with their flat triangles' in-plane boxes.
    struct PlaneBuild {
        std::vector<vx::FloatBox> Boxes;
        std::vector<uint32_t> Ids, Groups;
    };
    std::map<std::pair<int, double>, PlaneBuild> PlaneIndex;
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
        const int a = T.Axis;
        if (T.InPlane) {
            // In the plane "a = value": its box across a.
            PlaneBuild& PB = PlaneIndex[{a, T.Corner[0][a]}];
            vx::FloatBox Flat;
            for (int c = 0, Slot = 0; c < 3; ++c)
                if (c != a) {
                    Flat.Lo[Slot] = Box.Lo[c];
                    Flat.Hi[Slot] = Box.Hi[c];
                    ++Slot;
                }
            PB.Boxes.push_back(Flat);
            PB.Ids.push_back(uint32_t(i));
        } else {
            Boxes.push_back(Box);
            BoxIds.push_back(uint32_t(i));
        }
        for (int k = 0; k < 3; ++k) {
            double D[3];
            EdgeDirection(T, k, D);
            const bool Flat = T.InPlane;
            const GroupKey Key{T.Axis, std::llround(D[0] * 0x1p24), std::llround(D[1] * 0x1p24),
                               std::llround(D[2] * 0x1p24), Flat, Flat ? T.Corner[k][T.Axis] : 0.0};
            auto It = GroupIndex.find(Key);
            if (It == GroupIndex.end()) {
                It = GroupIndex.emplace(Key, uint32_t(Groups.size())).first;
                LineGroup G;
                G.Axis = T.Axis;
                if (Flat)
                    PlaneIndex[{T.Axis, T.Corner[k][T.Axis]}].Groups.push_back(uint32_t(Groups.size()));
                else
                    Unplaned.push_back(uint32_t(Groups.size()));
                for (int c = 0; c < 3; ++c) G.Dir[c] = D[c];
                // Basis across Dir: start from the axis Dir leans on least,
                // or for lines in an axis plane (Dir across the axis, exactly)
                // make that axis E2, so that every key's second coordinate is
                // the plane's.
                G.Planar = Flat;
                int m = 0;
                for (int c = 1; c < 3; ++c)
                    if (std::fabs(D[c]) < std::fabs(D[m])) m = c;
                double Ax[3] = {0, 0, 0};
                Ax[Flat ? T.Axis : m] = 1;
                double E1[3] = {D[1] * Ax[2] - D[2] * Ax[1], D[2] * Ax[0] - D[0] * Ax[2],
                                D[0] * Ax[1] - D[1] * Ax[0]};
                const double L1 = std::sqrt(Dot(E1, E1));
                for (int c = 0; c < 3; ++c) G.E1[c] = E1[c] / L1;
                if (Flat) {
                    for (int c = 0; c < 3; ++c) G.E2[c] = Ax[c];
                } else {
                    G.E2[0] = D[1] * G.E1[2] - D[2] * G.E1[1];
                    G.E2[1] = D[2] * G.E1[0] - D[0] * G.E1[2];
                    G.E2[2] = D[0] * G.E1[1] - D[1] * G.E1[0];
                    const double L2 = std::sqrt(Dot(G.E2, G.E2));
                    for (int c = 0; c < 3; ++c) G.E2[c] /= L2;
                }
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
            double Dd = 0, Length = 0;
            for (int c = 0; c < 3; ++c) {
                Dd += (D[c] - G.Dir[c]) * (D[c] - G.Dir[c]);
                const double Step = T.Corner[(k + 1) % 3][c] - T.Corner[k][c];
                Length += Step * Step;
            }
            // D itself comes from lifted corners rounded by up to 2^-48 of
            // Scale: over the edge's length that tilts it by up to 2^-47
            // Scale / Length (2^-45 to spare), which the key's drift along the
            // line must cover.
            const double Tilt = 0x1p-45 * T.Scale / std::sqrt(Length) + 0x1p-50;
            G.Drift = std::max(G.Drift, (std::sqrt(Dd) + Tilt) * (1 + 0x1p-40) + 0x1p-60);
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
        if (G.Planar) {
            std::vector<uint32_t> Order(G.Entries.size());
            for (uint32_t e = 0; e < Order.size(); ++e) Order[e] = e;
            std::sort(Order.begin(), Order.end(),
                      [&](uint32_t x, uint32_t y) { return EntryBoxes[x].Lo[0] < EntryBoxes[y].Lo[0]; });
            std::vector<LineEntry> Sorted;
            for (const uint32_t e : Order) {
                Sorted.push_back(G.Entries[e]);
                G.KeyLo.push_back(EntryBoxes[e].Lo[0]);
                G.KeyHi.push_back(EntryBoxes[e].Hi[0]);
                G.Widest = std::max(G.Widest, Up(double(EntryBoxes[e].Hi[0]) - EntryBoxes[e].Lo[0]));
            }
            G.Entries = std::move(Sorted);
        } else {
            G.Tree.Build(EntryBoxes);
        }
        Built.LineEntries += G.Entries.size();
    }
    Built.LineGroups = Groups.size();
    // The map keeps (axis, value) order: planes come out sorted per axis.
    for (auto& [Key, PB] : PlaneIndex) {
        Plane P;
        P.Axis = Key.first;
        P.Value = Key.second;
        BuildGrid(P, PB.Boxes, PB.Ids);
        P.Groups = std::move(PB.Groups);
        PlaneValues[P.Axis].push_back(P.Value);
        Planes[P.Axis].push_back(std::move(P));
    }
    for (int a = 0; a < 3; ++a) Built.Planes += Planes[a].size();

    Built.MemoryBytes = sizeof(*this) + Core.MemoryBytes() + Members.capacity() * sizeof(uint32_t) +
                        Always.capacity() * sizeof(uint32_t);
    for (const LineGroup& G : Groups)
        Built.MemoryBytes += sizeof(G) + G.Tree.MemoryBytes() + G.Entries.capacity() * sizeof(LineEntry);
    for (int a = 0; a < 3; ++a)
        for (const Plane& P : Planes[a])
            Built.MemoryBytes += sizeof(P) + (P.CellStart.capacity() + P.Items.capacity() + P.Groups.capacity()) * 4 +
                                 P.ItemBoxes.capacity() * sizeof(float);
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
    const double Noise = kRel * (QMax + Big) + kAbs;  // the index's own roundings, and then some

    // Whether the probe's line S + w Delta (w in [W0, W1]) meets the box
    // [Lo, Hi] (per axis, in double). The parameters are rounded, by at most
    // a few units in the last place of |Lo - S| / |Delta|: in position that
    // is far less than the kRel * Sum the callers widen every box by.
    double InvDelta[3];
    for (int c = 0; c < 3; ++c) InvDelta[c] = Delta[c] == 0 ? 0 : 1 / Delta[c];
    auto SlabTest = [&](const double* Start, const double* Inv, const double* Step, const double* Lo,
                        const double* Hi, int Axes) {
        double T0 = W0, T1 = W1;
        for (int c = 0; c < Axes; ++c) {
            if (Step[c] == 0) {
                if (Start[c] < Lo[c] || Start[c] > Hi[c]) return false;
                continue;
            }
            double A = (Lo[c] - Start[c]) * Inv[c], B = (Hi[c] - Start[c]) * Inv[c];
            if (A > B) std::swap(A, B);
            T0 = std::max(T0, A);
            T1 = std::min(T1, B);
        }
        return T0 <= T1;
    };

    std::vector<uint32_t>& Ids = Candidates();
    Ids.clear();

    // Near a triangle in no axis plane: its box, widened along its normal
    // axis by the plane bound (2) (at most the sum of the G's for any axis).
    {
        const double Widen = G[0] + G[1] + G[2];
        float Lo[3], Hi[3];
        double Grow[3];
        for (int c = 0; c < 3; ++c) {
            Lo[c] = Down(QLo[c] - Widen);
            Hi[c] = Up(QHi[c] + Widen);
            Grow[c] = Widen + G[c] + kRel * (Sum[c] + QMax);
        }
        Core.Query(
            [&](const vx::FloatBox& Box) {
                // Every comparison, then one branch: cheaper than early exits.
                return (Box.Lo[0] <= Hi[0]) & (Box.Hi[0] >= Lo[0]) & (Box.Lo[1] <= Hi[1]) &
                       (Box.Hi[1] >= Lo[1]) & (Box.Lo[2] <= Hi[2]) & (Box.Hi[2] >= Lo[2]);
            },
            [&](uint32_t i, const vx::FloatBox& Box) {
                // The probe's line within G of the widened box.
                double BLo[3], BHi[3];
                for (int c = 0; c < 3; ++c) {
                    BLo[c] = double(Box.Lo[c]) - Grow[c];
                    BHi[c] = double(Box.Hi[c]) + Grow[c];
                }
                if (SlabTest(SV, InvDelta, Delta, BLo, BHi, 3)) Ids.push_back(i);
            });
    }

    // Axis planes within reach of the probe. A triangle in the plane
    // "a = v" has its normal along a, so (2) keeps P within G_a of the plane;
    // a line in it keeps its points X at a = v, and P within the plane bound
    // plus 3 Noise of X. Either way S_a + w Delta_a lies within Band of v,
    // which confines w, and with it where P and X can be across a: the box
    // R, the same for the plane's triangles and lines.
    const double Reach = G[0] + G[1] + G[2] + 3 * Noise;
    std::vector<PlaneReach>& Near = NearPlanes();
    Near.clear();
    for (int a = 0; a < 3; ++a) {
        const std::vector<double>& V = PlaneValues[a];
        std::size_t j = std::size_t(std::lower_bound(V.begin(), V.end(), QLo[a] - Reach) - V.begin());
        for (; j < V.size() && V[j] <= QHi[a] + Reach; ++j) {
            const double Value = V[j];
            const double Band = Reach + G[a] + kRel * Sum[a];
            double T0 = W0, T1 = W1;
            if (Delta[a] == 0) {
                if (std::fabs(SV[a] - Value) > Band) continue;
            } else {
                double A = (Value - Band - SV[a]) * InvDelta[a], B = (Value + Band - SV[a]) * InvDelta[a];
                if (A > B) std::swap(A, B);
                const double Pad = kRel * (std::fabs(A) + std::fabs(B) + 1);
                T0 = std::max(T0, A - Pad);
                T1 = std::min(T1, B + Pad);
                if (T0 > T1) continue;
            }
            PlaneReach N;
            N.Where = &Planes[a][j];
            for (int c = 0; c < 3; ++c) {
                if (c == a) {
                    N.Lo[c] = N.Hi[c] = Value;
                    continue;
                }
                const double P0 = SV[c] + T0 * Delta[c], P1 = SV[c] + T1 * Delta[c];
                const double Slack = G[c] + 3 * Noise + kRel * Sum[c];
                N.Lo[c] = std::min(P0, P1) - Slack;
                N.Hi[c] = std::max(P0, P1) + Slack;
                if (c == 2) {  // P.Z lies strictly between the ends' Z
                    N.Lo[c] = std::max(N.Lo[c], double(ZLo) - 3 * Noise);
                    N.Hi[c] = std::min(N.Hi[c], double(ZHi) + 3 * Noise);
                }
            }
            if (N.Lo[0] > N.Hi[0] || N.Lo[1] > N.Hi[1] || N.Lo[2] > N.Hi[2]) continue;
            Near.push_back(N);
            float Lo[2], Hi[2];
            for (int c = 0, Slot = 0; c < 3; ++c)
                if (c != a) {
                    Lo[Slot] = Down(N.Lo[c]);
                    Hi[Slot] = Up(N.Hi[c]);
                    ++Slot;
                }
            const Plane& Pl = *N.Where;
            int X0, X1, Y0, Y1;
            Pl.CellRange(0, Lo[0], Hi[0], X0, X1);
            Pl.CellRange(1, Lo[1], Hi[1], Y0, Y1);
            for (int y = Y0; y <= Y1; ++y)
                for (int x = X0; x <= X1; ++x) {
                    const std::size_t Cell = std::size_t(y) * std::size_t(Pl.Cells[0]) + std::size_t(x);
                    for (uint32_t k = Pl.CellStart[Cell]; k < Pl.CellStart[Cell + 1]; ++k) {
                        const float* B = &Pl.ItemBoxes[std::size_t(k) * 4];
                        if ((B[0] <= Hi[0]) & (B[2] >= Lo[0]) & (B[1] <= Hi[1]) & (B[3] >= Lo[1]))
                            Ids.push_back(Pl.Items[k]);
                    }
                }
        }
    }
    TestAscending(Mesh, Ids, S, E, Best, BestPoint);

    // On an edge line, and on every query the triangles that cannot be
    // bounded: only those before the best found so far can change the result.
    Ids.clear();
    auto TakeMembers = [&](const LineGroup& Grp, uint32_t Entry) {
        const LineEntry& L = Grp.Entries[Entry];
        const uint32_t* First = Members.data() + L.First;
        Ids.insert(Ids.end(), First, std::lower_bound(First, First + L.Count, Best));
    };
    // A line point X within reach is |t| <= 2 (Extent + Big) from the line's
    // base point; there the line's key has moved by |t| Drift.
    auto KeyMargin = [&](const LineGroup& Grp, double Extent) {
        return (Grp.Drift + 4 * kRel) * 2 * (Extent + Big) + kAbs;
    };
    // Lines in a plane: their points within reach lie in the plane's box R.
    for (const PlaneReach& N : Near) {
        double Mid[3], Half[3], Extent = 0;
        for (int c = 0; c < 3; ++c) {
            Mid[c] = 0.5 * (N.Lo[c] + N.Hi[c]);
            Half[c] = 0.5 * (N.Hi[c] - N.Lo[c]);
            Extent = std::max(Extent, std::fabs(Mid[c]) + Half[c]);
        }
        for (const uint32_t g : N.Where->Groups) {
            // E2 is the plane's axis: every entry's second key is the plane's
            // coordinate, which R holds; only the first key decides.
            const LineGroup& Grp = Groups[g];
            const double Margin = KeyMargin(Grp, Extent);
            const double K = Grp.E1[0] * Mid[0] + Grp.E1[1] * Mid[1] + Grp.E1[2] * Mid[2];
            const double R = std::fabs(Grp.E1[0]) * Half[0] + std::fabs(Grp.E1[1]) * Half[1] +
                             std::fabs(Grp.E1[2]) * Half[2] + Margin + kRel * std::fabs(K);
            const float Lo = Down(K - R), Hi = Up(K + R);
            const std::vector<float>& KeyLo = Grp.KeyLo;
            std::size_t e = std::size_t(std::lower_bound(KeyLo.begin(), KeyLo.end(), Down(double(Lo) - Grp.Widest)) -
                                        KeyLo.begin());
            for (; e < KeyLo.size() && KeyLo[e] <= Hi; ++e)
                if (Grp.KeyHi[e] >= Lo) TakeMembers(Grp, uint32_t(e));
        }
    }
    // Other lines: P is within 3 Noise of the thick line across its
    // projection, within the plane bound (2) along the group's normal axis,
    // and within G of the probe's line (1); test the probe's path across the
    // group's direction, key(S + w Delta), against the entries.
    for (const uint32_t g : Unplaned) {
        const LineGroup& Grp = Groups[g];
        const double Across = Grp.Ratio[0] * G[0] + Grp.Ratio[1] * G[1] + Grp.Ratio[2] * G[2];
        const double Margin = KeyMargin(Grp, QMax + Across + 3 * Noise);
        double SK[2] = {0, 0}, DK[2] = {0, 0}, RK[2] = {Margin, Margin};
        for (int c = 0; c < 3; ++c) {
            const double Wide = 3 * Noise + G[c] + kRel * Sum[c] + (c == Grp.Axis ? Across : 0);
            SK[0] += Grp.E1[c] * SV[c];
            DK[0] += Grp.E1[c] * Delta[c];
            SK[1] += Grp.E2[c] * SV[c];
            DK[1] += Grp.E2[c] * Delta[c];
            RK[0] += std::fabs(Grp.E1[c]) * Wide;
            RK[1] += std::fabs(Grp.E2[c]) * Wide;
        }
        float PLo[2], PHi[2];
        double IK[2];
        for (int k = 0; k < 2; ++k) {
            const double A = SK[k] + W0 * DK[k], B = SK[k] + W1 * DK[k];
            const double Pad = RK[k] + kRel * (std::fabs(A) + std::fabs(B));
            PLo[k] = Down(std::min(A, B) - Pad);
            PHi[k] = Up(std::max(A, B) + Pad);
            IK[k] = DK[k] == 0 ? 0 : 1 / DK[k];
        }
        Grp.Tree.Query(
            [&](const vx::FloatBox& Box) {
                return (Box.Lo[0] <= PHi[0]) & (Box.Hi[0] >= PLo[0]) & (Box.Lo[1] <= PHi[1]) &
                       (Box.Hi[1] >= PLo[1]);
            },
            [&](uint32_t Entry, const vx::FloatBox& Box) {
                const double BLo[2] = {double(Box.Lo[0]) - RK[0], double(Box.Lo[1]) - RK[1]};
                const double BHi[2] = {double(Box.Hi[0]) + RK[0], double(Box.Hi[1]) + RK[1]};
                if (SlabTest(SK, IK, DK, BLo, BHi, 2)) TakeMembers(Grp, Entry);
            });
    }
    Ids.insert(Ids.end(), Always.begin(), std::lower_bound(Always.begin(), Always.end(), Best));
    TestAscending(Mesh, Ids, S, E, Best, BestPoint);

    if (Best != std::numeric_limits<uint32_t>::max()) {
        Hit = true;
        Point = BestPoint;
    }
}

void TGLMesh1::BuildCollisionIndex() { CollisionIndex = std::make_shared<const MeshBVH>(*this); }

void TGLMultiMesh1::BuildCollisionIndexes() {
    for (TGLMesh1& M : Meshes) M.BuildCollisionIndex();
}
