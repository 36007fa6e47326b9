// Hidden-triangle removal on the stress levels (10k and 100k triangles):
// RemoveHiddenTrianglesScan (every ordered pair, every triangle, every plane)
// against RemoveHiddenTriangles. Both must leave the same meshes; the program
// checks that before timing and prints the speed-up at the end.
//
// bench_removal --scene FILE [--repeat N] instead loads a scene file (the big
// stress levels that vxtool stress writes), then times the removal and the
// collision index build on fresh copies, best of N runs, and prints hashes of
// what they made: the kept triangles of every mesh in order, and every
// mesh's index bit for bit. Two builds must print the same hashes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/TextReader.h"
#include "reference/Reference.h"
#include "scene/Level.h"
#include "scene/MeshBVH.h"
#include "tools/levelgen/StressLevel.h"

namespace vx {

namespace {

// The level as the scene loader leaves it, before removal.
const std::vector<Mesh>& Loaded(long long Triangles) {
    // Filled once per triangle count and kept until the program ends, so the scan and fast runs
    // for a count start from the same meshes and the returned reference stays valid when another
    // count is added.
    static std::map<long long, std::unique_ptr<std::vector<Mesh>>> Cache;
    auto& Slot = Cache[Triangles];
    if (!Slot) {
        const levelgen::stress::Level Gen = levelgen::stress::BuildLevel(Triangles, 1);
        Slot = std::make_unique<std::vector<Mesh>>(Gen.Meshes.size());
        for (std::size_t i = 0; i < Gen.Meshes.size(); ++i) {
            // Each generated mesh is written out as text and parsed back, so what gets timed is
            // what the reader produces, not the generator's own structures.
            std::ostringstream Text;
            levelgen::stress::WriteBlock(Text, Gen.Meshes[i]);
            vx::TextReader Reader = vx::TextReader::FromString(Text.str(), Gen.Meshes[i].Name);
            (*Slot)[i].ReadFromText(Reader);
        }
    }
    return *Slot;
}

// Makes a deep copy because removal edits the meshes in place; without it the cached level would
// already be thinned for the next run. MeshCount is 16 bits wide, so this holds for up to 65535
// meshes.
Level SceneOf(const std::vector<Mesh>& Meshes) {
    Level Scene;
    Scene.Meshes = Meshes;
    Scene.MeshCount = uint16_t(Meshes.size());
    return Scene;
}

// Strict comparison: the same triangles in another order count as different. Faces and normals are
// compared as raw bytes, so 0.0 and -0.0 differ. Of the bounds only MaxX and MinZ are looked at.
// FaceNormals is read at each face's position, so it must be at least as long as Faces.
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

// Mean seconds per removal, keyed like "10000 scan" or "10000 fast". BM_Removal writes it and main
// reads it after the benchmarks have run.
std::map<std::string, double>& Times() {
    static std::map<std::string, double> T;
    return T;
}

void BM_Removal(benchmark::State& State) {
    const long long Triangles = State.range(0);
    const bool Fast = State.range(1) != 0;
    const std::vector<Mesh>& Meshes = Loaded(Triangles);
    {
        // The check stays outside the timed loop, and its two copies are freed at the end of this
        // block, before timing starts.
        Level A = SceneOf(Meshes), B = SceneOf(Meshes);
        RemoveHiddenTrianglesScan(A);
        B.RemoveHiddenTriangles();
        if (!SameMeshes(A, B)) {
            // Returning here records no entry in Times, so main has no pair to print for this
            // count.
            State.SkipWithError("the fast removal keeps other triangles than the scan");
            return;
        }
        long long Kept = 0;
        for (const Mesh& M : A.Meshes) Kept += M.TriangleCount;
        State.counters["kept"] = double(Kept);
    }
    double Spent = 0;
    for (auto _ : State) {
        // Every iteration needs an untouched copy, and copying a large level would otherwise be
        // counted as removal time.
        State.PauseTiming();
        Level Scene = SceneOf(Meshes);
        State.ResumeTiming();
        const auto T0 = std::chrono::steady_clock::now();
        if (Fast) Scene.RemoveHiddenTriangles();
        else RemoveHiddenTrianglesScan(Scene);
        // Taken right after the removal, so Spent leaves out destroying Scene, which happens at
        // the end of the loop body with the library's timer running.
        Spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
        benchmark::DoNotOptimize(Scene.Meshes.data());
    }
    // The library may call this function several times with different iteration counts; the last
    // call overwrites the earlier ones. The key text must match what main builds.
    Times()[std::to_string(Triangles) + (Fast ? " fast" : " scan")] = Spent / double(State.iterations());
    State.counters["meshes"] = double(Meshes.size());
}

// Gives four runs, each count with scan (0) and fast (1). A count added here also needs adding to
// the list in main to appear in the summary.
BENCHMARK(BM_Removal)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->ArgNames({"triangles", "fast"})
    ->Unit(benchmark::kMillisecond);

uint64_t Hash(uint64_t H, const void* Data, std::size_t Size) { return HashBytes(H, Data, Size); }

template <class T>
uint64_t HashVector(uint64_t H, const std::vector<T>& V) {
    // The length goes in first so that neighbouring vectors can't blur together: {1,2},{3} and
    // {1},{2,3} hold the same bytes but hash differently. Elements are hashed as raw memory, so T
    // must hold no pointers or padding.
    const uint64_t Size = V.size();
    H = Hash(H, &Size, sizeof Size);
    return Hash(H, V.data(), V.size() * sizeof(T));
}

// Everything the removal leaves in the meshes.
uint64_t KeptHash(const Level& Scene) {
    uint64_t H = 0xcbf29ce484222325ull;
    for (const Mesh& M : Scene.Meshes) {
        const int32_t Counts[3] = {M.TriangleCount, M.VertexCount, M.TexCoordCount};
        H = Hash(H, Counts, sizeof Counts);
        H = HashVector(H, M.Faces);
        H = HashVector(H, M.FaceNormals);
        H = HashVector(H, M.FaceTexCoords);
        H = HashVector(H, M.FaceColors);
        H = HashVector(H, M.KeepFlags);
        const float B[6] = {M.MaxX, M.MaxY, M.MaxZ, M.MinX, M.MinY, M.MinZ};
        const int32_t I[6] = {M.MaxXIndex, M.MaxYIndex, M.MaxZIndex, M.MinXIndex, M.MinYIndex, M.MinZIndex};
        H = Hash(H, B, sizeof B);
        H = Hash(H, I, sizeof I);
    }
    return H;
}

uint64_t IndexHash(const Level& Scene) {
    uint64_t H = 0xcbf29ce484222325ull;
    for (const Mesh& M : Scene.Meshes) {
        // A mesh without an index still adds a zero, so which mesh lacks one affects the result.
        const uint64_t X = M.CollisionIndex ? M.CollisionIndex->ContentHash() : 0;
        H = Hash(H, &X, sizeof X);
    }
    return H;
}

double Seconds(std::chrono::steady_clock::time_point Since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Since).count();
}

// Loads the file once and gives each run its own copy. Returns 1 as soon as a run's hashes differ,
// else 0. Repeat must be at least 1, or the best times keep their 1e30 start value.
int RunSceneFile(const std::string& File, int Repeat) {
    Level Loaded;
    Loaded.DecodeTextures = false;
    auto T0 = std::chrono::steady_clock::now();
    Loaded.LoadFromFile(File, {});
    std::printf("%s: %zu meshes, %lld triangles, loaded in %.2f s\n", File.c_str(), Loaded.Meshes.size(),
                (long long)Loaded.TriangleTotal(), Seconds(T0));
    double BestRemoval = 1e30, BestIndexes = 1e30;
    uint64_t Kept = 0, Indexes = 0;
    long long KeptTriangles = 0;
    for (int r = 0; r < Repeat; ++r) {
        Level Scene;
        Scene.Meshes = Loaded.Meshes;
        Scene.MeshCount = Loaded.MeshCount;
        // Processor time too (all threads): on a busy machine the wall
        // clock says little.
        std::clock_t C0 = std::clock();
        T0 = std::chrono::steady_clock::now();
        Scene.RemoveHiddenTriangles();
        const double Removal = Seconds(T0);
        // Can exceed the wall time: four threads busy for 0.5 s each give about 2 s here.
        const double RemovalCpu = double(std::clock() - C0) / CLOCKS_PER_SEC;
        C0 = std::clock();
        T0 = std::chrono::steady_clock::now();
        // Runs after the removal, so the indexes are built from the thinned meshes.
        Scene.BuildCollisionIndexes();
        const double Build = Seconds(T0);
        const double BuildCpu = double(std::clock() - C0) / CLOCKS_PER_SEC;
        // The two minimums are independent and may come from different runs.
        BestRemoval = std::min(BestRemoval, Removal);
        BestIndexes = std::min(BestIndexes, Build);
        const uint64_t K = KeptHash(Scene), I = IndexHash(Scene);
        // Run 0 has nothing to compare with. Later runs compare with the one before, which equals
        // run 0 because any mismatch has already returned.
        if (r > 0 && (K != Kept || I != Indexes)) {
            std::printf("run %d made something else than run 0\n", r);
            return 1;
        }
        Kept = K;
        Indexes = I;
        KeptTriangles = Scene.TriangleTotal();
        std::printf("  run %d: removal %.3f s (processor %.3f s), collision indexes %.3f s (processor %.3f s)\n",
                    r, Removal, RemovalCpu, Build, BuildCpu);
        std::fflush(stdout);
    }
    std::printf("best: removal %.3f s, collision indexes %.3f s\n", BestRemoval, BestIndexes);
    std::printf("kept %lld triangles, kept hash %016llx, index hash %016llx\n", KeptTriangles,
                (unsigned long long)Kept, (unsigned long long)Indexes);
    return 0;
}

}  // namespace

}  // namespace vx


int main(int argc, char** argv) {
    using namespace vx;
    if (argc >= 3 && std::strcmp(argv[1], "--scene") == 0) {
        int Repeat = 3;
        // Arguments are positional: --repeat counts only straight after the file name. atoi gives
        // 0 for text that isn't a number, which is raised to one run.
        if (argc >= 5 && std::strcmp(argv[3], "--repeat") == 0) Repeat = std::max(1, std::atoi(argv[4]));
        return RunSceneFile(argv[2], Repeat);
    }
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows; anything left over, such as --scene without a file,
    // ends the program here.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nHidden-triangle removal, straightforward vs fast:\n");
    for (long long N : {10000LL, 100000LL}) {
        const std::string K = std::to_string(N);
        // A benchmark filter can leave out either run. Skipping the row then keeps the at() calls
        // below from throwing.
        if (!Times().count(K + " scan") || !Times().count(K + " fast")) continue;
        // Seconds become milliseconds: 0.5 scan and 0.02 fast print as 500.00 ms, 20.00 ms and
        // 25.0x.
        std::printf("  %-7s scan %10.2f ms   fast %8.2f ms   speed-up %7.1fx\n", K.c_str(),
                    Times().at(K + " scan") * 1e3, Times().at(K + " fast") * 1e3,
                    Times().at(K + " scan") / Times().at(K + " fast"));
    }
    return 0;
}
