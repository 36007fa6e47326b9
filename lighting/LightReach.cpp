#include "lighting/LightReach.h"

#include <algorithm>
#include <cmath>

#include "lighting/LightmapFast.h"
#include "lighting/LightmapLayout.h"
#include "lighting/Lights.h"

namespace vx {

namespace lightmap {

namespace {

// At most this many cells: the grid's memory stays small whatever the lights.
constexpr double kMaxCells = double(1 << 21);

// How far a light can reach along any axis, or a negative value when that
// is not bounded. OutOfReach drops a light whose contribution,
// Intensity - distance * Falloff with the distance rounded to float, is not
// above 0. A point farther than Intensity / Falloff along one axis is
// farther than that in all, and the float roundings of the differences and
// the root lose far less than the margin added here, so such a point gets
// nothing from the light.
double ReachOf(const Vec3f& p, const LightParams& lp) {
    const double i = lp.Intensity, f = lp.Falloff;
    if (!(f > 0) || !std::isfinite(f) || !std::isfinite(i)) return -1;
    if (!std::isfinite(p.X) || !std::isfinite(p.Y) || !std::isfinite(p.Z)) return -1;
    const double r = std::max(0.0, i / f) * (1 + 1e-4);
    return std::isfinite(r) ? r : -1;
}

long CellIndex(double v, double origin, double size, long cells) {
    const double c = std::floor((v - origin) / size);
    if (!(c >= 0)) return 0;
    if (c >= double(cells - 1)) return cells - 1;
    return long(c);
}

}  // namespace

LightReach::LightReach(const LightList& lights) : usable_(UsableLights(lights)) {
    std::vector<double> reach(usable_);
    std::vector<double> bounded;
    for (std::size_t j = 0; j < usable_; ++j) {
        reach[j] = ReachOf(lights.Positions[j], lights.Params[j]);
        if (reach[j] >= 0) bounded.push_back(reach[j]);
    }
    if (bounded.empty()) {
        for (std::size_t j = 0; j < usable_; ++j) always_.push_back(uint32_t(j));
        return;
    }
    // Lights reaching up to twice the median are gridded, in cells a quarter
    // of the median: a query takes the cells within the farthest reach of a
    // gridded light around its box.
    std::nth_element(bounded.begin(), bounded.begin() + bounded.size() / 2, bounded.end());
    const double median = bounded[bounded.size() / 2];
    for (const double r : bounded)
        if (r <= 2 * median) reach_ = std::max(reach_, r);
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (std::size_t j = 0; j < usable_; ++j) {
        if (reach[j] < 0 || reach[j] > 2 * median) continue;
        const Vec3f& p = lights.Positions[j];
        const double c[3] = {p.X, p.Y, p.Z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
        }
    }
    double extent = 0;
    for (int k = 0; k < 3; ++k) extent = std::max(extent, hi[k] - lo[k]);
    if (!std::isfinite(extent)) {  // lights near both ends of the float range
        for (std::size_t j = 0; j < usable_; ++j) always_.push_back(uint32_t(j));
        reach_ = 0;
        return;
    }
    cellSize_ = std::max({median / 4, extent / 1024, 1e-30});
    for (;;) {
        double total = 1;
        for (int k = 0; k < 3; ++k) total *= std::floor((hi[k] - lo[k]) / cellSize_) + 1;
        if (total <= kMaxCells) break;
        cellSize_ *= 2;
    }
    for (int k = 0; k < 3; ++k) {
        origin_[k] = lo[k];
        cells_[k] = long(std::floor((hi[k] - lo[k]) / cellSize_)) + 1;
    }
    const std::size_t cellCount = std::size_t(cells_[0]) * std::size_t(cells_[1]) * std::size_t(cells_[2]);
    std::vector<uint32_t> cellOf(usable_, 0);
    cellStart_.assign(cellCount + 1, 0);
    for (std::size_t j = 0; j < usable_; ++j) {
        if (reach[j] < 0 || reach[j] > reach_) {
            always_.push_back(uint32_t(j));
            continue;
        }
        const Vec3f& p = lights.Positions[j];
        const double c[3] = {p.X, p.Y, p.Z};
        long i[3];
        for (int k = 0; k < 3; ++k) i[k] = CellIndex(c[k], origin_[k], cellSize_, cells_[k]);
        cellOf[j] = uint32_t((i[2] * cells_[1] + i[1]) * cells_[0] + i[0]);
        ++cellStart_[cellOf[j] + 1];
    }
    for (std::size_t c = 0; c < cellCount; ++c) cellStart_[c + 1] += cellStart_[c];
    ids_.resize(cellStart_[cellCount]);
    std::vector<uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    for (std::size_t j = 0; j < usable_; ++j)  // ascending within each cell
        if (reach[j] >= 0 && reach[j] <= reach_) ids_[fill[cellOf[j]]++] = uint32_t(j);
}

bool LightReach::CellRange(const PointBounds& b, long first[3], long last[3]) const {
    // The cells a light within reach can lie in, one more on each side for
    // the rounding of a light's own cell, and a little more reach for the
    // rounding of these sums.
    if (ids_.empty()) return false;
    for (int k = 0; k < 3; ++k) {
        const double lo = b.Lo[k], hi = b.Hi[k];
        const double slack = 1e-9 * (std::fabs(lo) + std::fabs(hi) + std::fabs(origin_[k]) + reach_);
        const double a = std::floor((lo - reach_ - slack - origin_[k]) / cellSize_) - 1;
        const double z = std::floor((hi + reach_ + slack - origin_[k]) / cellSize_) + 1;
        if (!(z >= 0) || !(a <= double(cells_[k] - 1))) return false;  // every light is too far
        first[k] = a > 0 ? long(a) : 0;
        last[k] = z < double(cells_[k] - 1) ? long(z) : cells_[k] - 1;
    }
    return true;
}

void LightReach::Candidates(const PointBounds& b, std::vector<uint32_t>& out) const {
    out.clear();
    if (!b.Valid) {
        for (std::size_t j = 0; j < usable_; ++j) out.push_back(uint32_t(j));
        return;
    }
    out.assign(always_.begin(), always_.end());
    long first[3], last[3];
    if (CellRange(b, first, last)) {
        for (long z = first[2]; z <= last[2]; ++z)
            for (long y = first[1]; y <= last[1]; ++y) {
                const std::size_t row = std::size_t((z * cells_[1] + y) * cells_[0]);
                out.insert(out.end(), ids_.begin() + cellStart_[row + std::size_t(first[0])],
                           ids_.begin() + cellStart_[row + std::size_t(last[0]) + 1]);
            }
    }
    // Ascending: a sort, or where the lights are few enough, a pass over a
    // bit per light (each light sits in one cell, so nothing comes twice).
    const std::size_t words = (usable_ + 63) / 64;
    if (words > 4 * out.size()) {
        std::sort(out.begin(), out.end());
        return;
    }
    thread_local std::vector<uint64_t> listed;
    listed.assign(words, 0);
    for (uint32_t id : out) listed[id >> 6] |= uint64_t(1) << (id & 63);
    out.clear();
    for (std::size_t w = 0; w < words; ++w)
        for (uint64_t bits = listed[w]; bits != 0; bits &= bits - 1)
            out.push_back(uint32_t(w * 64 + std::size_t(__builtin_ctzll(bits))));
}

std::size_t LightReach::CandidateCount(const PointBounds& b) const {
    if (!b.Valid) return usable_;
    std::size_t n = always_.size();
    long first[3], last[3];
    if (CellRange(b, first, last)) {
        for (long z = first[2]; z <= last[2]; ++z)
            for (long y = first[1]; y <= last[1]; ++y) {
                const std::size_t row = std::size_t((z * cells_[1] + y) * cells_[0]);
                n += cellStart_[row + std::size_t(last[0]) + 1] - cellStart_[row + std::size_t(first[0])];
            }
    }
    return n;
}

}  // namespace lightmap

}  // namespace vx
