#include "tools/assetbuild/level.h"

#include <algorithm>
#include <string>
#include <utility>

namespace assets {
namespace {

constexpr double kWall = 16;  // thickness of walls, floor and ceiling slabs

// A doorway in one wall of a room: an opening from the room's floor up to
// Top, between From and To along the wall (X for north and south walls, Y for
// east and west walls).
struct Doorway {
    char Side;  // 'N', 'S', 'E', 'W'
    double From, To, Top;
};

class LevelBuilder {
public:
    Level level;

    void Box(const std::string& name, SolidRole role, double x0, double x1, double y0, double y1,
             double z0, double z1) {
        LevelSolid s;
        s.Role = role;
        s.Shape.Name = name;
        Set(s.Shape, x0, x1, y0, y1, z0, z1);
        level.Solids.push_back(s);
    }

    // riseAxis 0 = X, 1 = Y; riseDir +1 climbs towards the larger coordinate.
    void Ramp(const std::string& name, double x0, double x1, double y0, double y1, double z0,
              double z1, int riseAxis, int riseDir) {
        LevelSolid s;
        s.Role = SolidRole::Furniture;
        s.Shape.Kind = vx::levelgen::SolidKind::Ramp;
        s.Shape.Name = name;
        s.Shape.RiseAxis = riseAxis;
        s.Shape.RiseDir = riseDir;
        Set(s.Shape, x0, x1, y0, y1, z0, z1);
        level.Solids.push_back(s);
    }

    // A room with interior [x0,x1] x [y0,y1], floor top at floor, ceiling
    // underside at ceil. Slabs and the north and south walls reach over the
    // wall thickness so that the corners are closed.
    void Room(const std::string& name, double x0, double x1, double y0, double y1, double floor,
              double ceil, std::vector<Doorway> doors) {
        Box(name + " floor", SolidRole::Floor, x0 - kWall, x1 + kWall, y0 - kWall, y1 + kWall,
            floor - kWall, floor);
        Box(name + " ceiling", SolidRole::Ceiling, x0 - kWall, x1 + kWall, y0 - kWall,
            y1 + kWall, ceil, ceil + kWall);
        std::sort(doors.begin(), doors.end(),
                  [](const Doorway& a, const Doorway& b) { return a.From < b.From; });
        for (char side : {'S', 'N', 'W', 'E'}) {
            const bool alongX = side == 'S' || side == 'N';
            const double from = alongX ? x0 - kWall : y0;
            const double to = alongX ? x1 + kWall : y1;
            double p0 = 0, p1 = 0;  // the wall's extent across its length
            switch (side) {
                case 'S': p0 = y0 - kWall, p1 = y0; break;
                case 'N': p0 = y1, p1 = y1 + kWall; break;
                case 'W': p0 = x0 - kWall, p1 = x0; break;
                default: p0 = x1, p1 = x1 + kWall; break;
            }
            auto piece = [&](const std::string& what, double a, double b, double z0, double z1) {
                if (alongX)
                    Box(name + " " + side + " " + what, SolidRole::Wall, a, b, p0, p1, z0, z1);
                else
                    Box(name + " " + side + " " + what, SolidRole::Wall, p0, p1, a, b, z0, z1);
            };
            double at = from;
            int n = 0;
            for (const Doorway& d : doors) {
                if (d.Side != side) continue;
                piece("wall " + std::to_string(++n), at, d.From, floor, ceil);
                if (d.Top < ceil) piece("lintel", d.From, d.To, d.Top, ceil);
                at = d.To;
            }
            piece(n ? "wall " + std::to_string(++n) : "wall", at, to, floor, ceil);
        }
    }

    // A corridor with interior [x0,x1] x [y0,y1] running along the given axis
    // (0 = X, 1 = Y) between two rooms' outer wall faces; floor slab top at 0.
    void Corridor(const std::string& name, double x0, double x1, double y0, double y1, int axis,
                  double ceil) {
        const double wx = axis == 1 ? kWall : 0;  // slabs reach under the side walls
        const double wy = axis == 0 ? kWall : 0;
        Box(name + " floor", SolidRole::Floor, x0 - wx, x1 + wx, y0 - wy, y1 + wy, -kWall, 0);
        Box(name + " ceiling", SolidRole::Ceiling, x0 - wx, x1 + wx, y0 - wy, y1 + wy, ceil,
            ceil + kWall);
        if (axis == 1) {
            Box(name + " W wall", SolidRole::Wall, x0 - kWall, x0, y0, y1, 0, ceil);
            Box(name + " E wall", SolidRole::Wall, x1, x1 + kWall, y0, y1, 0, ceil);
        } else {
            Box(name + " S wall", SolidRole::Wall, x0, x1, y0 - kWall, y0, 0, ceil);
            Box(name + " N wall", SolidRole::Wall, x0, x1, y1, y1 + kWall, 0, ceil);
        }
    }

    void Light(double x, double y, double z, double intensity, double falloff,
               const std::string& note) {
        level.Lights.push_back({{x, y, z}, intensity, falloff, note});
    }

private:
    static void Set(vx::levelgen::Solid& s, double x0, double x1, double y0, double y1, double z0,
                    double z1) {
        s.Lo[0] = x0, s.Hi[0] = x1;
        s.Lo[1] = y0, s.Hi[1] = y1;
        s.Lo[2] = z0, s.Hi[2] = z1;
    }
};

bool Structural(const LevelSolid& s) { return s.Role != SolidRole::Furniture; }

}  // namespace

std::vector<CutPlanes> ComputeCuts(const std::vector<LevelSolid>& solids, double gridStep) {
    std::vector<CutPlanes> all;
    for (const LevelSolid& s : solids) {
        CutPlanes cuts = vx::levelgen::GridCuts(s.Shape, gridStep);
        for (const LevelSolid& o : solids) {
            if (&o == &s || !vx::levelgen::Touching(s.Shape, o.Shape)) continue;
            if (Structural(s) && !Structural(o)) continue;
            vx::levelgen::AddCutsAt(cuts, s.Shape, o.Shape);
        }
        all.push_back(std::move(cuts));
    }
    return all;
}

Level BuildDefaultLevel() {
    LevelBuilder b;
    const SolidRole F = SolidRole::Furniture;
    const double door = 160;  // top of every doorway and corridor ceiling

    // Room A, the entrance hall, where the body starts (south part, facing
    // north towards the ramp corridor between two pillars).
    b.Room("A", 0, 512, 0, 512, 0, 192, {{'N', 192, 320, door}, {'E', 192, 320, door}});
    b.Box("A pillar west", F, 128, 160, 400, 432, -8, 224);  // sunk in the floor, through the ceiling
    b.Box("A pillar east", F, 352, 384, 400, 432, -8, 224);
    b.Box("A jump box", F, 64, 128, 160, 224, -8, 32);
    b.Box("A crate", F, 400, 480, 400, 480, -8, 48);
    b.Box("A crate on crate", F, 416, 464, 416, 464, 40, 80);
    b.Box("A bench", F, 32, 160, 32, 64, -8, 16);

    // Corridor 1: from A's north doorway up a ramp to room B, 64 higher.
    b.Corridor("Ramp corridor", 192, 320, 528, 752, 1, door);
    b.Ramp("Ramp", 192, 320, 528, 752, 0, 64, 1, +1);

    // Room B, the upper hall: floor at 64, four heavy pillars through the
    // ceiling, a dais with an altar a ball's width from the north wall.
    b.Room("B", 0, 512, 768, 1280, 64, 256, {{'S', 192, 320, door}, {'E', 960, 1088, door}});
    b.Box("B pillar SW", F, 120, 168, 888, 936, 56, 288);
    b.Box("B pillar SE", F, 344, 392, 888, 936, 56, 288);
    b.Box("B pillar NW", F, 120, 168, 1112, 1160, 56, 288);
    b.Box("B pillar NE", F, 344, 392, 1112, 1160, 56, 288);
    // Solids that overlap never share a face plane facing the same way:
    // hidden-triangle removal would drop both faces and leave a hole. The
    // dais is sunk into the floor slab, not through it; the altar stands on
    // the dais, flush with its front.
    b.Box("B dais", F, 160, 352, 1216, 1280, 56, 80);
    b.Box("B altar", F, 224, 288, 1216, 1248, 80, 104);

    // Corridor 2: from B's east doorway down four steps of 16 to room C.
    // Each step is a box from the corridor floor up to its tread, side by
    // side (boxes reaching back under the higher ones would share their back
    // and side faces, which removal drops from both).
    b.Corridor("Stair corridor", 528, 752, 960, 1088, 0, door);
    b.Box("Step 64", F, 528, 584, 960, 1088, 0, 64);
    b.Box("Step 48", F, 584, 640, 960, 1088, 0, 48);
    b.Box("Step 32", F, 640, 696, 960, 1088, 0, 32);
    b.Box("Step 16", F, 696, 752, 960, 1088, 0, 16);

    // Room C, the east court: a platform in the north-east corner with a
    // ramp up to it, a pillar through the ceiling, crates.
    b.Room("C", 768, 1280, 768, 1280, 0, 192, {{'W', 960, 1088, door}, {'S', 960, 1088, door}});
    b.Box("C platform", F, 1088, 1280, 1088, 1280, -8, 48);
    b.Ramp("C ramp", 1136, 1216, 896, 1088, 0, 48, 1, +1);
    b.Box("C pillar", F, 896, 944, 1136, 1184, -8, 224);
    b.Box("C crate", F, 832, 896, 832, 896, -8, 32);
    b.Box("C tall crate", F, 1200, 1248, 800, 848, -8, 40);

    // Corridor 3: from C's south doorway to room D.
    b.Corridor("South corridor", 960, 1088, 528, 752, 1, door);

    // Room D, the pillar hall: four pillars into the ceiling, an obelisk on a
    // plinth in the middle, stacked crates in the south-east corner.
    b.Room("D", 768, 1280, 0, 512, 0, 192, {{'N', 960, 1088, door}, {'W', 192, 320, door}});
    b.Box("D pillar SW", F, 880, 912, 112, 144, -8, 200);
    b.Box("D pillar SE", F, 1136, 1168, 112, 144, -8, 200);
    b.Box("D pillar NW", F, 880, 912, 368, 400, -8, 200);
    b.Box("D pillar NE", F, 1136, 1168, 368, 400, -8, 200);
    b.Box("D plinth", F, 992, 1056, 224, 288, -8, 16);
    b.Box("D obelisk", F, 1008, 1040, 240, 272, 8, 144);
    b.Box("D crate", F, 1168, 1248, 32, 80, -8, 32);
    b.Box("D crate on crate", F, 1184, 1232, 40, 72, 24, 56);

    // Corridor 4: from D's west doorway back to room A.
    b.Corridor("West corridor", 528, 752, 192, 320, 0, door);

    // Lights hang below the ceilings; each lights what faces it.
    const double I = 250, Fo = 1.0;
    b.Light(128, 128, 160, I, Fo, "A south-west");
    b.Light(384, 128, 160, I, Fo, "A south-east");
    b.Light(128, 336, 160, I, Fo, "A north-west");
    b.Light(384, 336, 160, I, Fo, "A north-east");
    b.Light(256, 640, 136, I, Fo, "ramp corridor");
    b.Light(256, 864, 224, I, Fo, "B south");
    b.Light(256, 1184, 224, I, Fo, "B north");
    b.Light(64, 1024, 224, I, Fo, "B west");
    b.Light(448, 1024, 224, I, Fo, "B east");
    b.Light(640, 1024, 136, I, Fo, "stair corridor");
    b.Light(896, 1024, 160, I, Fo, "C west");
    b.Light(1024, 864, 160, I, Fo, "C south");
    b.Light(1184, 1184, 160, I, Fo, "C platform");
    b.Light(1024, 640, 136, I, Fo, "south corridor");
    b.Light(1024, 96, 160, I, Fo, "D south");
    b.Light(1024, 416, 160, I, Fo, "D north");
    b.Light(832, 256, 160, I, Fo, "D west");
    b.Light(1216, 256, 160, I, Fo, "D east");
    b.Light(640, 256, 136, I, Fo, "west corridor");
    return b.level;
}

}  // namespace assets
