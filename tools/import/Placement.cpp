/*
 * Finds spots to stand and spots for lights by following vertical lines through a level's
 * triangles. The probe lists the triangles that are not edge-on from above and indexes their plan
 * boxes in a tree. Each line then gathers its crossings, sorts them by height and reports the
 * upward ones with the gap to the next surface. Start candidates rank those floors, and the light
 * grid hangs lights over them. The probe must be built from the same level that is passed beside
 * it.
 */
#include "tools/import/Placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vx::import {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kLightHeight = 45;  // above the floor: 2.9 m
constexpr double kIntensity = 250;   // the bundled level's

// The float at or just below (above) v, for boxes that must hold v.
float Below(double v) {
    float f = float(v);
    if (double(f) > v) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}
float Above(double v) {
    float f = float(v);
    if (double(f) < v) f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

// Side of a square cell when the plan is split into about this many, but at least ten metres: 4000
// by 4000 units in 64 cells gives sqrt(16000000 / 64) = 500. cells must not be 0.
double Spacing(const ConvertedLevel& level, std::size_t cells) {
    const double w = level.Max.X - level.Min.X, d = level.Max.Y - level.Min.Y;
    return std::max({std::sqrt(std::max(w * d, 1.0) / double(cells)), 10 * kWorldUnitsPerMetre, 1.0});
}

}  // namespace

VerticalProbe::VerticalProbe(const ConvertedLevel& level) {
    for (const levelgen::Mesh& m : level.Meshes)
        for (const levelgen::Corners& f : m.Faces) {
            const levelgen::Vec3& a = m.Vertices[std::size_t(f[0])];
            const levelgen::Vec3& b = m.Vertices[std::size_t(f[1])];
            const levelgen::Vec3& c = m.Vertices[std::size_t(f[2])];
            const levelgen::Vec3 n = levelgen::Cross(levelgen::Sub(b, a), levelgen::Sub(c, a));
            // n.Z is twice the triangle's signed area in plan, the value FloorsAt divides by, so a
            // zero must not get into the list.
            if (n.Z == 0) continue;  // on edge seen from above
            const bool flat = n.Z * n.Z >= 0.94 * levelgen::Dot(n, n);  // cos >= 0.97
            triangles_.push_back({a.X, a.Y, a.Z, b.X, b.Y, b.Z, c.X, c.Y, c.Z, n.Z > 0, flat});
        }
    x0_ = level.Min.X;
    y0_ = level.Min.Y;
    const double w = std::max(level.Max.X - level.Min.X, 1e-9), d = std::max(level.Max.Y - level.Min.Y, 1e-9);
    // Aims at four triangles a cell: 1600 of them give 20 cells along the longer side. The extra
    // column and row below keep a point exactly on Max inside the grid.
    const double side = std::clamp(std::sqrt(double(triangles_.size()) / 4), 1.0, 256.0);
    cell_ = std::max(w, d) / side;
    columns_ = std::size_t(w / cell_) + 1;
    rows_ = std::size_t(d / cell_) + 1;
    std::vector<FloatBox> boxes(triangles_.size());
    for (std::size_t i = 0; i < triangles_.size(); ++i) {
        const Triangle& t = triangles_[i];
        FloatBox& b = boxes[i];
        b.Lo[0] = Below(std::min({t.Ax, t.Bx, t.Cx}));
        b.Hi[0] = Above(std::max({t.Ax, t.Bx, t.Cx}));
        b.Lo[1] = Below(std::min({t.Ay, t.By, t.Cy}));
        b.Hi[1] = Above(std::max({t.Ay, t.By, t.Cy}));
    }
    tree_.Build(boxes);
}

std::vector<Floor> VerticalProbe::FloorsAt(double x, double y, double minRoom) const {
    // Turning a negative double into an unsigned index is undefined, so points before the plan's
    // low edges leave here first.
    if (triangles_.empty() || x < x0_ || y < y0_) return {};
    const std::size_t c = std::size_t((x - x0_) / cell_), r = std::size_t((y - y0_) / cell_);
    if (c >= columns_ || r >= rows_) return {};
    struct Crossing {
        double Z;
        bool Up, Flat;
    };
    std::vector<Crossing> crossings;
    // Every triangle whose plan box holds (x, y), in ascending order (a
    // triangle whose box does not hold it has a negative weight there).
    std::vector<uint32_t> near;
    // x and y may fall between two floats; widening them outward, as the boxes were, keeps
    // rounding from losing a triangle.
    const float lx = Below(x), hx = Above(x), ly = Below(y), hy = Above(y);
    tree_.Query([&](const FloatBox& b) { return b.Lo[0] <= hx && b.Hi[0] >= lx && b.Lo[1] <= hy && b.Hi[1] >= ly; },
                [&](uint32_t i, const FloatBox&) { near.push_back(i); });
    std::sort(near.begin(), near.end());
    for (uint32_t i : near) {
        const Triangle& t = triangles_[i];
        // Barycentric weights in plan; the line crosses when all lie in [0, 1].
        const double d = (t.By - t.Cy) * (t.Ax - t.Cx) + (t.Cx - t.Bx) * (t.Ay - t.Cy);
        // For A (0, 0), B (10, 0), C (0, 10) and the point (2, 3), d is 100 and the weights are
        // 0.5, 0.2 and 0.3.
        const double wa = ((t.By - t.Cy) * (x - t.Cx) + (t.Cx - t.Bx) * (y - t.Cy)) / d;
        const double wb = ((t.Cy - t.Ay) * (x - t.Cx) + (t.Ax - t.Cx) * (y - t.Cy)) / d;
        const double wc = 1 - wa - wb;
        if (wa < 0 || wb < 0 || wc < 0) continue;
        crossings.push_back({wa * t.Az + wb * t.Bz + wc * t.Cz, t.FacesUp, t.Flat});
    }
    std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.Z < b.Z; });
    // A line through an edge or corner crosses each triangle there: one
    // surface, counted once (facing up if any copy does).
    std::size_t kept = 0;
    for (std::size_t i = 0; i < crossings.size(); ++i) {
        // Measured from the last kept crossing, the lowest of its group. One sloping copy is
        // enough to make the merged surface not flat.
        if (kept > 0 && crossings[i].Z - crossings[kept - 1].Z < 1e-6) {
            crossings[kept - 1].Up = crossings[kept - 1].Up || crossings[i].Up;
            crossings[kept - 1].Flat = crossings[kept - 1].Flat && crossings[i].Flat;
        } else {
            crossings[kept++] = crossings[i];
        }
    }
    crossings.resize(kept);
    std::vector<Floor> floors;
    for (std::size_t i = 0; i < crossings.size(); ++i) {
        // A surface facing down is no floor but still ends the room of the one below: up at 0,
        // down at 50 and up at 55 with minRoom 40 give a covered floor with room 50 and an open
        // one at 55.
        if (!crossings[i].Up) continue;
        const std::size_t j = i + 1;
        const double room = j < crossings.size() ? crossings[j].Z - crossings[i].Z : kInfinity;
        if (room >= minRoom) floors.push_back({x, y, crossings[i].Z, room, j < crossings.size(), crossings[i].Flat});
    }
    return floors;
}

std::vector<Floor> StartCandidates(const ConvertedLevel& level, const VerticalProbe& probe, std::size_t count) {
    // Rounding the root down keeps n * n within count: 10 gives 3 by 3 lines, and 0 still gives
    // one.
    const std::size_t n = std::max<std::size_t>(1, std::size_t(std::sqrt(double(count))));
    const double cx = (level.Min.X + level.Max.X) / 2, cy = (level.Min.Y + level.Max.Y) / 2;
    std::vector<Floor> floors;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            // Cell centres, and the plan's centre itself first.
            const double x = i + j == 0 ? cx : level.Min.X + (level.Max.X - level.Min.X) * (double(i) + 0.5) / double(n);
            const double y = i + j == 0 ? cy : level.Min.Y + (level.Max.Y - level.Min.Y) * (double(j) + 0.5) / double(n);
            for (const Floor& f : probe.FloorsAt(x, y, kHeadroom)) floors.push_back(f);
        }
    const double step = std::max(level.Max.Z - level.Min.Z, 1.0) / 64;  // floors this close count as one level
    std::stable_sort(floors.begin(), floors.end(), [&](const Floor& a, const Floor& b) {
        if (a.Covered != b.Covered) return a.Covered;
        if (a.Flat != b.Flat) return a.Flat;
        // Whole bands, unlike a tolerance, keep the order transitive, as the sort requires. In a
        // level from 0 to 640 a band is 10 high: floors at 12 and 18 tie here, while 21 comes
        // after both.
        const double la = std::floor((a.Z - level.Min.Z) / step), lb = std::floor((b.Z - level.Min.Z) / step);
        if (la != lb) return la < lb;
        return std::hypot(a.X - cx, a.Y - cy) < std::hypot(b.X - cx, b.Y - cy);
    });
    return floors;
}

std::vector<PlacedLight> LightsAt(const ConvertedLevel& level, const std::vector<levelgen::Vec3>& at) {
    const double spacing = Spacing(level, std::max<std::size_t>(at.size(), 1));
    std::vector<PlacedLight> lights;
    for (const levelgen::Vec3& p : at) lights.push_back({p, kIntensity, kIntensity / (1.6 * spacing)});
    return lights;
}

std::vector<PlacedLight> PlaceLights(const ConvertedLevel& level, const VerticalProbe& probe, std::size_t maxLights) {
    // Halves the cell count until the lights fit, since stacked storeys give several lights a
    // line. Even at 1 a long, narrow plan has several cells, so the list may still be cut to
    // maxLights.
    for (std::size_t cells = 64;; cells /= 2) {
        const double spacing = Spacing(level, cells);
        const std::size_t nx = std::size_t(std::ceil((level.Max.X - level.Min.X) / spacing)) + 0;
        const std::size_t ny = std::size_t(std::ceil((level.Max.Y - level.Min.Y) / spacing)) + 0;
        std::vector<levelgen::Vec3> at;
        for (std::size_t i = 0; i < std::max<std::size_t>(nx, 1); ++i)
            for (std::size_t j = 0; j < std::max<std::size_t>(ny, 1); ++j) {
                const double x = level.Min.X + (level.Max.X - level.Min.X) * (double(i) + 0.5) / double(std::max<std::size_t>(nx, 1));
                const double y = level.Min.Y + (level.Max.Y - level.Min.Y) * (double(j) + 0.5) / double(std::max<std::size_t>(ny, 1));
                // Room 50 puts the light 37.5 up, below the ceiling; from room 60 on it hangs at
                // the full 45.
                for (const Floor& f : probe.FloorsAt(x, y, kHeadroom))
                    at.push_back({x, y, f.Z + std::min(kLightHeight, std::isinf(f.Room) ? kLightHeight : 0.75 * f.Room)});
            }
        if (at.size() <= maxLights || cells <= 1) {
            if (at.size() > maxLights) at.resize(maxLights);
            if (at.empty()) {
                // A cube of side 100 gets its light 50 above the top with a reach of 200, while
                // its farthest corner is about 166 away.
                const double size = std::max({level.Max.X - level.Min.X, level.Max.Y - level.Min.Y, level.Max.Z - level.Min.Z});
                at.push_back({(level.Min.X + level.Max.X) / 2, (level.Min.Y + level.Max.Y) / 2, level.Max.Z + size / 2});
                return {{at[0], kIntensity, kIntensity / (2 * size)}};
            }
            std::vector<PlacedLight> lights;
            for (const levelgen::Vec3& p : at) lights.push_back({p, kIntensity, kIntensity / (1.6 * spacing)});
            return lights;
        }
    }
}

}  // namespace vx::import
