#pragma once
// Stress levels: deterministic levels of about a requested number of
// triangles, for measuring collision and hidden-triangle removal at scale.
// Used by "vxtool stress" (which writes a level folder the program starts
// in), by the benchmarks and by the equivalence tests. Header-only so that
// every one of them can use it without a library of its own.
//
// The level is a square of R x R rooms (128 world units a side, 64 high) on
// one ground slab. Every room has a ceiling slab, walls with doorways and
// lintels, pillars sunk into floor and ceiling, stacked crates, boxes sunk
// into the floor, a ramp and a crate turned by 30 degrees. Every solid is a
// closed convex mesh whose triangles run counter-clockwise seen from outside;
// every face is cut into cells of S x S world units (two triangles each): R
// grows with the request, and S is chosen so that the total comes close to it. Solids overlap
// and touch, so hidden-triangle removal has work; the ground slab is a
// single mesh and grows past 65,536 triangles for the large levels.
// Coordinates are multiples of 1/4 except on the turned crates, so grid
// lines and cell corners are exact floats.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace vxstress {

struct Vec {
    double X = 0, Y = 0, Z = 0;
};

struct Mesh {
    std::string Name;
    std::vector<Vec> Vertices;
    std::vector<std::array<double, 2>> TexCoords;  // world units
    std::vector<std::array<int, 3>> Faces;         // zero-based vertex indices
    std::vector<std::array<int, 3>> FaceTex;       // zero-based texture-coordinate indices
};

struct Light {
    Vec Position;
    double Intensity = 250, Falloff = 1;
};

struct Level {
    std::vector<Mesh> Meshes;
    std::vector<Light> Lights;
    Vec Start;              // a free spot above the floor of the first room
    int Rooms = 1;          // per side
    double Cell = 1;        // world units per face cell (a multiple of 1/4)
    long long Triangles = 0;
};

namespace detail {

constexpr int kRoom = 128;    // room size, wall to wall
constexpr int kHeight = 64;   // floor to ceiling
constexpr int kWall = 8;      // wall thickness
constexpr int kSlab = 16;     // ground slab depth
constexpr int kCeiling = 8;   // ceiling slab thickness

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

struct Solid {
    Kind What = Kind::Box;
    std::string Name;
    int Lo[3] = {0, 0, 0};
    int Hi[3] = {0, 0, 0};
};

inline Vec Sub(const Vec& A, const Vec& B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z}; }
inline Vec Cross(const Vec& A, const Vec& B) {
    return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
}
inline double Dot(const Vec& A, const Vec& B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; }

// Cut positions of [Lo, Hi] at the multiples of Cell strictly inside.
inline std::vector<double> Cuts(double Lo, double Hi, double Cell) {
    std::vector<double> C{Lo};
    for (double G = std::floor(Lo / Cell) * Cell + Cell; G < Hi; G += Cell)
        if (G > Lo) C.push_back(G);
    C.push_back(Hi);
    return C;
}

class Writer {
public:
    explicit Writer(Mesh& M) : M_(M) {}

    // Triangle a b c turned so that its normal points along Outward; a
    // triangle without area is left out.
    void Triangle(Vec A, Vec B, Vec C, const Vec& Outward, int Plane) {
        const Vec N = Cross(Sub(B, A), Sub(C, A));
        if (Dot(N, N) == 0) return;
        if (Dot(N, Outward) < 0) std::swap(B, C);
        M_.Faces.push_back({Vertex(A), Vertex(B), Vertex(C)});
        M_.FaceTex.push_back({Tex(A, Plane), Tex(B, Plane), Tex(C, Plane)});
    }
    // A planar cell with corners in order around it, split along P00-P11.
    void Cell(const Vec& P00, const Vec& P10, const Vec& P11, const Vec& P01, const Vec& Outward,
              int Plane) {
        Triangle(P00, P10, P11, Outward, Plane);
        Triangle(P00, P11, P01, Outward, Plane);
    }

private:
    struct Key {
        double X, Y, Z;
        bool operator==(const Key& O) const { return X == O.X && Y == O.Y && Z == O.Z; }
    };
    struct Hash {
        std::size_t operator()(const Key& K) const {
            const std::hash<double> H;
            return H(K.X) ^ (H(K.Y) * 31) ^ (H(K.Z) * 1009);
        }
    };
    int Vertex(const Vec& P) {
        const Key K{P.X, P.Y, P.Z};
        const auto It = Vertices_.find(K);
        if (It != Vertices_.end()) return It->second;
        const int I = int(M_.Vertices.size());
        M_.Vertices.push_back(P);
        Vertices_.emplace(K, I);
        return I;
    }
    // Planar texture coordinates: the two axes across the face's main axis.
    int Tex(const Vec& P, int Plane) {
        const std::array<double, 2> T = Plane == 0   ? std::array<double, 2>{P.Y, P.Z}
                                        : Plane == 1 ? std::array<double, 2>{P.X, P.Z}
                                                     : std::array<double, 2>{P.X, P.Y};
        const auto It = Tex_.find(T);
        if (It != Tex_.end()) return It->second;
        const int I = int(M_.TexCoords.size());
        M_.TexCoords.push_back(T);
        Tex_.emplace(T, I);
        return I;
    }
    Mesh& M_;
    std::unordered_map<Key, int, Hash> Vertices_;
    std::map<std::array<double, 2>, int> Tex_;
};

inline Vec Axis(int K, double Sign) {
    Vec V;
    (K == 0 ? V.X : K == 1 ? V.Y : V.Z) = Sign;
    return V;
}
inline void Set(Vec& V, int K, double Value) { (K == 0 ? V.X : K == 1 ? V.Y : V.Z) = Value; }

// The box's faces cut along the cuts of its own axes. A turned box is the
// same box turned by 30 degrees about its vertical centre line afterwards,
// point by point, so faces that share an edge share its points exactly.
inline void TessellateBox(Writer& W, const Solid& S, double Cell) {
    const bool Turned = S.What == Kind::Turned;
    const double Pi = 3.14159265358979323846, C = std::cos(Pi / 6), Sn = std::sin(Pi / 6);
    const double CX = 0.5 * (S.Lo[0] + S.Hi[0]), CY = 0.5 * (S.Lo[1] + S.Hi[1]);
    auto Turn = [&](Vec V, bool Direction) {
        if (!Turned) return V;
        const double DX = Direction ? V.X : V.X - CX, DY = Direction ? V.Y : V.Y - CY;
        const double X = DX * C - DY * Sn, Y = DX * Sn + DY * C;
        return Vec{Direction ? X : CX + X, Direction ? Y : CY + Y, V.Z};
    };
    for (int N = 0; N < 3; ++N)
        for (int High = 0; High < 2; ++High) {
            const int A = N == 0 ? 1 : 0, B = N == 2 ? 1 : 2;
            const std::vector<double> CA = Cuts(S.Lo[A], S.Hi[A], Cell), CB = Cuts(S.Lo[B], S.Hi[B], Cell);
            const double Value = High ? S.Hi[N] : S.Lo[N];
            auto P = [&](double U, double V) {
                Vec R;
                Set(R, N, Value);
                Set(R, A, U);
                Set(R, B, V);
                return Turn(R, false);
            };
            const Vec Outward = Turn(Axis(N, High ? 1 : -1), true);
            for (std::size_t i = 0; i + 1 < CA.size(); ++i)
                for (std::size_t j = 0; j + 1 < CB.size(); ++j)
                    W.Cell(P(CA[i], CB[j]), P(CA[i + 1], CB[j]), P(CA[i + 1], CB[j + 1]),
                           P(CA[i], CB[j + 1]), Outward, N);
        }
}

// Wedge on the box's base, rising from Lo[2] to Hi[2] along X (RampX) or Y.
inline void TessellateRamp(Writer& W, const Solid& S, double Cell) {
    const int R = S.What == Kind::RampX ? 0 : 1, Q = 1 - R;
    const std::vector<double> CR = Cuts(S.Lo[R], S.Hi[R], Cell), CQ = Cuts(S.Lo[Q], S.Hi[Q], Cell);
    const double Z0 = S.Lo[2], Rise = S.Hi[2] - S.Lo[2], Len = S.Hi[R] - S.Lo[R];
    auto Height = [&](double T) { return Z0 + Rise * (T - S.Lo[R]) / Len; };
    auto P = [&](double Across, double Along, double Z) {
        Vec V;
        Set(V, Q, Across);
        Set(V, R, Along);
        V.Z = Z;
        return V;
    };
    Vec SlopeOut = Axis(2, Len);
    Set(SlopeOut, R, -Rise);
    for (std::size_t i = 0; i + 1 < CQ.size(); ++i)
        for (std::size_t j = 0; j + 1 < CR.size(); ++j) {
            const double A0 = CQ[i], A1 = CQ[i + 1], T0 = CR[j], T1 = CR[j + 1];
            W.Cell(P(A0, T0, Z0), P(A1, T0, Z0), P(A1, T1, Z0), P(A0, T1, Z0), Axis(2, -1), 2);
            W.Cell(P(A0, T0, Height(T0)), P(A1, T0, Height(T0)), P(A1, T1, Height(T1)),
                   P(A0, T1, Height(T1)), SlopeOut, 2);
        }
    // The high end is cut only across: the sides meet it at its two corners.
    for (std::size_t i = 0; i + 1 < CQ.size(); ++i)
        W.Cell(P(CQ[i], S.Hi[R], S.Lo[2]), P(CQ[i + 1], S.Hi[R], S.Lo[2]),
               P(CQ[i + 1], S.Hi[R], S.Hi[2]), P(CQ[i], S.Hi[R], S.Hi[2]), Axis(R, 1), R);
    for (int Side = 0; Side < 2; ++Side) {
        const double Across = Side ? S.Hi[Q] : S.Lo[Q];
        for (std::size_t j = 0; j + 1 < CR.size(); ++j) {
            const double T0 = CR[j], T1 = CR[j + 1];
            W.Cell(P(Across, T0, Z0), P(Across, T1, Z0), P(Across, T1, Height(T1)),
                   P(Across, T0, Height(T0)), Axis(Q, Side ? 1 : -1), Q);
        }
    }
}

// Triangles the solid will have, without building it.
inline long long CountTriangles(const Solid& S, double Cell) {
    auto N = [&](int K) { return (long long)Cuts(S.Lo[K], S.Hi[K], Cell).size() - 1; };
    if (S.What == Kind::Box || S.What == Kind::Turned) return 4 * (N(0) * N(1) + N(0) * N(2) + N(1) * N(2));
    const int R = S.What == Kind::RampX ? 0 : 1, Q = 1 - R;
    // Bottom and slope; the high end; the sides' strips lose one triangle at the low end.
    return 4 * N(Q) * N(R) + 2 * N(Q) + 2 * (2 * N(R) - 1);
}

inline void AddBox(std::vector<Solid>& Out, Kind What, const std::string& Name, int X0, int Y0,
                   int Z0, int X1, int Y1, int Z1) {
    Solid S;
    S.What = What;
    S.Name = Name;
    S.Lo[0] = X0, S.Lo[1] = Y0, S.Lo[2] = Z0;
    S.Hi[0] = X1, S.Hi[1] = Y1, S.Hi[2] = Z1;
    Out.push_back(S);
}

// The solids of R x R rooms, in file order: the ground slab first.
inline std::vector<Solid> Layout(int R, uint64_t Seed) {
    std::vector<Solid> Out;
    Random Rand(Seed);
    const int Size = R * kRoom;
    AddBox(Out, Kind::Box, "ground slab", 0, 0, -kSlab, Size + kWall, Size + kWall, 0);
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < R; ++j) {
            const int X = i * kRoom, Y = j * kRoom;
            const std::string Room = "room " + std::to_string(i) + "," + std::to_string(j) + " ";
            AddBox(Out, Kind::Box, Room + "ceiling", X, Y, kHeight, X + kRoom + kWall, Y + kRoom + kWall,
                   kHeight + kCeiling);
            // South and west walls with a doorway (the outer ones closed).
            const int D0 = 48, D1 = 80;
            if (j == 0) {
                AddBox(Out, Kind::Box, Room + "south wall", X, Y, 0, X + kRoom + kWall, Y + kWall, kHeight);
            } else {
                AddBox(Out, Kind::Box, Room + "south wall", X, Y, 0, X + D0, Y + kWall, kHeight);
                AddBox(Out, Kind::Box, Room + "south wall", X + D1, Y, 0, X + kRoom + kWall, Y + kWall, kHeight);
                AddBox(Out, Kind::Box, Room + "south lintel", X + D0 - 4, Y, 48, X + D1 + 4, Y + kWall, kHeight);
            }
            if (i == 0) {
                AddBox(Out, Kind::Box, Room + "west wall", X, Y, 0, X + kWall, Y + kRoom + kWall, kHeight);
            } else {
                AddBox(Out, Kind::Box, Room + "west wall", X, Y, 0, X + kWall, Y + D0, kHeight);
                AddBox(Out, Kind::Box, Room + "west wall", X, Y + D1, 0, X + kWall, Y + kRoom + kWall, kHeight);
                AddBox(Out, Kind::Box, Room + "west lintel", X, Y + D0 - 4, 48, X + kWall, Y + D1 + 4, kHeight);
            }
            if (i == R - 1)
                AddBox(Out, Kind::Box, Room + "east wall", X + kRoom, Y, 0, X + kRoom + kWall, Y + kRoom + kWall, kHeight);
            if (j == R - 1)
                AddBox(Out, Kind::Box, Room + "north wall", X, Y + kRoom, 0, X + kRoom + kWall, Y + kRoom + kWall, kHeight);
            // Furniture keeps out of the corner near the room's origin, where
            // the first room's start spot is.
            auto Spot = [&](int Extent) {
                return std::array<int, 2>{X + Rand.Int(40, kRoom - 8 - Extent), Y + Rand.Int(40, kRoom - 8 - Extent)};
            };
            for (int p = 0; p < 2; ++p) {
                const auto At = Spot(12);
                AddBox(Out, Kind::Box, Room + "pillar", At[0], At[1], -8, At[0] + 12, At[1] + 12, kHeight + 4);
            }
            for (int b = 0; b < 2; ++b) {
                const int W = Rand.Int(16, 32), H = Rand.Int(8, 24);
                const auto At = Spot(W);
                AddBox(Out, Kind::Box, Room + "sunk box", At[0], At[1], -8, At[0] + W, At[1] + W, H);
            }
            {
                const auto At = Spot(24);
                AddBox(Out, Kind::Box, Room + "crate", At[0], At[1], 0, At[0] + 24, At[1] + 24, 24);
                AddBox(Out, Kind::Box, Room + "crate on crate", At[0] + 4, At[1] + 4, 20, At[0] + 20, At[1] + 20, 36);
            }
            {
                const bool AlongX = Rand.Int(0, 1) != 0;
                const auto At = Spot(48);
                AddBox(Out, AlongX ? Kind::RampX : Kind::RampY, Room + "ramp", At[0], At[1], 0,
                       At[0] + (AlongX ? 48 : 24), At[1] + (AlongX ? 24 : 48), 16);
            }
            {
                const auto At = Spot(28);
                AddBox(Out, Kind::Turned, Room + "turned crate", At[0], At[1], -2, At[0] + 20, At[1] + 20, 18);
            }
        }
    return Out;
}

inline std::string Num(double V) {
    if (V == std::floor(V) && std::fabs(V) < 1e9) return std::to_string((long long)V);
    char B[32];
    std::snprintf(B, sizeof B, "%.9g", V);
    return B;
}

}  // namespace detail

// The level for about Triangles triangles. Seed moves the furniture.
inline Level BuildLevel(long long Triangles, uint64_t Seed) {
    using namespace detail;
    if (Triangles < 1) throw std::invalid_argument("the triangle count must be positive");
    // A room for about every 35,000 triangles; then the cell size, in
    // quarters of a world unit (exact floats), whose count comes closest to
    // the request (in ratio).
    const int Rooms = std::clamp(int(std::lround(std::sqrt(double(Triangles) / 35000.0))), 1, 16);
    double BestCell = 64, BestScore = 1e300;
    const std::vector<Solid> Solids = Layout(Rooms, Seed);
    for (int Quarters = 4; Quarters <= 256; ++Quarters) {
        long long N = 0;
        for (const Solid& S : Solids) N += CountTriangles(S, Quarters / 4.0);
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
        Mesh M;
        M.Name = S.Name;
        Writer W(M);
        if (S.What == Kind::RampX || S.What == Kind::RampY) TessellateRamp(W, S, BestCell);
        else TessellateBox(W, S, BestCell);
        L.Triangles += (long long)M.Faces.size();
        L.Meshes.push_back(std::move(M));
    }
    for (int i = 0; i < Rooms; ++i)
        for (int j = 0; j < Rooms; ++j)
            for (int k = 0; k < 4; ++k)
                L.Lights.push_back({{i * kRoom + 32.0 + 64 * (k & 1), j * kRoom + 32.0 + 64 * (k >> 1), kHeight - 8.0},
                                    250,
                                    1});
    L.Start = {28.5, 28.5, 24};
    return L;
}

// One mesh block as the program reads it (textured, one white colour).
inline void WriteBlock(std::ostream& Out, const Mesh& M) {
    using detail::Num;
    Out << "{\n0 1 4\n" << M.Vertices.size() << "\n";
    for (const Vec& V : M.Vertices) Out << Num(V.X) << ' ' << Num(V.Y) << ' ' << Num(V.Z) << '\n';
    Out << M.TexCoords.size() << "\n";
    for (const auto& T : M.TexCoords) Out << Num(T[0]) << ' ' << Num(T[1]) << '\n';
    Out << "1\n1 1 1 1\n" << M.Faces.size() << "\n";
    for (std::size_t i = 0; i < M.Faces.size(); ++i) {
        const auto& F = M.Faces[i];
        const auto& T = M.FaceTex[i];
        Out << F[0] + 1 << ' ' << F[1] + 1 << ' ' << F[2] + 1 << ' ' << T[0] + 1 << ' ' << T[1] + 1
            << ' ' << T[2] + 1 << " 1 1 1\n";
    }
    Out << "}\n";
}

// The scene file: one texture, then texture index 0 and the block of every mesh.
inline void WriteScene(std::ostream& Out, const Level& L, const std::string& TextureName) {
    Out << "1\n" << TextureName << "\n";
    for (const Mesh& M : L.Meshes) {
        Out << "0\n";
        WriteBlock(Out, M);
    }
}

inline void WriteLights(std::ostream& Out, const Level& L) {
    using detail::Num;
    Out << L.Lights.size() << "   lights: x y z intensity falloff\n";
    for (const Light& G : L.Lights)
        Out << Num(G.Position.X) << ' ' << Num(G.Position.Y) << ' ' << Num(G.Position.Z) << ' '
            << Num(G.Intensity) << ' ' << Num(G.Falloff) << '\n';
}

// Writes the level folder the program starts in: "gms files/VXktm1.gms" and
// its texture, "meshes/boll.gms", "ligths.txt", "VXcfg.txt", "font.bmp" and
// "ScrShts/". The ball, font, texture and settings are copied from the
// bundled data folder DataDir; the settings get the level's start spot.
// Throws std::runtime_error naming a file that cannot be read or written.
inline void WriteLevelFolder(const Level& L, const std::string& OutDir, const std::string& DataDir) {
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

    // The start spot replaces the value of every /set_cen line.
    std::istringstream Lines(Config);
    std::ostringstream Edited;
    bool Found = false;
    for (std::string Line; std::getline(Lines, Line);) {
        const std::size_t At = Line.find("/set_cen");
        if (At != std::string::npos) {
            Line = Line.substr(0, At) + "/set_cen " + detail::Num(L.Start.X) + " " + detail::Num(L.Start.Y) +
                   " " + detail::Num(L.Start.Z);
            Found = true;
        }
        Edited << Line << '\n';
    }
    if (!Found)
        Edited << "/set_cen " << detail::Num(L.Start.X) << ' ' << detail::Num(L.Start.Y) << ' '
               << detail::Num(L.Start.Z) << '\n';

    {
        std::ofstream Scene(Out / "gms files" / "VXktm1.gms", std::ios::binary);
        WriteScene(Scene, L, "sandstone.bmp");
        Scene.close();
        if (!Scene) throw std::runtime_error("cannot write " + (Out / "gms files" / "VXktm1.gms").string());
    }
    std::ostringstream LightText;
    WriteLights(LightText, L);
    Spill(Out / "ligths.txt", LightText.str());
    Spill(Out / "gms files" / "sandstone.bmp", Texture);
    Spill(Out / "meshes" / "boll.gms", Ball);
    Spill(Out / "font.bmp", Font);
    Spill(Out / "VXcfg.txt", Edited.str());
}

}  // namespace vxstress
