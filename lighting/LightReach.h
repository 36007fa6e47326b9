#pragma once
// Which lights can reach a place: a grid over the light list, so that a bake
// tests the few lights around a triangle instead of all of them. A level of
// ten million triangles and a thousand lights otherwise spends most of its
// bake deciding, light by light, that a light is too far away.
//
// The grid only narrows the search: Candidates returns every light that the
// bakers' own test (lightmap::OutOfReach) could keep, and maybe a few more,
// in list order. Callers still apply that test (and the side test) to each,
// so a bake with the grid is the same, bit for bit, as one over every light.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx {

class LightList;

namespace lightmap {

struct PointBounds;

class LightReach {
public:
    // Indexes the usable lights of the list (UsableLights). The index keeps
    // light numbers only: it does not refer to the list afterwards.
    explicit LightReach(const LightList& lights);

    // Replaces out with the indices, ascending, of the usable lights that may
    // add to a point within bounds. Invalid bounds (a NaN): every usable light.
    void Candidates(const PointBounds& bounds, std::vector<uint32_t>& out) const;

    // How many lights Candidates would return, found without listing them.
    std::size_t CandidateCount(const PointBounds& bounds) const;

    std::size_t LightCount() const { return usable_; }

private:
    // The cells holding the gridded lights that may reach bounds; false when
    // none can.
    bool CellRange(const PointBounds& bounds, long first[3], long last[3]) const;

    std::size_t usable_ = 0;
    // Lights whose reach the grid cannot bound (no fall-off, NaN or infinite
    // values, a reach far beyond the others'): always candidates.
    std::vector<uint32_t> always_;
    // The others, by the cell of their position: cellStart_[c] .. [c + 1]
    // in ids_, ascending within a cell.
    double origin_[3] = {0, 0, 0};
    double cellSize_ = 1;
    double reach_ = 0;  // no gridded light reaches farther, along any axis
    long cells_[3] = {0, 0, 0};
    std::vector<uint32_t> cellStart_;
    std::vector<uint32_t> ids_;
};

}  // namespace lightmap

}  // namespace vx
