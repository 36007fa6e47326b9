// One collision step of the player body on the stress levels (10k, 100k and
// 1M triangles): the scan of every triangle in order against the meshes'
// collision indexes. The step is the collision pass of the per-frame step:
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

void BM_CollisionStep(benchmark::State& State) {
    const long long Triangles = State.range(0);
    const int Where = int(State.range(1));
    const bool Indexed = State.range(2) != 0;
    BuiltLevel& L = GetLevel(Triangles);

    PlayerBody Start = Ball();
    Start.Position = Spot(Where);
    Start.Velocity = Vec3f{};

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
            return;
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
    const double PerStep = Seconds(T0) / double(State.iterations());
    UseIndexes(L, true);
    StepTimes()[Key(Triangles, Where) + (Indexed ? " index" : " scan")] = PerStep;
    State.counters["triangles"] = double(L.Kept);
    State.counters["meshes"] = double(L.Scene.Meshes.size());
}

void Args(benchmark::internal::Benchmark* B) {
    for (long long N : {10000LL, 100000LL, 1000000LL})
        for (int Where : {0, 1})
            for (int Indexed : {0, 1}) B->Args({N, Where, Indexed});
    B->ArgNames({"triangles", "spot", "indexed"});
    B->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_CollisionStep)->Apply(Args);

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
    for (const auto& [N, Built] : Levels()) {
        const BuiltLevel& L = *Built;
        std::size_t Memory = 0, Groups = 0;
        for (const auto& I : L.Indexes) {
            Memory += I->Stats().MemoryBytes;
            Groups += I->Stats().LineGroups;
        }
        std::printf("  level %7lld: %zu meshes, %lld triangles loaded, %lld kept; index build %.2f s, "
                    "%.1f MB, %zu line groups (read %.2f s, removal %.2f s)\n",
                    N, L.Scene.Meshes.size(), L.Loaded, L.Kept, L.IndexSeconds, Memory / 1e6, Groups,
                    L.LoadSeconds, L.RemoveSeconds);
    }
    return 0;
}
