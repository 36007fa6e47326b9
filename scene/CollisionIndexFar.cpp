// The far lines of the collision index. The scan's 2-D test accepts a point
// on the infinite line through an edge, so a probe must find every edge line
// that passes near it, however far from its triangle. Lines in an axis plane
// are found through their plane (CollisionIndexPlanes.cpp); the others were
// found by asking every direction's group (CollisionIndexLines.cpp), which
// costs a terrain, a scanned or freely modelled surface one group per edge.
// Here those lines are clipped to a region R around the mesh (where the
// player's probes are: a probe reaches a mesh only when its box meets the
// mesh's), cut into pieces and the pieces' boxes put in a box tree. A probe
// whose reach lies in R looks only at the lines of the pieces its box meets,
// and runs on them the same per-line test as the groups' search; a probe
// that leaves R (rare: long vertical probes, tools) asks the groups.
//
// Thickness. The per-line test accepts a probe point Y whose key (its
// position across the group's direction, E1.Y and E2.Y) lies within the
// entry's key box widened by Wide, which grows with the probe's and the
// mesh's magnitudes. For probes inside R those are bounded, so Wide is too
// (WideBound); the set of such Y is a thin prism around the line through the
// box's centre, held in a cylinder of radius the box's half diagonal plus
// that bound (plus slack for the basis' own rounding). The line is clipped to
// R grown by that radius; each piece's box is the box of its part of the
// cylinder's axis grown by the radius. Anything the per-line test can accept
// for a probe inside R therefore lies in a piece's box that the probe's own
// box meets.
//
// Piece length. A piece's box is long along the line's main axis and as thick
// across as the line climbs over its length in the other two: a line close
// to an axis (a height field's rows and columns, in the turned frame its
// diagonals) makes long thin pieces. Pieces are cut to one thickness Tau for
// the whole mesh, the smallest that keeps their number within a budget of a
// few per line, so a probe meets about the lines passing within Tau of it.
//
// Successive probes. A physics step sends its probes (one per vertex of the
// player's ball) one after another against one mesh, all within the ball's
// box. The first of them gathers, with one walk of the trees, the pieces
// meeting a region around it (Region, below), and the others, and those of
// the next steps while the ball stays there, take theirs from the region's
// cells: the same pieces, without the walk.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "scene/CollisionIndexInternal.h"
#include "scene/Workers.h"

namespace vx {
namespace meshbvh {

namespace {

// A mesh whose far lines have fewer directions (groups) than this asks the
// groups, as before: a few groups cost a probe less than the trees (the box
// architecture of axis-aligned solids, turned or not, has few directions).
constexpr std::size_t kMinGroups = 48;
// R: the mesh's box grown by this (world units; the player's ball is 20
// across and its probes shorter) and by a part of its largest extent.
constexpr double kMargin = 64;
constexpr double kMarginPart = 1.0 / 64;
// Pieces per line, on average, that the thickness is chosen for.
constexpr double kPiecesPerLine = 8;
constexpr double kRoot2 = 0.70710678118654752440;

// A direction or point in frame f: the level's axes (0), or turned 45 degrees
// about Z (1). Turning keeps lengths, to a few roundings.
inline void ToFrame(int f, const double In[3], double Out[3]) {
    if (f == 0) {
        Out[0] = In[0], Out[1] = In[1], Out[2] = In[2];
        return;
    }
    Out[0] = (In[0] + In[1]) * kRoot2;
    Out[1] = (In[1] - In[0]) * kRoot2;
    Out[2] = In[2];
}

// The largest Wide (PathAcross) of group Grp for any probe whose ends and
// reach lie in the box |x_c| <= Reach_c, on a mesh of MaxAbs and Big. Every
// term of Wide grows with Sum, G, QMax and Noise, which are bounded here by
// their largest values for such probes (BoundProbe: G_c <= H_c (1 + W) with
// W <= 5/3), each with a percent to spare.
double WideBound(const LineGroup& Grp, const double Reach[3], const double MaxAbs[3], double Big) {
    ProbeReach F{};
    double QMax = 0;
    for (int c = 0; c < 3; ++c) {
        F.Sum[c] = (2 * Reach[c] + MaxAbs[c]) * 1.01;
        const double H = kSafety * kUnit * F.Sum[c] + kAbs;
        F.G[c] = H * (1 + 5.0 / 3) * 1.01;
        QMax = std::max(QMax, Reach[c] + F.G[c] + kRel * F.Sum[c]);
    }
    F.QMax = QMax * 1.01;
    F.Big = Big;
    F.Noise = (kRel * (F.QMax + Big) + kAbs) * 1.01;
    F.W0 = 0;
    F.W1 = 1;
    const KeyPath P = PathAcross(Grp, F);
    return std::max(P.Wide[0], P.Wide[1]);
}

// One far line as the grid files it: the axis Base + t Dir of its cylinder,
// of radius Radius, over t in [T0, T1] (clipped to R grown by the radius).
struct FarLine {
    double Base[3], Dir[3];
    double Radius, T0, T1;
    bool Inside;  // the cylinder meets R at all
};

FarLine PrepareFarLine(const LineGroup& Grp, const FloatBox& Key, double Wb, const double Lo[3], const double Hi[3],
                       double Slack) {
    FarLine L{};
    const double C1 = 0.5 * (double(Key.Lo[0]) + Key.Hi[0]), C2 = 0.5 * (double(Key.Lo[1]) + Key.Hi[1]);
    const double H1 = 0.5 * (double(Key.Hi[0]) - Key.Lo[0]) + Wb, H2 = 0.5 * (double(Key.Hi[1]) - Key.Lo[1]) + Wb;
    L.Radius = std::sqrt(H1 * H1 + H2 * H2) * (1 + 0x1p-20) + Slack;
    for (int c = 0; c < 3; ++c) {
        L.Base[c] = C1 * Grp.E1[c] + C2 * Grp.E2[c];
        L.Dir[c] = Grp.Dir[c];
    }
    double T0 = -std::numeric_limits<double>::infinity(), T1 = std::numeric_limits<double>::infinity();
    for (int c = 0; c < 3; ++c) {
        const double A = Lo[c] - L.Radius, B = Hi[c] + L.Radius;
        if (std::fabs(L.Dir[c]) < 1e-300) {
            if (L.Base[c] < A || L.Base[c] > B) return L;
            continue;
        }
        double U = (A - L.Base[c]) / L.Dir[c], V = (B - L.Base[c]) / L.Dir[c];
        if (U > V) std::swap(U, V);
        T0 = std::max(T0, U);
        T1 = std::min(T1, V);
    }
    if (!(T0 <= T1) || !std::isfinite(T0) || !std::isfinite(T1)) return L;
    // The parameters' own rounding: a hair more on each side.
    const double Pad = 0x1p-30 * (std::fabs(T0) + std::fabs(T1)) + Slack;
    L.T0 = T0 - Pad;
    L.T1 = T1 + Pad;
    L.Inside = true;
    return L;
}

// The frame in which direction D is nearer an axis, and how much a piece of
// unit length climbs across its main axis there (the second largest of its
// components' sizes).
// Returns the tree for it: 3 frame + main axis.
int BestFrame(const double D[3], double& Climb) {
    int Best = 0;
    Climb = 2;
    for (int f = 0; f < 2; ++f) {
        double T[3];
        ToFrame(f, D, T);
        const double A[3] = {std::fabs(T[0]), std::fabs(T[1]), std::fabs(T[2])};
        const int Main = A[0] >= A[1] && A[0] >= A[2] ? 0 : A[1] >= A[2] ? 1 : 2;
        const double Second = std::max(A[(Main + 1) % 3], A[(Main + 2) % 3]);
        if (Second < Climb) Climb = Second, Best = 3 * f + Main;
    }
    return Best;
}

std::vector<uint32_t>& FarScratch() {
    thread_local std::vector<uint32_t> Records;
    return Records;
}

// The box a probe searches the trees with, in each frame (Used: the frame
// has pieces at all).
struct SearchBox {
    bool Used[2] = {false, false};
    float Lo[2][3], Hi[2][3];
};

// The test the trees' walk makes of a node or a piece: Box meets [Lo, Hi].
inline bool Meets(const FloatBox& Box, const float* Lo, const float* Hi) {
    // Every comparison, then one branch: cheaper than early exits.
    return (Box.Lo[0] <= Hi[0]) & (Box.Hi[0] >= Lo[0]) & (Box.Lo[1] <= Hi[1]) & (Box.Hi[1] >= Lo[1]) &
           (Box.Lo[2] <= Hi[2]) & (Box.Hi[2] >= Lo[2]);
}

// The records of the pieces whose boxes meet the search box, ascending, each
// once: the six trees' walk.
void WalkTrees(const FarLines& Far, const SearchBox& Search, std::vector<uint32_t>& Records) {
    for (int f = 0; f < 2; ++f) {
        if (!Search.Used[f]) continue;
        const float* Lo = Search.Lo[f];
        const float* Hi = Search.Hi[f];
        for (int m = 0; m < 3; ++m)
            Far.Frame[3 * f + m].Query([&](const FloatBox& Box) { return Meets(Box, Lo, Hi); },
                                       [&](uint32_t r, const FloatBox&) { Records.push_back(r); });
    }
    std::sort(Records.begin(), Records.end());
    Records.erase(std::unique(Records.begin(), Records.end()), Records.end());
}

// A region of the far lines near the last probes, kept per thread: the
// probes of one physics step (one per vertex of the player's ball, one after
// another, against one mesh) all lie within the ball's box, so one walk of
// the trees over a box around the first of them gathers every piece the
// others can meet, and each of them then looks only at the pieces filed in
// the few cells of a small grid over the region that its box meets. A probe
// tests a piece's own box against its search box exactly as the walk does,
// so it finds exactly the walk's records: a piece that meets a search box
// inside the region meets the region's box, was gathered, and sits in every
// cell its box meets (the cell of a coordinate grows with it). The region
// belongs to the index whose serial it holds (copies of an index share one
// with its content); it keeps no pointer into it.
// Measured on the shapes of bench/collision.cpp: a margin of 24 or cells of
// 8 or 32 cost the terrain and the town 20-50 % more; 12 makes the ball's
// probes leave their region too often.
constexpr double kRegionMargin = 16;  // world units around the probe (the ball is 20 across, its probes shorter)
constexpr double kRegionAlign = 16;   // region bounds on this grid, so that near steps share one
constexpr int kCells = 16;            // grid cells per axis and frame
constexpr std::size_t kRegionCap = std::size_t(1) << 17;  // more pieces: probes walk the trees
constexpr uint32_t kCellCap = uint32_t(1) << 22;          // more pieces filed in cells: the same

struct Region {
    uint64_t Serial = 0;  // the index's far lines it was gathered from (0: none)
    bool Overflow = false;  // too many pieces: probes inside walk the trees
    SearchBox Box;          // the region, per frame
    double Scale[2][3] = {};
    std::vector<FloatBox> Boxes;     // gathered pieces' boxes, frame 0's first
    std::vector<uint32_t> Local;     // their lines, as positions in Records
    std::vector<uint32_t> Records;   // the gathered lines, ascending
    std::size_t FrameStart[3] = {0, 0, 0};
    std::vector<uint32_t> CellStart[2], Cell[2];  // pieces by cell, per frame
    std::vector<uint64_t> Met;  // per gathered line, whether the probe met it (all clear between probes)

    bool Contains(const SearchBox& S) const {
        for (int f = 0; f < 2; ++f) {
            if (!S.Used[f]) continue;
            for (int c = 0; c < 3; ++c)
                if (!(S.Lo[f][c] >= Box.Lo[f][c] && S.Hi[f][c] <= Box.Hi[f][c])) return false;
        }
        return true;
    }

    int CellOf(int f, int c, float X) const {
        const double D = (double(X) - double(Box.Lo[f][c])) * Scale[f][c];
        if (!(D > 0)) return 0;
        if (D >= kCells - 1) return kCells - 1;
        return int(D);
    }

    // A new region around the search box S, gathered from Far.
    void Gather(const FarLines& Far, const SearchBox& S) {
        Serial = Far.Serial;
        Overflow = false;
        Boxes.clear();
        Local.clear();
        Records.clear();
        // The region in the level's frame: S's box grown by the margin (more
        // for a long probe) and widened to the alignment grid.
        double Lo[3], Hi[3];
        for (int c = 0; c < 3; ++c) {
            const double L = S.Lo[0][c], H = S.Hi[0][c];
            const double Margin = std::max(kRegionMargin, H - L);
            Lo[c] = std::floor((L - Margin) / kRegionAlign) * kRegionAlign;
            Hi[c] = std::ceil((H + Margin) / kRegionAlign) * kRegionAlign;
        }
        // Its box in the turned frame: the turned corners', padded as a
        // probe's box is, and rounded outward.
        double TLo[3] = {Lo[0], Lo[1], Lo[2]}, THi[3] = {Hi[0], Hi[1], Hi[2]};
        for (int k = 0; k < 2; ++k) {
            TLo[k] = std::numeric_limits<double>::infinity();
            THi[k] = -TLo[k];
        }
        for (int k = 0; k < 4; ++k) {
            const double P[3] = {k & 1 ? Hi[0] : Lo[0], k & 2 ? Hi[1] : Lo[1], 0};
            double T[3];
            ToFrame(1, P, T);
            for (int c = 0; c < 2; ++c) {
                const double Pad = kRel * 2 * std::fabs(T[c]) + kAbs;
                TLo[c] = std::min(TLo[c], T[c] - Pad);
                THi[c] = std::max(THi[c], T[c] + Pad);
            }
        }
        for (int c = 0; c < 3; ++c) {
            Box.Lo[0][c] = Down(Lo[c]), Box.Hi[0][c] = Up(Hi[c]);
            Box.Lo[1][c] = Down(TLo[c]), Box.Hi[1][c] = Up(THi[c]);
        }
        for (int f = 0; f < 2; ++f) {
            Box.Used[f] = S.Used[f];
            FrameStart[f] = Boxes.size();
            if (Box.Used[f])
                for (int m = 0; m < 3 && !Overflow; ++m)
                    Far.Frame[3 * f + m].Query(
                        [&](const FloatBox& B) { return !Overflow && Meets(B, Box.Lo[f], Box.Hi[f]); },
                        [&](uint32_t r, const FloatBox& B) {
                            Boxes.push_back(B);
                            Local.push_back(r);
                            if (Boxes.size() > kRegionCap) Overflow = true;
                        });
        }
        FrameStart[2] = Boxes.size();
        if (Overflow) {
            Boxes.clear();
            Local.clear();
            return;
        }
        Records = Local;
        std::sort(Records.begin(), Records.end());
        Records.erase(std::unique(Records.begin(), Records.end()), Records.end());
        for (uint32_t& r : Local) r = uint32_t(std::lower_bound(Records.begin(), Records.end(), r) - Records.begin());
        Met.assign((Records.size() + 63) / 64, 0);
        // The pieces by cell: each in every cell its box meets.
        for (int f = 0; f < 2; ++f) {
            for (int c = 0; c < 3; ++c) {
                const double Size = double(Box.Hi[f][c]) - double(Box.Lo[f][c]);
                Scale[f][c] = Size > 0 ? kCells / Size : 0;
            }
            std::vector<uint32_t>& Start = CellStart[f];
            Start.assign(kCells * kCells * kCells + 1, 0);
            for (int Pass = 0; Pass < 2; ++Pass) {
                for (std::size_t p = FrameStart[f]; p < FrameStart[f + 1]; ++p) {
                    int First[3], Last[3];
                    for (int c = 0; c < 3; ++c) {
                        First[c] = CellOf(f, c, Boxes[p].Lo[c]);
                        Last[c] = CellOf(f, c, Boxes[p].Hi[c]);
                    }
                    for (int i = First[0]; i <= Last[0]; ++i)
                        for (int j = First[1]; j <= Last[1]; ++j)
                            for (int k = First[2]; k <= Last[2]; ++k) {
                                const int n = (i * kCells + j) * kCells + k;
                                if (Pass == 0)
                                    ++Start[n + 1];
                                else
                                    Cell[f][Start[n]++] = uint32_t(p);
                            }
                }
                if (Pass == 0) {
                    for (int n = 0; n < kCells * kCells * kCells; ++n) Start[n + 1] += Start[n];
                    if (Start.back() > kCellCap) {
                        // Pieces as wide as the region (a soup's slivers):
                        // the cells would not narrow them down.
                        Overflow = true;
                        Boxes.clear();
                        Local.clear();
                        Records.clear();
                        return;
                    }
                    Cell[f].resize(Start.back());
                } else {
                    // Filling moved each start to the next cell's: back by one cell.
                    for (int n = kCells * kCells * kCells; n > 0; --n) Start[n] = Start[n - 1];
                    Start[0] = 0;
                }
            }
        }
    }

    // The records of the gathered pieces whose boxes meet S (inside the
    // region), ascending, each once: a bit per gathered line marks those
    // met, and reading the bits in order lists them without a sort.
    void Collect(const SearchBox& S, std::vector<uint32_t>& Out) {
        for (int f = 0; f < 2; ++f) {
            if (!S.Used[f]) continue;
            const float* Lo = S.Lo[f];
            const float* Hi = S.Hi[f];
            int First[3], Last[3];
            for (int c = 0; c < 3; ++c) {
                First[c] = CellOf(f, c, Lo[c]);
                Last[c] = CellOf(f, c, Hi[c]);
            }
            for (int i = First[0]; i <= Last[0]; ++i)
                for (int j = First[1]; j <= Last[1]; ++j)
                    for (int k = First[2]; k <= Last[2]; ++k) {
                        const int n = (i * kCells + j) * kCells + k;
                        for (uint32_t e = CellStart[f][n]; e < CellStart[f][n + 1]; ++e) {
                            const uint32_t p = Cell[f][e];
                            const uint32_t l = Local[p];
                            uint64_t& Word = Met[l >> 6];
                            const uint64_t Bit = uint64_t(1) << (l & 63);
                            if (!(Word & Bit) && Meets(Boxes[p], Lo, Hi)) Word |= Bit;
                        }
                    }
        }
        for (std::size_t w = 0; w < Met.size(); ++w) {
            for (uint64_t Word = Met[w]; Word != 0; Word &= Word - 1)
                Out.push_back(Records[w * 64 + uint32_t(__builtin_ctzll(Word))]);
            Met[w] = 0;
        }
    }
};

Region& ThreadRegion() {
    thread_local Region Near;
    return Near;
}

}  // namespace

void BuildFarLines(FarLines& Far, const std::vector<LineGroup>& Groups, const std::vector<uint32_t>& Unplaned,
                   const std::vector<std::vector<FloatBox>>& EntryBoxes, const double MeshLo[3],
                   const double MeshHi[3], const double MaxAbs[3]) {
    Far = FarLines();
    std::size_t Count = 0;
    for (const uint32_t g : Unplaned) Count += Groups[g].Entries.size();
    if (Unplaned.size() < kMinGroups || Count >= 0x7fffffffu) return;
    double Extent = 0;
    for (int c = 0; c < 3; ++c) {
        if (!(MeshLo[c] <= MeshHi[c]) || !std::isfinite(MeshLo[c]) || !std::isfinite(MeshHi[c])) return;
        Extent = std::max(Extent, MeshHi[c] - MeshLo[c]);
    }
    const double Margin = kMargin + kMarginPart * Extent;
    double Reach[3], Big = 0;
    for (int c = 0; c < 3; ++c) {
        Far.Lo[c] = MeshLo[c] - Margin;
        Far.Hi[c] = MeshHi[c] + Margin;
        Reach[c] = std::max(std::fabs(Far.Lo[c]), std::fabs(Far.Hi[c]));
        Big = std::max(Big, MaxAbs[c]);
        if (!(Reach[c] <= kHuge)) return;
    }
    // Rounding of the basis, of the cylinder's axis and of the turn: far
    // below a piece's size.
    const double Slack = 0x1p-36 * (Reach[0] + Reach[1] + Reach[2] + Big) + kAbs;

    // The lines, clipped to R, with their frame and climb.
    std::vector<FarLine> Lines;
    std::vector<double> Climb;
    std::vector<int> FrameOf;
    Lines.reserve(Count);
    Climb.reserve(Count);
    FrameOf.reserve(Count);
    for (const uint32_t g : Unplaned) {
        const LineGroup& Grp = Groups[g];
        const double Wb = WideBound(Grp, Reach, MaxAbs, Big);
        double C = 0;
        const int f = BestFrame(Grp.Dir, C);
        for (std::size_t e = 0; e < Grp.Entries.size(); ++e) {
            const FloatBox& Key = EntryBoxes[g][e];
            Lines.push_back(PrepareFarLine(Grp, Key, Wb, Far.Lo, Far.Hi, Slack));
            Climb.push_back(C);
            FrameOf.push_back(f);
            Far.RecordGroup.push_back(g);
            Far.RecordEntry.push_back(uint32_t(e));
            Far.RecordBox.insert(Far.RecordBox.end(), {Key.Lo[0], Key.Lo[1], Key.Hi[0], Key.Hi[1]});
        }
    }

    // The thickness: the smallest (in steps of a quarter) whose pieces stay
    // within the budget; a piece is never shorter than Tau.
    const double Budget = kPiecesPerLine * double(Count);
    auto PiecesOf = [&](std::size_t r, double Tau) {
        const double Length = Lines[r].T1 - Lines[r].T0;
        return std::min(std::max(1.0, std::ceil(Length * std::max(Climb[r], 0.05) / Tau)), 4096.0);
    };
    double Tau = 1e-4 * Extent + Slack;
    for (int Step = 0; Step < 200; ++Step, Tau *= 1.25) {
        double Total = 0;
        for (std::size_t r = 0; r < Lines.size(); ++r)
            if (Lines[r].Inside) Total += PiecesOf(r, Tau);
        if (Total <= Budget) break;
    }

    std::vector<FloatBox> Boxes[6];
    std::vector<uint32_t> Ids[6];
    for (std::size_t r = 0; r < Lines.size(); ++r) {
        const FarLine& L = Lines[r];
        if (!L.Inside) continue;
        const int Tree = FrameOf[r], f = Tree / 3;
        const int N = int(PiecesOf(r, Tau));
        const double Length = L.T1 - L.T0;
        for (int k = 0; k < N; ++k) {
            const double Ta = L.T0 + Length * (double(k) / N), Tb = k + 1 == N ? L.T1 : L.T0 + Length * (double(k + 1) / N);
            double A[3], B[3], FA[3], FB[3];
            for (int c = 0; c < 3; ++c) {
                A[c] = L.Base[c] + Ta * L.Dir[c];
                B[c] = L.Base[c] + Tb * L.Dir[c];
            }
            ToFrame(f, A, FA);
            ToFrame(f, B, FB);
            FloatBox Box;
            for (int c = 0; c < 3; ++c) {
                const double Pad = L.Radius + Slack + 0x1p-40 * (std::fabs(FA[c]) + std::fabs(FB[c]));
                Box.Lo[c] = Down(std::min(FA[c], FB[c]) - Pad);
                Box.Hi[c] = Up(std::max(FA[c], FB[c]) + Pad);
            }
            Boxes[Tree].push_back(Box);
            Ids[Tree].push_back(uint32_t(r));
        }
    }
    // The six trees on every core, the biggest first; each is built by one
    // thread, so the trees do not depend on how many there are.
    int Order[6] = {0, 1, 2, 3, 4, 5};
    std::sort(Order, Order + 6, [&](int a, int b) { return Boxes[a].size() > Boxes[b].size(); });
    std::atomic<int> Next{0};
    RunOnAllCores([&](unsigned, unsigned) {
        for (int k; (k = Next.fetch_add(1)) < 6;) {
            const int t = Order[k];
            Far.Frame[t].Build(Boxes[t], Ids[t]);
            std::vector<FloatBox>().swap(Boxes[t]);
            std::vector<uint32_t>().swap(Ids[t]);
        }
    });
    for (int t = 0; t < 6; ++t) Far.Pieces += Far.Frame[t].ItemCount();
    static std::atomic<uint64_t> NextSerial{1};
    Far.Serial = NextSerial.fetch_add(1);
    Far.Active = true;
}

bool CollectFarLines(const FarLines& Far, const std::vector<LineGroup>& Groups,
                     const std::vector<uint32_t>& Members, const ProbeReach& Q, uint32_t Best,
                     std::vector<uint32_t>& Ids, MeshBVH::QueryStats& Counters) {
    if (!Far.Active) return false;
    // The probe's line over [W0, W1]: every point the per-line test can
    // accept (WideBound holds for it only inside R).
    double A[3], B[3];
    for (int c = 0; c < 3; ++c) {
        A[c] = Q.SV[c] + Q.W0 * Q.Delta[c];
        B[c] = Q.SV[c] + Q.W1 * Q.Delta[c];
        const double Pad = kRel * (std::fabs(A[c]) + std::fabs(B[c])) + kAbs;
        if (!(std::min(A[c], B[c]) - Pad >= Far.Lo[c] && std::max(A[c], B[c]) + Pad <= Far.Hi[c])) return false;
    }
    // The box the trees are searched with, per frame.
    SearchBox Search;
    for (int f = 0; f < 2; ++f) {
        Search.Used[f] = !(Far.Frame[3 * f].Empty() && Far.Frame[3 * f + 1].Empty() && Far.Frame[3 * f + 2].Empty());
        double FA[3], FB[3];
        ToFrame(f, A, FA);
        ToFrame(f, B, FB);
        for (int c = 0; c < 3; ++c) {
            const double Pad = kRel * (std::fabs(FA[c]) + std::fabs(FB[c])) + kAbs;
            Search.Lo[f][c] = Down(std::min(FA[c], FB[c]) - Pad);
            Search.Hi[f][c] = Up(std::max(FA[c], FB[c]) + Pad);
        }
    }
    std::vector<uint32_t>& Records = FarScratch();
    Records.clear();
    Region& Near = ThreadRegion();
    if (Near.Serial != Far.Serial || !Near.Contains(Search)) {
        Near.Gather(Far, Search);
        ++Counters.FarRegions;
    }
    if (Near.Serial == Far.Serial && !Near.Overflow && Near.Contains(Search)) {
        Near.Collect(Search, Records);
        ++Counters.FarFromRegion;
    } else {
        WalkTrees(Far, Search, Records);
    }
    Counters.FarChecked += Records.size();
    // Records are numbered group by group: one path per group met.
    uint32_t Current = std::numeric_limits<uint32_t>::max();
    KeyPath Path{};
    for (const uint32_t r : Records) {
        const uint32_t g = Far.RecordGroup[r];
        const LineGroup& Grp = Groups[g];
        if (g != Current) {
            Path = PathAcross(Grp, Q);
            Current = g;
        }
        const float* Box = &Far.RecordBox[std::size_t(r) * 4];
        const double BLo[2] = {double(Box[0]) - Path.Wide[0], double(Box[1]) - Path.Wide[1]};
        const double BHi[2] = {double(Box[2]) + Path.Wide[0], double(Box[3]) + Path.Wide[1]};
        if (LineMeetsBox(Path.Start, Path.Inv, Path.Step, BLo, BHi, 2, Q.W0, Q.W1))
            TakeMembers(Grp, Far.RecordEntry[r], Members, Best, Ids);
    }
    return true;
}

}  // namespace meshbvh
}  // namespace vx
