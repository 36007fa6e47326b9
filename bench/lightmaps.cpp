// Lightmap baking: the straightforward baker against the fast one (each
// instruction-set variant), and a whole mesh baked serially against
// BuildLightmaps on all cores. Texels x lights is the unit of work: the
// counter ns_per_texel_light is the wall time of one light at one texel.
// A summary of the speed-ups closes the run.
//
//   bench_lightmaps [--benchmark_filter=...] [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "geometry/Geometry.h"
#include "lighting/Lightmap.h"
#include "lighting/LightmapFast.h"
#include "lighting/LightmapParallel.h"
#include "lighting/MeshLightmaps.h"
#include "reference/Reference.h"
#include "lighting/Lights.h"
#include "world/World.h"
#include "scene/Mesh.h"

namespace vx {

namespace {

struct Tri {
    Vec3f P1, P2, P3, Normal;
};

// Floor triangles of 40..200 world units (texel size 8: lightmaps of 16 x 16
// to 32 x 32, the usual sizes of a level), lights above them.
std::vector<Tri> FloorTriangles(std::size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(0, 4000), size(40, 200), angle(0, 6.2831853f);
    std::vector<Tri> tris;
    for (std::size_t i = 0; i < count; ++i) {
        const float x = pos(rng), y = pos(rng), s = size(rng), a = angle(rng);
        Tri t;
        t.P1 = {x, y, 0};
        t.P2 = {x + s * std::cos(a), y + s * std::sin(a), 0};
        t.P3 = {x + 0.5f * s * std::cos(a + 1.1f), y + 0.5f * s * std::sin(a + 1.1f), 0};
        t.Normal = TriangleNormal(t.P1, t.P2, t.P3);
        if (t.Normal.Z < 0) {
            std::swap(t.P2, t.P3);
            t.Normal = TriangleNormal(t.P1, t.P2, t.P3);
        }
        tris.push_back(t);
    }
    return tris;
}

// Lights above the floor (in front of every floor triangle); with Below,
// every second one is below it instead (behind: the side test drops it).
// Level: reaching 100 to 1500 units (Intensity / Falloff), so that most
// triangles are out of reach of most lights, as in a level; otherwise every
// light reaches every triangle and each light is worked at every texel.
LightList Lights(std::size_t count, bool below, bool level, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(0, 4000), height(40, 300), intensity(150, 300),
        falloff(level ? 0.2f : 0.01f, level ? 1.5f : 0.02f);
    LightList l;
    l.Count = uint16_t(count);
    for (std::size_t j = 0; j < count; ++j) {
        const float z = (below && j % 2) ? -height(rng) : height(rng);
        l.Positions.push_back({pos(rng), pos(rng), z});
        l.Params.push_back({intensity(rng), falloff(rng)});
    }
    return l;
}

using BakeFn = vx::LightmapImage (*)(const LightList&, const Vec3f&, const Vec3f&,
                                     const Vec3f&, const Vec3f&, float);

// Sets the counters of a run that did texelLights units of work per iteration.
void SetWorkCounters(benchmark::State& state, double texelLights) {
    const double total = texelLights * double(state.iterations());
    state.counters["texel_lights_per_s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
    // Rate inverted: seconds per unit; the 1e-9 makes it nanoseconds.
    state.counters["ns_per_texel_light"] = benchmark::Counter(
        total * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One triangle after another on one core.
void BakeTriangles(benchmark::State& state, const std::string& variant, std::size_t lights) {
    const std::vector<Tri> tris = FloorTriangles(64, 1);
    const LightList l = Lights(lights, false, false, 2);
    double texelLights = 0;
    for (const Tri& t : tris) {
        const vx::LightmapImage img = vx::BakeLightmapImage(l, t.P1, t.P2, t.P3, t.Normal, 8);
        texelLights += double(img.Width) * img.Height * double(lights);
    }
    for (auto _ : state) {
        for (const Tri& t : tris) {
            vx::LightmapImage img =
                variant == "reference"
                    ? vx::BakeLightmapImage(l, t.P1, t.P2, t.P3, t.Normal, 8)
                    : variant == "fast"
                          ? vx::BakeLightmapImageFast(l, t.P1, t.P2, t.P3, t.Normal, 8)
                          : vx::lightmap::BakeLightmapImageWithKernel(variant, l, t.P1, t.P2, t.P3,
                                                                      t.Normal, 8);
            benchmark::DoNotOptimize(img.Texels.data());
        }
    }
    SetWorkCounters(state, texelLights);
}

// A mesh of many triangles, half the lights behind: a plain loop over the
// reference, a plain loop over the fast baker, and BuildLightmaps. With
// level lights most are out of reach of each triangle, which only the fast
// baker notices: its ns_per_texel_light then counts lights it skipped.
void BakeMesh(benchmark::State& state, const std::string& how, bool level) {
    const std::vector<Tri> tris = FloorTriangles(4000, 3);
    const LightList l = Lights(32, true, level, 4);
    Mesh mesh;
    for (const Tri& t : tris) {
        const int32_t v = int32_t(mesh.Vertices.size());
        mesh.Vertices.insert(mesh.Vertices.end(), {t.P1, t.P2, t.P3});
        TriangleIndices f;
        f.I[0] = v;
        f.I[1] = v + 1;
        f.I[2] = v + 2;
        mesh.Faces.push_back(f);
        mesh.FaceNormals.push_back(t.Normal);
    }
    mesh.VertexCount = int32_t(mesh.Vertices.size());
    mesh.TriangleCount = int32_t(mesh.Faces.size());
    double texelLights = 0;
    for (const Tri& t : tris) {
        const vx::LightmapImage img = vx::BakeLightmapImage(l, t.P1, t.P2, t.P3, t.Normal, 8);
        texelLights += double(img.Width) * img.Height * l.Count;
    }
    unsigned sum = 0;
    const auto sink = [&sum](int32_t, const vx::LightmapImage& img) { sum += img.Texels[0]; };
    for (auto _ : state) {
        if (how == "parallel_fast") {
            vx::BakeMeshLightmaps(mesh, l, 8, sink);
        } else {
            const BakeFn fast = vx::BakeLightmapImageFast;
            const BakeFn bake = how == "serial_reference" ? vx::BakeLightmapImage : fast;
            for (const Tri& t : tris) sink(0, bake(l, t.P1, t.P2, t.P3, t.Normal, 8));
        }
        benchmark::DoNotOptimize(sum);
    }
    SetWorkCounters(state, texelLights);
    state.counters["triangles_per_s"] =
        benchmark::Counter(double(tris.size()) * double(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// The bundled level (data/), loaded as startup loads it: every mesh's
// lightmaps through BakeLightmaps (parallel, fast) or a plain loop over the
// reference, with a sink that only reads the image (no upload).
void BakeBundledLevel(benchmark::State& state, const std::string& how) {
    const bool parallel = how == "parallel_fast";
    vx::World w;
    const std::filesystem::path dir = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(VX_SOURCE_DIR) / "data");
    vx::LoadConfig(w);
    vx::LoadLevel(w, {}, nullptr);
    std::filesystem::current_path(dir);
    const LightList& lights = w.Lights;
    double triangles = 0;
    for (unsigned m = 0; m < w.Scene.MeshCount; ++m) triangles += w.Scene.Meshes[m].TriangleCount;
    unsigned sum = 0;
    const auto sink = [&sum](int32_t, const vx::LightmapImage& img) { sum += img.Texels[0]; };
    for (auto _ : state) {
        if (parallel) {
            vx::BakeLightmaps(
                w, [&](std::size_t, std::size_t t, const vx::LightmapImage& img) { sink(int32_t(t), img); },
                nullptr);
        } else {
            for (unsigned m = 0; m < w.Scene.MeshCount; ++m) {
                const Mesh& mesh = w.Scene.Meshes[m];
                for (int32_t i = 0; i < mesh.TriangleCount; ++i) {
                    const TriangleIndices& f = mesh.Faces[std::size_t(i)];
                    const BakeFn fast = vx::BakeLightmapImageFast;
                    const BakeFn bake = how == "serial_reference" ? vx::BakeLightmapImage : fast;
                    sink(i,
                         bake(lights, mesh.Vertices[f[0]], mesh.Vertices[f[1]],
                              mesh.Vertices[f[2]], mesh.FaceNormals[std::size_t(i)],
                              w.Video.LightmapTexelSize));
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["triangles"] = triangles;
    state.counters["triangles_per_s"] =
        benchmark::Counter(triangles * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Prints the runs as usual and keeps each one's ns_per_texel_light (the mean
// when repeated) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "mean") continue;
            const auto it = r.counters.find("ns_per_texel_light");
            if (it != r.counters.end()) nsPer[r.run_name.function_name] = it->second.value;
            msPer[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> nsPer;
    std::map<std::string, double> msPer;  // real time per iteration, in the run's unit
};

}  // namespace

}  // namespace vx


int main(int argc, char** argv) {
    using namespace vx;
    benchmark::Initialize(&argc, argv);
    std::vector<std::string> variants = {"reference", "fast"};
    for (const std::string& k : vx::lightmap::FastKernelNames()) variants.push_back(k);
    const std::size_t lightCounts[] = {4, 16, 64};
    for (std::size_t n : lightCounts)
        for (const std::string& v : variants)
            benchmark::RegisterBenchmark(("bake/" + v + "/lights:" + std::to_string(n)).c_str(),
                                         BakeTriangles, v, n)
                ->Unit(benchmark::kMicrosecond);
    const char* meshes[] = {"mesh4000_all_reach", "mesh4000_level"};
    const char* hows[] = {"serial_reference", "serial_fast", "parallel_fast"};
    for (const char* mesh : meshes)
        for (const char* how : hows)
            benchmark::RegisterBenchmark((std::string(mesh) + "/" + how).c_str(), BakeMesh,
                                         std::string(how), mesh == meshes[1])
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();

    for (const char* how : hows)
        benchmark::RegisterBenchmark((std::string("bundled_level/") + how).c_str(),
                                     BakeBundledLevel, std::string(how))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nns per texel-light (lower is better), speed-up over the reference:\n");
    const auto show = [&](const std::string& name, const std::string& base) {
        const auto it = reporter.nsPer.find(name);
        const auto b = reporter.nsPer.find(base);
        if (it == reporter.nsPer.end()) return;
        std::printf("  %-40s %8.3f ns", name.c_str(), it->second);
        if (b != reporter.nsPer.end() && it->second > 0)
            std::printf("   x%.2f", b->second / it->second);
        std::printf("\n");
    };
    for (std::size_t n : lightCounts)
        for (const std::string& v : variants) {
            const std::string suffix = "/lights:" + std::to_string(n);
            show("bake/" + v + suffix, "bake/reference" + suffix);
        }
    for (const char* mesh : meshes)
        for (const char* how : hows)
            show(std::string(mesh) + "/" + how, std::string(mesh) + "/serial_reference");
    std::printf("milliseconds for the bundled level's lightmaps, speed-up over the reference:\n");
    const auto ref = reporter.msPer.find("bundled_level/serial_reference");
    for (const char* how : hows) {
        const auto it = reporter.msPer.find(std::string("bundled_level/") + how);
        if (it == reporter.msPer.end() || ref == reporter.msPer.end()) continue;
        std::printf("  %-40s %8.2f ms   x%.2f\n", it->first.c_str(), it->second,
                    ref->second / it->second);
    }
    std::printf("  (%u hardware threads)\n", std::thread::hardware_concurrency());
    benchmark::Shutdown();
    return 0;
}
