// One collision step of the player body on the stress levels (10k, 100k and
// 1M triangles), and on single meshes whose edges have nearly one direction
// each (a 200k-triangle terrain, a 120k-triangle bumpy torus, the importer
// benchmark's 250k-triangle town, a 60k-triangle soup of slivers): the scan
// of every triangle in order against the meshes' collision indexes. The step is the collision pass of the per-frame step:
// CollideWith on every scene mesh in order, from the same body state each
// time. Both ways must give the same state bit for bit; the program checks
// that before timing and prints the speed-up at the end.
//
// The levels are built in memory with the generator of "vxtool stress", read
// through the mesh block reader, cleared of hidden triangles and indexed as
// at startup. The body is the bundled ball with the bundled settings.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/TextReader.h"
#include "player/PlayerBody.h"
#include "scene/MeshBVH.h"
#include "scene/Level.h"
#include "tests/unit/fastcollide/ShapeMeshes.h"
#include "tools/import/Placement.h"
#include "tools/levelgen/StressLevel.h"

namespace vx {

namespace {

struct BuiltLevel {
    Level Scene;
    std::vector<std::shared_ptr<const MeshBVH>> Indexes;  // held aside while scanning
    double LoadSeconds = 0, RemoveSeconds = 0, IndexSeconds = 0;
    long long Loaded = 0, Kept = 0;
};

double Seconds(std::chrono::steady_clock::time_point Since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Since).count();
}

std::map<long long, std::unique_ptr<BuiltLevel>>& Levels() {
    static std::map<long long, std::unique_ptr<BuiltLevel>> Cache;
    return Cache;
}

BuiltLevel& GetLevel(long long Triangles) {
    auto& Slot = Levels()[Triangles];
    if (Slot) return *Slot;
    Slot = std::make_unique<BuiltLevel>();
    BuiltLevel& L = *Slot;
    auto T0 = std::chrono::steady_clock::now();
    const levelgen::stress::Level Gen = levelgen::stress::BuildLevel(Triangles, 1);
    L.Scene.Meshes.resize(Gen.Meshes.size());
    for (std::size_t i = 0; i < Gen.Meshes.size(); ++i) {
        std::ostringstream Text;
        levelgen::stress::WriteBlock(Text, Gen.Meshes[i]);
        vx::TextReader Reader = vx::TextReader::FromString(Text.str(), Gen.Meshes[i].Name);
        L.Scene.Meshes[i].ReadFromText(Reader);
        L.Loaded += L.Scene.Meshes[i].TriangleCount;
    }
    L.Scene.MeshCount = uint16_t(L.Scene.Meshes.size());
    L.LoadSeconds = Seconds(T0);
    T0 = std::chrono::steady_clock::now();
    L.Scene.RemoveHiddenTriangles();
    L.RemoveSeconds = Seconds(T0);
    T0 = std::chrono::steady_clock::now();
    L.Scene.BuildCollisionIndexes();
    L.IndexSeconds = Seconds(T0);
    for (const Mesh& M : L.Scene.Meshes) {
        L.Kept += M.TriangleCount;
        L.Indexes.push_back(M.CollisionIndex);
    }
    return L;
}

// The generated single-mesh levels, by number: where the ball is put on
// each (a spot on its surface, found by a vertical probe) and their names.
const char* const kShapeNames[] = {"terrain 200k", "torus 120k", "town 250k", "soup 60k"};

shapes::Shape MakeShape(int Which) {
    switch (Which) {
        case 0: return shapes::Terrain(316, 8, 60, 3, 7);
        case 1: return shapes::Torus(400, 150, 400, 150, Vec3f{0, 0, 0});
        case 2: return shapes::Town(250000);
        default: return shapes::Soup(60000, 2000, 5);
    }
}

BuiltLevel& GetShape(int Which) {
    auto& Slot = Levels()[-1 - Which];
    if (Slot) return *Slot;
    Slot = std::make_unique<BuiltLevel>();
    BuiltLevel& L = *Slot;
    auto T0 = std::chrono::steady_clock::now();
    L.Scene.Meshes.push_back(MakeShape(Which).Make());
    L.Scene.MeshCount = 1;
    L.Loaded = L.Kept = L.Scene.Meshes[0].TriangleCount;
    L.LoadSeconds = Seconds(T0);
    T0 = std::chrono::steady_clock::now();
    L.Scene.BuildCollisionIndexes();
    L.IndexSeconds = Seconds(T0);
    L.Indexes.push_back(L.Scene.Meshes[0].CollisionIndex);
    return L;
}

// The ball's centre on a shape: half a unit sunk into the surface below
// (X, Y) as a vertical probe from above finds it.
Vec3f ShapeSpot(int Which, const Level& Scene) {
    const Mesh& M = Scene.Meshes[0];
    const float X = Which == 1 ? 400.f : Which == 3 ? 1000.f : 0.5f * (M.MinX + M.MaxX) + 7.3f;
    const float Y = Which == 1 ? 3.f : Which == 3 ? 1000.f : 0.5f * (M.MinY + M.MaxY) + 3.1f;
    bool Hit = false;
    Vec3f P{X, Y, M.MinZ};
    M.IntersectSegment(Hit, P, X, Y, M.MaxZ + 50.0, X, Y, M.MinZ - 50.0);
    return Vec3f{X, Y, P.Z + 9.5f};
}

const PlayerBody& Ball() {
    static PlayerBody Body = [] {
        PlayerBody B;
        B.LoadBody(std::string(VX_SOURCE_DIR) + "/data/meshes/boll.gms");
        B.ReadSettings(std::string(VX_SOURCE_DIR) + "/data/VXcfg.txt");
        return B;
    }();
    return Body;
}

// Where the body stands for the step: sunk half a unit into the first room's
// floor, or also into the corner of its two walls.
Vec3f Spot(int Where) { return Where == 0 ? Vec3f{28.5f, 28.5f, 9.5f} : Vec3f{14.5f, 15.25f, 9.5f}; }

bool CollisionPass(PlayerBody& Body, const Level& Scene) {
    bool Collided = false;
    for (const Mesh& M : Scene.Meshes) Collided = Body.CollideWith(M) || Collided;
    return Collided;
}

void UseIndexes(BuiltLevel& L, bool On) {
    for (std::size_t i = 0; i < L.Scene.Meshes.size(); ++i)
        L.Scene.Meshes[i].CollisionIndex = On ? L.Indexes[i] : nullptr;
}

std::map<std::string, double>& StepTimes() {
    static std::map<std::string, double> T;
    return T;
}

std::string Key(long long Triangles, int Where) {
    return std::to_string(Triangles) + (Where == 0 ? " floor" : " corner");
}

// Times the collision pass from Start on L, by the indexes or the scan, after
// checking that both give the same body state; returns seconds per step.
double TimeStep(benchmark::State& State, BuiltLevel& L, const PlayerBody& Start, bool Indexed) {
    // The same result both ways, bit for bit.
    {
        PlayerBody A = Start, B = Start;
        UseIndexes(L, false);
        const bool RA = CollisionPass(A, L.Scene);
        UseIndexes(L, true);
        const bool RB = CollisionPass(B, L.Scene);
        if (RA != RB || std::memcmp(&A.Position, &B.Position, sizeof A.Position) != 0 ||
            std::memcmp(&A.Velocity, &B.Velocity, sizeof A.Velocity) != 0 || A.VertexMarks != B.VertexMarks) {
            State.SkipWithError("the indexed step differs from the scan");
            return 0;
        }
    }

    UseIndexes(L, Indexed);
    PlayerBody Body = Start;
    const auto T0 = std::chrono::steady_clock::now();
    for (auto _ : State) {
        Body.Position = Start.Position;
        Body.Velocity = Start.Velocity;
        benchmark::DoNotOptimize(CollisionPass(Body, L.Scene));
    }
    const double PerStep = Seconds(T0) / double(std::max<benchmark::IterationCount>(State.iterations(), 1));
    UseIndexes(L, true);
    if (Indexed) {
        std::size_t Queries = 0, Checked = 0, Tested = 0, Missed = 0, Regions = 0;
        for (const auto& I : L.Indexes) {
            Queries += I->Counters.Queries;
            Checked += I->Counters.FarChecked;
            Tested += I->Counters.Tested;
            Missed += I->Counters.FarMissed;
            Regions += I->Counters.FarRegions;
        }
        State.counters["far_regions_per_probe"] = double(Regions) / double(std::max<std::size_t>(Queries, 1));
        State.counters["far_lines_per_probe"] = double(Checked) / double(std::max<std::size_t>(Queries, 1));
        State.counters["far_missed"] = double(Missed) / double(std::max<std::size_t>(Queries, 1));
        State.counters["tests_per_probe"] = double(Tested) / double(std::max<std::size_t>(Queries, 1));
    }
    State.counters["triangles"] = double(L.Kept);
    State.counters["meshes"] = double(L.Scene.Meshes.size());
    return PerStep;
}

void BM_CollisionStep(benchmark::State& State) {
    const long long Triangles = State.range(0);
    const int Where = int(State.range(1));
    const bool Indexed = State.range(2) != 0;
    BuiltLevel& L = GetLevel(Triangles);

    PlayerBody Start = Ball();
    Start.Position = Spot(Where);
    Start.Velocity = Vec3f{};
    const double PerStep = TimeStep(State, L, Start, Indexed);
    if (PerStep > 0) StepTimes()[Key(Triangles, Where) + (Indexed ? " index" : " scan")] = PerStep;
}

void BM_ShapeStep(benchmark::State& State) {
    const int Which = int(State.range(0));
    const bool Indexed = State.range(1) != 0;
    BuiltLevel& L = GetShape(Which);
    PlayerBody Start = Ball();
    Start.Position = ShapeSpot(Which, L.Scene);
    Start.Velocity = Vec3f{};
    const double PerStep = TimeStep(State, L, Start, Indexed);
    if (PerStep > 0) StepTimes()[std::string(kShapeNames[Which]) + (Indexed ? " index" : " scan")] = PerStep;
}

void Args(benchmark::internal::Benchmark* B) {
    for (long long N : {10000LL, 100000LL, 1000000LL})
        for (int Where : {0, 1})
            for (int Indexed : {0, 1}) B->Args({N, Where, Indexed});
    B->ArgNames({"triangles", "spot", "indexed"});
    B->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_CollisionStep)->Apply(Args);

// The importer's start search (tools/import/Placement.cpp) on a shape as the
// importer would hand it over: the probe's build, the start candidates and
// the placed lights, as "vxtool import" runs them.
void BM_StartSearch(benchmark::State& State) {
    const shapes::Shape S = MakeShape(int(State.range(0)));
    import::ConvertedLevel Level;
    Level.Meshes.emplace_back();
    levelgen::Mesh& M = Level.Meshes.back();
    for (const Vec3f& V : S.Vertices) M.Vertices.push_back({V.X, V.Y, V.Z});
    for (const auto& T : S.Triangles) M.Faces.push_back({T[0], T[1], T[2]});
    Level.Min = Level.Max = M.Vertices[0];
    for (const levelgen::Vec3& V : M.Vertices) {
        Level.Min = {std::min(Level.Min.X, V.X), std::min(Level.Min.Y, V.Y), std::min(Level.Min.Z, V.Z)};
        Level.Max = {std::max(Level.Max.X, V.X), std::max(Level.Max.Y, V.Y), std::max(Level.Max.Z, V.Z)};
    }
    std::size_t Found = 0;
    for (auto _ : State) {
        const import::VerticalProbe Probe(Level);
        Found = import::StartCandidates(Level, Probe).size() + import::PlaceLights(Level, Probe).size();
        benchmark::DoNotOptimize(Found);
    }
    State.counters["triangles"] = double(S.Triangles.size());
    State.counters["floors_and_lights"] = double(Found);
}
BENCHMARK(BM_StartSearch)->ArgName("shape")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void ShapeArgs(benchmark::internal::Benchmark* B) {
    for (int Which = 0; Which < 4; ++Which)
        for (int Indexed : {0, 1}) B->Args({Which, Indexed});
    B->ArgNames({"shape", "indexed"});
    B->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_ShapeStep)->Apply(ShapeArgs);

}  // namespace

}  // namespace vx


int main(int argc, char** argv) {
    using namespace vx;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nOne collision step (CollideWith on every mesh), scan vs collision index:\n");
    for (long long N : {10000LL, 100000LL, 1000000LL})
        for (int Where : {0, 1}) {
            const std::string K = Key(N, Where);
            const auto& T = StepTimes();
            if (!T.count(K + " scan") || !T.count(K + " index")) continue;
            std::printf("  %-14s scan %12.3f ms   index %9.4f ms   speed-up %9.0fx\n", K.c_str(),
                        T.at(K + " scan") * 1e3, T.at(K + " index") * 1e3,
                        T.at(K + " scan") / T.at(K + " index"));
        }
    for (int Which = 0; Which < 4; ++Which) {
        const std::string K = kShapeNames[Which];
        const auto& T = StepTimes();
        if (!T.count(K + " scan") || !T.count(K + " index")) continue;
        std::printf("  %-14s scan %12.3f ms   index %9.4f ms   speed-up %9.0fx\n", K.c_str(), T.at(K + " scan") * 1e3,
                    T.at(K + " index") * 1e3, T.at(K + " scan") / T.at(K + " index"));
    }
    for (const auto& [N, Built] : Levels()) {
        const BuiltLevel& L = *Built;
        std::size_t Memory = 0, Groups = 0, Far = 0, Cells = 0;
        for (const auto& I : L.Indexes) {
            Memory += I->Stats().MemoryBytes;
            Groups += I->Stats().LineGroups;
            Far += I->Stats().FarLines;
            Cells += I->Stats().FarPieces;
        }
        const std::string Name = N >= 0 ? "level " + std::to_string(N) : kShapeNames[-1 - N];
        std::printf("  %-13s: %zu meshes, %lld triangles loaded, %lld kept; index build %.2f s, "
                    "%.1f MB (%.0f bytes per triangle), %zu line groups, far lines by place %zu in %zu pieces"
                    " (read %.2f s, removal %.2f s)\n",
                    Name.c_str(), L.Scene.Meshes.size(), L.Loaded, L.Kept, L.IndexSeconds, Memory / 1e6,
                    double(Memory) / double(std::max(L.Kept, 1LL)), Groups, Far, Cells, L.LoadSeconds,
                    L.RemoveSeconds);
    }
    return 0;
}
