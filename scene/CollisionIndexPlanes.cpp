// Axis planes of the collision index. The faces of axis-aligned solids lie
// exactly in planes "coordinate a = v", and a level has few such planes with
// many triangles each: kept per plane, a probe only looks at the planes it
// comes near, and there only at the small part it can meet. Within a plane
// the triangles sit in a uniform grid over their in-plane boxes, and the
// edge lines of each direction are one offset each across that direction,
// sorted.
#include <algorithm>
#include <cmath>

#include "scene/CollisionIndexInternal.h"

namespace vx {
namespace meshbvh {

namespace {

// Buckets the plane's triangles (in-plane boxes Boxes, numbers Ids) in a grid
// of about one cell per triangle, shaped like the boxes' extent.
void BuildGrid(AxisPlane& P, const std::vector<FloatBox>& Boxes, const std::vector<uint32_t>& Ids) {
    const std::size_t Count = Boxes.size();
    double Lo[2] = {0, 0}, Hi[2] = {0, 0};
    for (std::size_t i = 0; i < Count; ++i)
        for (int k = 0; k < 2; ++k) {
            Lo[k] = i == 0 ? Boxes[i].Lo[k] : std::min(Lo[k], double(Boxes[i].Lo[k]));
            Hi[k] = i == 0 ? Boxes[i].Hi[k] : std::max(Hi[k], double(Boxes[i].Hi[k]));
        }
    const double Ext[2] = {std::max(Hi[0] - Lo[0], 1e-300), std::max(Hi[1] - Lo[1], 1e-300)};
    const double Side = std::sqrt(Ext[0] * Ext[1] / double(std::max<std::size_t>(Count, 1)));
    for (int k = 0; k < 2; ++k) {
        const double N = Side > 0 ? std::ceil(Ext[k] / Side) : 1;
        P.Cells[k] = int(std::min(std::max(N, 1.0), 2048.0));
        P.Origin[k] = Lo[k];
        P.Scale[k] = double(P.Cells[k]) / Ext[k];
        if (!std::isfinite(P.Scale[k])) P.Cells[k] = 1, P.Scale[k] = 0;
    }
    // Two passes over the boxes: count per cell, then fill.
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

// Where on the plane "a = Value" the probe can meet the plane's triangles and
// lines; false when it comes nowhere near. A triangle in the plane has its
// normal along a, so (2) keeps P within G_a of the plane; a line in it keeps
// its points X at a = v, and P within the plane bound plus 3 Noise of X.
// Either way S_a + w Delta_a lies within Band of v, which confines w, and
// with it where P and X can be across a: the box R (N.Lo, N.Hi), the same for
// the plane's triangles and lines. Reach: the sum of the G's plus 3 Noise.
bool ReachOnPlane(const ProbeReach& Q, int a, double Value, double Reach, PlaneReach& N) {
    const double Band = Reach + Q.G[a] + kRel * Q.Sum[a];
    double T0 = Q.W0, T1 = Q.W1;
    if (Q.Delta[a] == 0) {
        if (std::fabs(Q.SV[a] - Value) > Band) return false;
    } else {
        double A = (Value - Band - Q.SV[a]) * Q.InvDelta[a], B = (Value + Band - Q.SV[a]) * Q.InvDelta[a];
        if (A > B) std::swap(A, B);
        const double Pad = kRel * (std::fabs(A) + std::fabs(B) + 1);
        T0 = std::max(T0, A - Pad);
        T1 = std::min(T1, B + Pad);
        if (T0 > T1) return false;
    }
    for (int c = 0; c < 3; ++c) {
        if (c == a) {
            N.Lo[c] = N.Hi[c] = Value;
            continue;
        }
        const double P0 = Q.SV[c] + T0 * Q.Delta[c], P1 = Q.SV[c] + T1 * Q.Delta[c];
        const double Slack = Q.G[c] + 3 * Q.Noise + kRel * Q.Sum[c];
        N.Lo[c] = std::min(P0, P1) - Slack;
        N.Hi[c] = std::max(P0, P1) + Slack;
        if (c == 2) {  // P.Z lies strictly between the ends' Z
            N.Lo[c] = std::max(N.Lo[c], double(Q.ZLo) - 3 * Q.Noise);
            N.Hi[c] = std::min(N.Hi[c], double(Q.ZHi) + 3 * Q.Noise);
        }
    }
    return !(N.Lo[0] > N.Hi[0] || N.Lo[1] > N.Hi[1] || N.Lo[2] > N.Hi[2]);
}

// The triangles of the plane (on axis a) whose in-plane box meets N's box.
void CollectGridTriangles(const AxisPlane& Pl, int a, const PlaneReach& N, std::vector<uint32_t>& Ids) {
    float Lo[2], Hi[2];
    for (int c = 0, Slot = 0; c < 3; ++c)
        if (c != a) {
            Lo[Slot] = Down(N.Lo[c]);
            Hi[Slot] = Up(N.Hi[c]);
            ++Slot;
        }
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

}  // namespace

void AxisPlane::CellRange(int k, double Lo, double Hi, int& First, int& Last) const {
    // Monotonic in the coordinate, and the same for building and querying:
    // boxes that overlap share a cell.
    auto Cell = [&](double X) {
        const double C = std::floor((X - Origin[k]) * Scale[k]);
        return C < 0 ? 0 : C > Cells[k] - 1 ? Cells[k] - 1 : int(C);
    };
    First = Cell(Lo);
    Last = Cell(Hi);
}

void SortPlanarEntries(LineGroup& G, const std::vector<FloatBox>& EntryBoxes) {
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
}

void BuildAxisPlanes(PlaneBuilds& Builds, std::vector<AxisPlane> (&Planes)[3],
                     std::vector<double> (&Values)[3]) {
    for (auto& [Key, PB] : Builds) {
        AxisPlane P;
        P.Axis = Key.first;
        P.Value = Key.second;
        BuildGrid(P, PB.Boxes, PB.Ids);
        P.Groups = std::move(PB.Groups);
        Values[P.Axis].push_back(P.Value);
        Planes[P.Axis].push_back(std::move(P));
    }
}

void CollectNearPlanes(const std::vector<AxisPlane> (&Planes)[3], const std::vector<double> (&Values)[3],
                       const ProbeReach& Q, std::vector<PlaneReach>& Near, std::vector<uint32_t>& Ids) {
    const double Reach = Q.G[0] + Q.G[1] + Q.G[2] + 3 * Q.Noise;
    for (int a = 0; a < 3; ++a) {
        const std::vector<double>& V = Values[a];
        std::size_t j = std::size_t(std::lower_bound(V.begin(), V.end(), Q.QLo[a] - Reach) - V.begin());
        for (; j < V.size() && V[j] <= Q.QHi[a] + Reach; ++j) {
            PlaneReach N;
            if (!ReachOnPlane(Q, a, V[j], Reach, N)) continue;
            N.Where = &Planes[a][j];
            Near.push_back(N);
            CollectGridTriangles(*N.Where, a, N, Ids);
        }
    }
}

void CollectPlaneLines(const std::vector<PlaneReach>& Near, const std::vector<LineGroup>& Groups,
                       const std::vector<uint32_t>& Members, double Big, uint32_t Best,
                       std::vector<uint32_t>& Ids) {
    // The lines' points within reach lie in the plane's box R.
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
            const double Margin = KeyMargin(Grp, Extent, Big);
            const double K = Grp.E1[0] * Mid[0] + Grp.E1[1] * Mid[1] + Grp.E1[2] * Mid[2];
            const double R = std::fabs(Grp.E1[0]) * Half[0] + std::fabs(Grp.E1[1]) * Half[1] +
                             std::fabs(Grp.E1[2]) * Half[2] + Margin + kRel * std::fabs(K);
            const float Lo = Down(K - R), Hi = Up(K + R);
            // Entries sorted by low end: none starting more than Widest
            // below Lo can reach it.
            const std::vector<float>& KeyLo = Grp.KeyLo;
            std::size_t e = std::size_t(std::lower_bound(KeyLo.begin(), KeyLo.end(), Down(double(Lo) - Grp.Widest)) -
                                        KeyLo.begin());
            for (; e < KeyLo.size() && KeyLo[e] <= Hi; ++e)
                if (Grp.KeyHi[e] >= Lo) TakeMembers(Grp, uint32_t(e), Members, Best, Ids);
        }
    }
}

}  // namespace meshbvh
}  // namespace vx
