// Line groups of the collision index. The scan's 2-D test accepts a point on
// the infinite line through a triangle's edge, however far from the
// triangle, so every edge line must be findable by any probe that comes near
// it. Lines of one direction are grouped; across that direction each line is
// a point (its key), and the keys of a group sit in a 2-D tree of small
// boxes, the thick line's cross-section. A probe asks every group in no axis
// plane for the keys its own path across the direction comes near; groups in
// an axis plane are asked through their plane (CollisionIndexPlanes.cpp).
#include <algorithm>
#include <cmath>

#include "scene/CollisionIndexInternal.h"
#include "scene/Mesh.h"

namespace vx {
namespace meshbvh {

namespace {

// Unit direction of edge k of a prepared triangle, sign fixed so that its
// largest component is positive.
void EdgeDirection(const PreparedTriangle& T, int k, double D[3]) {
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

// An empty group of lines along the unit direction D whose triangles have
// main normal axis Axis; Flat when the lines lie in a plane across Axis.
LineGroup NewLineGroup(int Axis, const double D[3], bool Flat) {
    LineGroup G;
    G.Axis = Axis;
    for (int c = 0; c < 3; ++c) G.Dir[c] = D[c];
    // Basis across Dir: start from the axis Dir leans on least, or for lines
    // in an axis plane (Dir across the axis, exactly) make that axis E2, so
    // that every key's second coordinate is the plane's.
    G.Planar = Flat;
    int m = 0;
    for (int c = 1; c < 3; ++c)
        if (std::fabs(D[c]) < std::fabs(D[m])) m = c;
    double Ax[3] = {0, 0, 0};
    Ax[Flat ? Axis : m] = 1;
    double E1[3] = {D[1] * Ax[2] - D[2] * Ax[1], D[2] * Ax[0] - D[0] * Ax[2], D[0] * Ax[1] - D[1] * Ax[0]};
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
    return G;
}

// Widens G's Drift and Ratio to cover edge k of T (direction D) and returns
// the edge line's key for triangle Triangle.
LineKey KeyOfEdge(LineGroup& G, const PreparedTriangle& T, int k, const double D[3], uint32_t Triangle) {
    double Dd = 0, Length = 0;
    for (int c = 0; c < 3; ++c) {
        Dd += (D[c] - G.Dir[c]) * (D[c] - G.Dir[c]);
        const double Step = T.Corner[(k + 1) % 3][c] - T.Corner[k][c];
        Length += Step * Step;
    }
    // D itself comes from lifted corners rounded by up to 2^-48 of Scale:
    // over the edge's length that tilts it by up to 2^-47 Scale / Length
    // (2^-45 to spare), which the key's drift along the line must cover.
    const double Tilt = 0x1p-45 * T.Scale / std::sqrt(Length) + 0x1p-50;
    G.Drift = std::max(G.Drift, (std::sqrt(Dd) + Tilt) * (1 + 0x1p-40) + 0x1p-60);
    for (int c = 0; c < 3; ++c) G.Ratio[c] = std::max(G.Ratio[c], T.Ratio[c]);
    // The thick line: the underflow band (in the projection; at most twice
    // that along Axis), projected onto the basis, plus the rounding of the
    // key itself.
    const double R = 4 * T.Radius[k] + 4 * kRel * T.Scale + kAbs;
    return {Dot(G.E1, T.Corner[k]), Dot(G.E2, T.Corner[k]), Up(R), Triangle};
}

// Merges G's keys that share a Quantum cell in both coordinates into one
// entry each (the union of their key boxes, their triangles once each,
// ascending, appended to Members) and returns the entries' key boxes in
// G.Entries order. Sorts Keys.
std::vector<FloatBox> MergeCoincidentLines(LineGroup& G, std::vector<LineKey>& K, double Quantum,
                                           std::vector<uint32_t>& Members) {
    // Sorted by cell, then triangle (then place, which changes nothing
    // below but makes the order complete); each key's cells are worked out
    // once, not at every comparison.
    struct Sorting {
        double Cell1, Cell2;
        uint32_t Triangle, Index;
    };
    std::vector<Sorting> Order(K.size());
    for (std::size_t i = 0; i < K.size(); ++i)
        Order[i] = {std::floor(K[i].K1 / Quantum), std::floor(K[i].K2 / Quantum), K[i].Triangle, uint32_t(i)};
    std::sort(Order.begin(), Order.end(), [](const Sorting& A, const Sorting& B) {
        if (A.Cell1 != B.Cell1) return A.Cell1 < B.Cell1;
        if (A.Cell2 != B.Cell2) return A.Cell2 < B.Cell2;
        if (A.Triangle != B.Triangle) return A.Triangle < B.Triangle;
        return A.Index < B.Index;
    });
    {
        std::vector<LineKey> Sorted(K.size());
        for (std::size_t i = 0; i < K.size(); ++i) Sorted[i] = K[Order[i].Index];
        K.swap(Sorted);
    }
    std::vector<FloatBox> EntryBoxes;
    for (std::size_t j = 0; j < K.size();) {
        std::size_t e = j + 1;
        while (e < K.size() && Order[e].Cell1 == Order[j].Cell1 && Order[e].Cell2 == Order[j].Cell2) ++e;
        FloatBox Box;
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
    return EntryBoxes;
}

}  // namespace

// P is within 3 Noise of the thick line across its projection, within the
// plane bound (2) along the group's normal axis, and within G of the probe's
// line (1); the key moves by at most KeyMargin along the line.
KeyPath PathAcross(const LineGroup& Grp, const ProbeReach& Q) {
    const double Across = Grp.Ratio[0] * Q.G[0] + Grp.Ratio[1] * Q.G[1] + Grp.Ratio[2] * Q.G[2];
    const double Margin = KeyMargin(Grp, Q.QMax + Across + 3 * Q.Noise, Q.Big);
    KeyPath K{{0, 0}, {0, 0}, {0, 0}, {Margin, Margin}, {0, 0}, {0, 0}};
    for (int c = 0; c < 3; ++c) {
        const double Wide = 3 * Q.Noise + Q.G[c] + kRel * Q.Sum[c] + (c == Grp.Axis ? Across : 0);
        K.Start[0] += Grp.E1[c] * Q.SV[c];
        K.Step[0] += Grp.E1[c] * Q.Delta[c];
        K.Start[1] += Grp.E2[c] * Q.SV[c];
        K.Step[1] += Grp.E2[c] * Q.Delta[c];
        K.Wide[0] += std::fabs(Grp.E1[c]) * Wide;
        K.Wide[1] += std::fabs(Grp.E2[c]) * Wide;
    }
    for (int k = 0; k < 2; ++k) {
        const double A = K.Start[k] + Q.W0 * K.Step[k], B = K.Start[k] + Q.W1 * K.Step[k];
        const double Pad = K.Wide[k] + kRel * (std::fabs(A) + std::fabs(B));
        K.Lo[k] = Down(std::min(A, B) - Pad);
        K.Hi[k] = Up(std::max(A, B) + Pad);
        K.Inv[k] = K.Step[k] == 0 ? 0 : 1 / K.Step[k];
    }
    return K;
}

void FileEdgeLines(const PreparedTriangle& T, bool Flat, uint32_t Triangle, EdgeGrouping& Grouping,
                   PlaneBuilds& Planes, std::vector<LineGroup>& Groups, std::vector<uint32_t>& Unplaned) {
    for (int k = 0; k < 3; ++k) {
        double D[3];
        EdgeDirection(T, k, D);
        const EdgeGrouping::Key Key{T.Axis, std::llround(D[0] * 0x1p24), std::llround(D[1] * 0x1p24),
                                    std::llround(D[2] * 0x1p24), Flat, Flat ? T.Corner[k][T.Axis] : 0.0};
        auto It = Grouping.Index.find(Key);
        if (It == Grouping.Index.end()) {
            const uint32_t g = uint32_t(Groups.size());
            It = Grouping.Index.emplace(Key, g).first;
            if (Flat)
                Planes[{T.Axis, T.Corner[k][T.Axis]}].Groups.push_back(g);
            else
                Unplaned.push_back(g);
            Groups.push_back(NewLineGroup(T.Axis, D, Flat));
            Grouping.Size.push_back(0);
        }
        Grouping.GroupOf[std::size_t(Triangle) * 3 + k] = It->second;
        ++Grouping.Size[It->second];
    }
}

std::vector<std::vector<LineKey>> CollectLineKeys(const Mesh& Mesh, int32_t Count,
                                                  const EdgeGrouping& Grouping,
                                                  std::vector<LineGroup>& Groups) {
    std::vector<std::vector<LineKey>> Keys(Groups.size());
    for (std::size_t g = 0; g < Groups.size(); ++g) Keys[g].reserve(Grouping.Size[g]);
    for (int32_t i = 0; i < Count; ++i) {
        const PreparedTriangle T = PrepareTriangle(Mesh, i);
        if (T.What != PreparedTriangle::kIndexed) continue;
        for (int k = 0; k < 3; ++k) {
            const uint32_t g = Grouping.GroupOf[std::size_t(i) * 3 + k];
            double D[3];
            EdgeDirection(T, k, D);
            Keys[g].push_back(KeyOfEdge(Groups[g], T, k, D, uint32_t(i)));
        }
    }
    return Keys;
}

std::size_t BuildLineEntries(std::vector<LineGroup>& Groups, std::vector<std::vector<LineKey>>& Keys,
                             double Quantum, std::vector<uint32_t>& Members,
                             std::vector<std::vector<FloatBox>>& UnplanedBoxes) {
    std::size_t Entries = 0;
    UnplanedBoxes.assign(Groups.size(), {});
    for (std::size_t g = 0; g < Groups.size(); ++g) {
        LineGroup& G = Groups[g];
        const std::vector<FloatBox> EntryBoxes = MergeCoincidentLines(G, Keys[g], Quantum, Members);
        std::vector<LineKey>().swap(Keys[g]);
        if (G.Planar)
            SortPlanarEntries(G, EntryBoxes);
        else
            G.Tree.Build(EntryBoxes);
        if (!G.Planar) UnplanedBoxes[g] = EntryBoxes;
        Entries += G.Entries.size();
    }
    return Entries;
}

void CollectOtherLines(const std::vector<LineGroup>& Groups, const std::vector<uint32_t>& Unplaned,
                       const std::vector<uint32_t>& Members, const ProbeReach& Q, uint32_t Best,
                       std::vector<uint32_t>& Ids) {
    for (const uint32_t g : Unplaned) {
        const LineGroup& Grp = Groups[g];
        const KeyPath Path = PathAcross(Grp, Q);
        Grp.Tree.Query(
            [&](const FloatBox& Box) {
                return (Box.Lo[0] <= Path.Hi[0]) & (Box.Hi[0] >= Path.Lo[0]) & (Box.Lo[1] <= Path.Hi[1]) &
                       (Box.Hi[1] >= Path.Lo[1]);
            },
            [&](uint32_t Entry, const FloatBox& Box) {
                const double BLo[2] = {double(Box.Lo[0]) - Path.Wide[0], double(Box.Lo[1]) - Path.Wide[1]};
                const double BHi[2] = {double(Box.Hi[0]) + Path.Wide[0], double(Box.Hi[1]) + Path.Wide[1]};
                if (LineMeetsBox(Path.Start, Path.Inv, Path.Step, BLo, BHi, 2, Q.W0, Q.W1))
                    TakeMembers(Grp, Entry, Members, Best, Ids);
            });
    }
}

}  // namespace meshbvh
}  // namespace vx
