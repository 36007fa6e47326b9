#pragma once
// Where an imported level gets its start spot and, when the model brings no
// lights, its lights: both found by looking along vertical lines through the
// level for floors (surfaces facing up) with room above them.
#include <cstddef>
#include <optional>
#include <vector>

#include "scene/BoxBVH.h"
#include "tools/import/Convert.h"

namespace vx::import {

// Room above a floor that a spot needs: the ball (20 units) and the eye
// (15 above its centre), with some margin.
constexpr double kHeadroom = 40;

struct Floor {
    double X = 0, Y = 0, Z = 0;
    double Room = 0;        // free height above it (infinity: open to the sky)
    bool Covered = false;   // something lies above it: inside a building
    bool Flat = false;      // sloping less than about 14 degrees
};

// The surfaces of a level, ordered for vertical lines.
class VerticalProbe {
public:
    explicit VerticalProbe(const ConvertedLevel& level);
    // Floors along the vertical line through (x, y) with at least minRoom
    // above them, lowest first.
    std::vector<Floor> FloorsAt(double x, double y, double minRoom) const;

private:
    struct Triangle {
        double Ax, Ay, Az, Bx, By, Bz, Cx, Cy, Cz;
        bool FacesUp;
        bool Flat;
    };
    std::vector<Triangle> triangles_;
    // The triangles' plan boxes (rounded outward to float, Z unused) in the
    // collision index's box tree: a vertical line meets only the triangles
    // whose box holds it, found without filing a big triangle many times.
    BoxBVH tree_;
    // The plan the lines are looked along: a cell_ grid from (x0_, y0_) of
    // columns_ x rows_ cells, past which no line is looked along.
    double x0_ = 0, y0_ = 0, cell_ = 1;
    std::size_t columns_ = 1, rows_ = 1;
};

// Candidate start floors, best first: covered floors before open ones, flat
// before sloping, lower before higher, then nearer the plan's centre. At most `count`
// lines are looked along (a grid over the plan).
std::vector<Floor> StartCandidates(const ConvertedLevel& level, const VerticalProbe& probe,
                                   std::size_t count = 24 * 24);

struct PlacedLight {
    levelgen::Vec3 Position;
    double Intensity = 250, Falloff = 1;
};

// Lights over the floors of the level on a grid (at most maxLights): each
// 2.9 m above its floor or three quarters of the way to the ceiling, reaching
// 1.6 grid steps. Without any floor, one light above the level's middle.
std::vector<PlacedLight> PlaceLights(const ConvertedLevel& level, const VerticalProbe& probe,
                                     std::size_t maxLights = 256);

// Intensity and reach for given light positions (the model's own lights).
std::vector<PlacedLight> LightsAt(const ConvertedLevel& level, const std::vector<levelgen::Vec3>& at);

}  // namespace vx::import
