// Scene loading: Level::LoadFromFile on a stress level (reading the file,
// counting the blocks, converting every number, the normals and bounds).
//
// Without arguments, Google Benchmark times the load of stress levels of 100k
// and 1M triangles written to a scratch file first (textures not decoded).
//
// bench_sceneload --scene FILE [--repeat N] loads a scene file instead (the
// big stress levels that vxtool stress writes), best of N runs, and prints a
// hash of every mesh array bit for bit: two builds must print the same hash.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "scene/Level.h"
#include "tools/levelgen/StressLevel.h"

namespace vx {

namespace {

// FNV-1a over the bytes of every array and count of the level's meshes.
struct Hash {
    uint64_t Value = 1469598103934665603ull;
    void Bytes(const void* Data, std::size_t Size) {
        const unsigned char* P = static_cast<const unsigned char*>(Data);
        for (std::size_t I = 0; I < Size; ++I) {
            Value ^= P[I];
            Value *= 1099511628211ull;
        }
    }
    template <class T>
    void Array(const std::vector<T>& V) {
        const uint64_t N = V.size();
        Bytes(&N, sizeof N);
        if (N) Bytes(V.data(), V.size() * sizeof(T));
    }
};

uint64_t LevelHash(const Level& L) {
    Hash H;
    H.Bytes(&L.MeshCount, sizeof L.MeshCount);
    H.Bytes(&L.TextureCount, sizeof L.TextureCount);
    H.Array(L.MeshTextureIndexes);
    for (const std::string& Name : L.TextureNames) H.Bytes(Name.c_str(), Name.size() + 1);
    for (const Mesh& M : L.Meshes) {
        const float Bounds[] = {M.MaxX, M.MaxY, M.MaxZ, M.MinX, M.MinY, M.MinZ};
        const int32_t Ints[] = {M.MaxXIndex,     M.MaxYIndex,    M.MaxZIndex,     M.MinXIndex,
                                M.MinYIndex,     M.MinZIndex,    int32_t(M.PrimitiveMode),
                                M.VertexCount,   M.TriangleCount, M.TexCoordCount, M.ColorCount,
                                M.PerVertexNormals, M.Textured};
        H.Bytes(Bounds, sizeof Bounds);
        H.Bytes(Ints, sizeof Ints);
        H.Array(M.Vertices);
        H.Array(M.Faces);
        H.Array(M.VertexNormals);
        H.Array(M.FaceNormals);
        H.Array(M.TexCoords);
        H.Array(M.FaceTexCoords);
        H.Array(M.Colors);
        H.Array(M.FaceColors);
        H.Array(M.VertexMarks);
        H.Array(M.KeepFlags);
    }
    return H.Value;
}

double Seconds(std::chrono::steady_clock::time_point From) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - From).count();
}

int RunSceneFile(const std::string& File, int Repeat) {
    double Best = 1e30;
    uint64_t First = 0;
    for (int R = 0; R < Repeat; ++R) {
        Level Scene;
        Scene.DecodeTextures = false;
        const auto T0 = std::chrono::steady_clock::now();
        Scene.LoadFromFile(File, {});
        Best = std::min(Best, Seconds(T0));
        const uint64_t H = LevelHash(Scene);
        if (R == 0) First = H;
        if (H != First) {
            std::fprintf(stderr, "run %d loaded different meshes\n", R + 1);
            return 1;
        }
        if (R == 0)
            std::printf("%s: %u meshes, %lld triangles, hash %016llx\n", File.c_str(),
                        unsigned(Scene.MeshCount), static_cast<long long>(Scene.TriangleTotal()),
                        static_cast<unsigned long long>(H));
    }
    std::printf("load: best of %d %.3f s\n", Repeat, Best);
    return 0;
}

// Scratch files written so far, by triangle count.
std::map<long long, std::string>& ScratchFiles() {
    static std::map<long long, std::string> Files;
    return Files;
}

// A stress level of about Triangles triangles in a scratch file, written once.
const std::string& SceneFile(long long Triangles) {
    std::string& Path = ScratchFiles()[Triangles];
    if (Path.empty()) {
        const char* Tmp = std::getenv("TMPDIR");
        Path = std::string(Tmp && *Tmp ? Tmp : "/tmp") + "/bench_sceneload_" +
               std::to_string(::getpid()) + "_" + std::to_string(Triangles) + ".gms";
        std::ofstream Out(Path, std::ios::binary);
        levelgen::stress::WriteScene(Out, levelgen::stress::BuildLevel(Triangles, 1), "t.bmp");
    }
    return Path;
}

void BM_LoadScene(benchmark::State& State) {
    const std::string& File = SceneFile(State.range(0));
    for (auto _ : State) {
        Level Scene;
        Scene.DecodeTextures = false;
        Scene.LoadFromFile(File, {});
        benchmark::DoNotOptimize(Scene.Meshes.data());
    }
}
BENCHMARK(BM_LoadScene)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace vx

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--scene") == 0) {
        int Repeat = 3;
        if (argc >= 5 && std::strcmp(argv[3], "--repeat") == 0) Repeat = std::max(1, std::atoi(argv[4]));
        return vx::RunSceneFile(argv[2], Repeat);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& File : vx::ScratchFiles()) std::remove(File.second.c_str());
    return 0;
}
