// Hidden-triangle removal on the stress levels (10k and 100k triangles):
// RemoveHiddenTrianglesScan (every ordered pair, every triangle, every plane)
// against RemoveHiddenTriangles. Both must leave the same meshes; the program
// checks that before timing and prints the speed-up at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/TextReader.h"
#include "reference/Reference.h"
#include "scene/Level.h"
#include "tools/levelgen/StressLevel.h"

namespace vx {

namespace {

// The level as the scene loader leaves it, before removal.
const std::vector<Mesh>& Loaded(long long Triangles) {
    static std::map<long long, std::unique_ptr<std::vector<Mesh>>> Cache;
    auto& Slot = Cache[Triangles];
    if (!Slot) {
        const levelgen::stress::Level Gen = levelgen::stress::BuildLevel(Triangles, 1);
        Slot = std::make_unique<std::vector<Mesh>>(Gen.Meshes.size());
        for (std::size_t i = 0; i < Gen.Meshes.size(); ++i) {
            std::ostringstream Text;
            levelgen::stress::WriteBlock(Text, Gen.Meshes[i]);
            vx::TextReader Reader = vx::TextReader::FromString(Text.str(), Gen.Meshes[i].Name);
            (*Slot)[i].ReadFromText(Reader);
        }
    }
    return *Slot;
}

Level SceneOf(const std::vector<Mesh>& Meshes) {
    Level Scene;
    Scene.Meshes = Meshes;
    Scene.MeshCount = uint16_t(Meshes.size());
    return Scene;
}

bool SameMeshes(const Level& A, const Level& B) {
    if (A.Meshes.size() != B.Meshes.size()) return false;
    for (std::size_t m = 0; m < A.Meshes.size(); ++m) {
        const Mesh& X = A.Meshes[m];
        const Mesh& Y = B.Meshes[m];
        if (X.TriangleCount != Y.TriangleCount || X.Faces.size() != Y.Faces.size() ||
            X.KeepFlags != Y.KeepFlags || X.MaxX != Y.MaxX || X.MinZ != Y.MinZ)
            return false;
        for (std::size_t t = 0; t < X.Faces.size(); ++t)
            if (std::memcmp(&X.Faces[t], &Y.Faces[t], sizeof(TriangleIndices)) != 0 ||
                std::memcmp(&X.FaceNormals[t], &Y.FaceNormals[t], sizeof(Vec3f)) != 0)
                return false;
    }
    return true;
}

std::map<std::string, double>& Times() {
    static std::map<std::string, double> T;
    return T;
}

void BM_Removal(benchmark::State& State) {
    const long long Triangles = State.range(0);
    const bool Fast = State.range(1) != 0;
    const std::vector<Mesh>& Meshes = Loaded(Triangles);
    {
        Level A = SceneOf(Meshes), B = SceneOf(Meshes);
        RemoveHiddenTrianglesScan(A);
        B.RemoveHiddenTriangles();
        if (!SameMeshes(A, B)) {
            State.SkipWithError("the fast removal keeps other triangles than the scan");
            return;
        }
        long long Kept = 0;
        for (const Mesh& M : A.Meshes) Kept += M.TriangleCount;
        State.counters["kept"] = double(Kept);
    }
    double Spent = 0;
    for (auto _ : State) {
        State.PauseTiming();
        Level Scene = SceneOf(Meshes);
        State.ResumeTiming();
        const auto T0 = std::chrono::steady_clock::now();
        if (Fast) Scene.RemoveHiddenTriangles();
        else RemoveHiddenTrianglesScan(Scene);
        Spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
        benchmark::DoNotOptimize(Scene.Meshes.data());
    }
    Times()[std::to_string(Triangles) + (Fast ? " fast" : " scan")] = Spent / double(State.iterations());
    State.counters["meshes"] = double(Meshes.size());
}

BENCHMARK(BM_Removal)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->ArgNames({"triangles", "fast"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace vx


int main(int argc, char** argv) {
    using namespace vx;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nHidden-triangle removal, straightforward vs fast:\n");
    for (long long N : {10000LL, 100000LL}) {
        const std::string K = std::to_string(N);
        if (!Times().count(K + " scan") || !Times().count(K + " fast")) continue;
        std::printf("  %-7s scan %10.2f ms   fast %8.2f ms   speed-up %7.1fx\n", K.c_str(),
                    Times().at(K + " scan") * 1e3, Times().at(K + " fast") * 1e3,
                    Times().at(K + " scan") / Times().at(K + " fast"));
    }
    return 0;
}
