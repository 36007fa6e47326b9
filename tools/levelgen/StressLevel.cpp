#include "tools/levelgen/StressLevel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vx::levelgen::stress {
namespace {

constexpr int kRoom = 128;    // room size, wall to wall
constexpr int kHeight = 64;   // floor to ceiling
constexpr int kWall = 8;      // wall thickness
constexpr int kSlab = 16;     // ground slab depth
constexpr int kCeiling = 8;   // ceiling slab thickness

constexpr double kPi = 3.14159265358979323846;

const TextStyle kStyle{9, 3};

// splitmix64: the same numbers on every platform.
struct Random {
    uint64_t State;
    explicit Random(uint64_t Seed) : State(Seed) {}
    uint64_t Next() {
        uint64_t Z = (State += 0x9E3779B97F4A7C15ull);
        Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
        Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
        return Z ^ (Z >> 31);
    }
    int Int(int Lo, int Hi) { return Lo + int(Next() % uint64_t(Hi - Lo + 1)); }  // inclusive
};

enum class Kind { Box, RampX, RampY, Turned };

// Ramps rise by 16 from their base towards +X or +Y; their slope takes plan
// texture coordinates like the bottom. Turned crates turn by 30 degrees.
// Shift moves the box along X and Y, TopShift raises its top (eighths, so
// that furniture never shares a face plane with a wall or another piece).
void AddBox(std::vector<Solid>& Out, Kind What, const std::string& Name, int X0, int Y0, int Z0,
            int X1, int Y1, int Z1, double Shift = 0, double TopShift = 0) {
    Solid S;
    S.Name = Name;
    S.Lo[0] = X0 + Shift, S.Lo[1] = Y0 + Shift, S.Lo[2] = Z0;
    S.Hi[0] = X1 + Shift, S.Hi[1] = Y1 + Shift, S.Hi[2] = Z1 + TopShift;
    if (What == Kind::RampX || What == Kind::RampY) {
        S.Kind = SolidKind::Ramp;
        S.RiseAxis = What == Kind::RampX ? 0 : 1;
        S.RiseDir = 1;
        S.SlopeTextureAlongSlope = false;
    } else if (What == Kind::Turned) {
        S.Turn = kPi / 6;
    }
    Out.push_back(S);
}

// The solids of R x R rooms, in file order: the ground slab first.
std::vector<Solid> Layout(int R, uint64_t Seed) {
    std::vector<Solid> Out;
    Random Rand(Seed);
    const int Size = R * kRoom;
    AddBox(Out, Kind::Box, "ground slab", 0, 0, -kSlab, Size + kWall, Size + kWall, 0);
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < R; ++j) {
            const int X = i * kRoom, Y = j * kRoom;
            const std::string Room = "room " + std::to_string(i) + "," + std::to_string(j) + " ";
            // Solids touch and never share a face facing the same way:
            // hidden-triangle removal counts such a face as enclosed by the
            // other solid and drops both, leaving a hole. So each room's
            // ceiling ends where the next room's begins (the last of a row or
            // column closes the level); a west wall runs the room's whole
            // depth and owns the corners, the south wall runs between it and
            // the next room's west wall (or the east wall), and so does a
            // north wall; lintels fill their doorway exactly.
            const int EndX = i == R - 1 ? X + kRoom + kWall : X + kRoom;
            const int EndY = j == R - 1 ? Y + kRoom + kWall : Y + kRoom;
            AddBox(Out, Kind::Box, Room + "ceiling", X, Y, kHeight, EndX, EndY, kHeight + kCeiling);
            // South and west walls with a doorway (the outer ones closed).
            const int D0 = 48, D1 = 80;
            if (j == 0) {
                AddBox(Out, Kind::Box, Room + "south wall", X + kWall, Y, 0, X + kRoom, Y + kWall, kHeight);
            } else {
                AddBox(Out, Kind::Box, Room + "south wall", X + kWall, Y, 0, X + D0, Y + kWall, kHeight);
                AddBox(Out, Kind::Box, Room + "south wall", X + D1, Y, 0, X + kRoom, Y + kWall, kHeight);
                AddBox(Out, Kind::Box, Room + "south lintel", X + D0, Y, 48, X + D1, Y + kWall, kHeight);
            }
            if (i == 0) {
                AddBox(Out, Kind::Box, Room + "west wall", X, Y, 0, X + kWall, EndY, kHeight);
            } else {
                AddBox(Out, Kind::Box, Room + "west wall", X, Y, 0, X + kWall, Y + D0, kHeight);
                AddBox(Out, Kind::Box, Room + "west wall", X, Y + D1, 0, X + kWall, EndY, kHeight);
                AddBox(Out, Kind::Box, Room + "west lintel", X, Y + D0, 48, X + kWall, Y + D1, kHeight);
            }
            if (i == R - 1)
                AddBox(Out, Kind::Box, Room + "east wall", X + kRoom, Y, 0, X + kRoom + kWall, EndY, kHeight);
            if (j == R - 1)
                AddBox(Out, Kind::Box, Room + "north wall", X + kWall, Y + kRoom, 0, X + kRoom, Y + kRoom + kWall, kHeight);
            // Furniture keeps out of the corner near the room's origin, where
            // the first room's start spot is.
            auto Spot = [&](int Extent) {
                return std::array<int, 2>{X + Rand.Int(40, kRoom - 8 - Extent), Y + Rand.Int(40, kRoom - 8 - Extent)};
            };
            // Each piece of furniture sits a different number of eighths off
            // the whole-unit grid, and the sunk boxes' tops too: pieces that
            // overlap never share a face plane, whatever the dice say.
            for (int p = 0; p < 2; ++p) {
                const auto At = Spot(12);
                AddBox(Out, Kind::Box, Room + "pillar", At[0], At[1], -8, At[0] + 12, At[1] + 12, kHeight + 4,
                       (1 + p) / 8.0);
            }
            for (int b = 0; b < 2; ++b) {
                const int W = Rand.Int(16, 32), H = Rand.Int(8, 24);
                const auto At = Spot(W);
                AddBox(Out, Kind::Box, Room + "sunk box", At[0], At[1], -8, At[0] + W, At[1] + W, H,
                       (3 + b) / 8.0, (1 + 2 * b) / 8.0);
            }
            {
                const auto At = Spot(24);
                AddBox(Out, Kind::Box, Room + "crate", At[0], At[1], 0, At[0] + 24, At[1] + 24, 24, 5 / 8.0);
                AddBox(Out, Kind::Box, Room + "crate on crate", At[0] + 4, At[1] + 4, 20, At[0] + 20, At[1] + 20, 36,
                       5 / 8.0);
            }
            {
                const bool AlongX = Rand.Int(0, 1) != 0;
                const auto At = Spot(48);
                AddBox(Out, AlongX ? Kind::RampX : Kind::RampY, Room + "ramp", At[0], At[1], 0,
                       At[0] + (AlongX ? 48 : 24), At[1] + (AlongX ? 24 : 48), 16, 6 / 8.0);
            }
            {
                const auto At = Spot(28);
                AddBox(Out, Kind::Turned, Room + "turned crate", At[0], At[1], -2, At[0] + 20, At[1] + 20, 18,
                       7 / 8.0);
            }
        }
    return Out;
}

}  // namespace

Level BuildLevel(long long Triangles, uint64_t Seed) {
    if (Triangles < 1) throw std::invalid_argument("the triangle count must be positive");
    // A room for about every 35,000 triangles; then the cell size, in
    // quarters of a world unit (exact floats), whose count comes closest to
    // the request (in ratio).
    const int Rooms = std::clamp(int(std::lround(std::sqrt(double(Triangles) / 35000.0))), 1, 16);
    double BestCell = 64, BestScore = 1e300;
    const std::vector<Solid> Solids = Layout(Rooms, Seed);
    for (int Quarters = 4; Quarters <= 256; ++Quarters) {
        long long N = 0;
        for (const Solid& S : Solids) N += CountTriangles(S, GridCuts(S, Quarters / 4.0));
        const double Score = std::fabs(std::log(double(N) / double(Triangles)));
        if (Score < BestScore - 1e-12) {
            BestScore = Score;
            BestCell = Quarters / 4.0;
        }
    }
    Level L;
    L.Rooms = Rooms;
    L.Cell = BestCell;
    for (const Solid& S : Solids) {
        L.Meshes.push_back(Tessellate(S, GridCuts(S, BestCell)));
        L.Triangles += (long long)L.Meshes.back().Faces.size();
    }
    for (int i = 0; i < Rooms; ++i)
        for (int j = 0; j < Rooms; ++j)
            for (int k = 0; k < 4; ++k)
                L.Lights.push_back({{i * kRoom + 32.0 + 64 * (k & 1), j * kRoom + 32.0 + 64 * (k >> 1), kHeight - 8.0},
                                    250,
                                    1,
                                    ""});
    L.Start = {28.5, 28.5, 24};
    return L;
}

void WriteBlock(std::ostream& Out, const Mesh& M) { WriteMeshBlock(Out, M, kStyle); }

void WriteScene(std::ostream& Out, const Level& L, const std::string& TextureName) {
    levelgen::WriteScene(Out, L.Meshes, TextureName, kStyle);
}

void WriteLights(std::ostream& Out, const Level& L) { levelgen::WriteLights(Out, L.Lights, kStyle); }

void WriteLevelFolder(const Level& L, const std::string& OutDir, const std::string& DataDir) {
    namespace fs = std::filesystem;
    const fs::path Out(OutDir), Data(DataDir);
    auto Slurp = [](const fs::path& P) {
        std::ifstream In(P, std::ios::binary);
        if (!In) throw std::runtime_error("cannot read " + P.string());
        std::ostringstream S;
        S << In.rdbuf();
        return S.str();
    };
    auto Spill = [](const fs::path& P, const std::string& Bytes) {
        std::ofstream F(P, std::ios::binary);
        F << Bytes;
        F.close();
        if (!F) throw std::runtime_error("cannot write " + P.string());
    };
    const std::string Ball = Slurp(Data / "meshes" / "boll.gms");
    const std::string Font = Slurp(Data / "font.bmp");
    const std::string Texture = Slurp(Data / "gms files" / "sandstone.bmp");
    std::string Config = Slurp(Data / "VXcfg.txt");
    fs::create_directories(Out / "gms files");
    fs::create_directories(Out / "meshes");
    fs::create_directories(Out / "ScrShts");

    // The start spot replaces the value of every /set_cen line. The lit-bake
    // settings are written off: a stress level measures loading and drawing
    // with the plain bake (switch them on in its VXcfg.txt to measure a lit
    // bake).
    const int D = kStyle.Digits;
    const std::string Start = Num(L.Start.X, D) + " " + Num(L.Start.Y, D) + " " + Num(L.Start.Z, D);
    std::istringstream Lines(Config);
    std::ostringstream Edited;
    bool Found = false, LightmapFile = false;
    for (std::string Line; std::getline(Lines, Line);) {
        // The lightmap file on: the level keeps its baked lightmaps beside it.
        const std::size_t Cache = Line.find("/ENB_LMCF");
        if (Cache != std::string::npos) {
            Line = Line.substr(0, Cache) + "/ENB_LMCF 1";
            LightmapFile = true;
        }
        const std::size_t At = Line.find("/set_cen");
        if (At != std::string::npos) {
            Line = Line.substr(0, At) + "/set_cen " + Start;
            Found = true;
        }
        for (const char* Off : {"/ENB_SHDW 0", "/SET_SMPL 1", "/SET_LRAD 0", "/ENB_AOCC 0"}) {
            const std::size_t Key = Line.find(std::string(Off, 9));
            if (Key != std::string::npos) Line = Line.substr(0, Key) + Off;
        }
        // The bundled start view and climbing fit the bundled level only: a
        // stress level starts looking down and climbs nothing, as the walks
        // of the benchmarks expect.
        for (const char* Off : {"/set_vew 0 0", "/set_stp 0"}) {
            const std::size_t Key = Line.find(std::string(Off, 8));
            if (Key != std::string::npos) Line = Line.substr(0, Key) + Off;
        }
        Edited << Line << '\n';
    }
    if (!Found) Edited << "/set_cen " << Start << '\n';
    if (!LightmapFile)
        Edited << "The baked lightmaps kept in lightmaps.vxl for the next start:\n/ENB_LMCF 1\n";

    {
        const fs::path Path = Out / "gms files" / "VXktm1.gms";
        std::ofstream Scene(Path, std::ios::binary);
        WriteScene(Scene, L, "sandstone.bmp");
        Scene.close();
        if (!Scene) throw std::runtime_error("cannot write " + Path.string());
    }
    std::ostringstream LightText;
    WriteLights(LightText, L);
    Spill(Out / "ligths.txt", LightText.str());
    Spill(Out / "gms files" / "sandstone.bmp", Texture);
    Spill(Out / "meshes" / "boll.gms", Ball);
    Spill(Out / "font.bmp", Font);
    Spill(Out / "VXcfg.txt", Edited.str());
}

}  // namespace vx::levelgen::stress
