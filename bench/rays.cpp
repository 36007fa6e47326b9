// Shadow segments on one core: RayScene (the lightmap baker's ray engine)
// against Intel Embree 3 on the same triangles and the same segments, and
// the scan of every triangle on a few of them. The counter rays_per_s is
// segments answered per second of one thread; a summary of the rates and
// their ratio to Embree closes the run.
//
// Levels: the bundled level (data/, loaded as at startup) and the stress
// level of about 100k triangles (hidden triangles removed). Segments: from
// random points on random kept triangles (fixed seed) to every light in front
// of the triangle and within its reach, the baker's shadow rays, each
// ignoring its own triangle. RayScene and the scan must agree on every
// segment before anything is timed; Embree's answers are counted against
// them (its test differs on segments through edges and corners).
//
// Embree: one triangle geometry per mesh, one scene, built on one thread;
// rtcOccluded1 with the direction normalised and tfar the segment's length.
// "embree" and "embree_robust" (RTC_SCENE_FLAG_ROBUST) ignore the segment's
// own triangle with an occlusion filter, as RayScene does; "embree_offset"
// starts the ray a little way out instead (tnear 1e-3 of the length, no
// filter), the usual cheaper way.
//
//   bench_rays [--benchmark_filter=...] [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifdef VX_HAVE_EMBREE
#include <embree3/rtcore.h>
#endif

#include "config/TextReader.h"
#include "lighting/LightmapLayout.h"
#include "lighting/Lights.h"
#include "lighting/RayScene.h"
#include "scene/Level.h"
#include "tools/levelgen/StressLevel.h"
#include "world/World.h"

namespace vx {

namespace {

constexpr std::size_t kRays = 200000;     // segments per level
constexpr std::size_t kScanRays = 200;    // of them, for the scan

struct Segment {
    Vec3f From, To;
    int32_t Mesh, Triangle;
};

struct Bench {
    std::vector<Mesh> Meshes;
    LightList Lights;
    std::vector<Segment> Segments;
    std::unique_ptr<RayScene> Scene;
    double BuildSeconds = 0;
    long long Blocked = 0;  // RayScene's answers
    std::vector<char> Answers;
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The baker's shadow rays: a random point on a random kept triangle to each
// light in front of it and within reach, until kRays.
std::vector<Segment> ShadowSegments(const std::vector<Mesh>& meshes, const LightList& lights) {
    std::vector<std::pair<int32_t, int32_t>> triangles;
    for (std::size_t m = 0; m < meshes.size(); ++m)
        for (int32_t t = 0; t < meshes[m].TriangleCount; ++t) triangles.emplace_back(int32_t(m), t);
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<Segment> out;
    const std::size_t count = std::min<std::size_t>(lights.Count, lights.Positions.size());
    for (int attempt = 0; out.size() < kRays && attempt < 10000000; ++attempt) {
        const auto [m, t] = triangles[rng() % triangles.size()];
        const Mesh& mesh = meshes[std::size_t(m)];
        const TriangleIndices& f = mesh.Faces[std::size_t(t)];
        const Vec3f& a = mesh.Vertices[std::size_t(f[0])];
        const Vec3f& b = mesh.Vertices[std::size_t(f[1])];
        const Vec3f& c = mesh.Vertices[std::size_t(f[2])];
        float u = unit(rng), v = unit(rng);
        if (u + v > 1) u = 1 - u, v = 1 - v;
        const Vec3f p{a.X + u * (b.X - a.X) + v * (c.X - a.X), a.Y + u * (b.Y - a.Y) + v * (c.Y - a.Y),
                      a.Z + u * (b.Z - a.Z) + v * (c.Z - a.Z)};
        for (std::size_t j = 0; j < count && out.size() < kRays; ++j) {
            const Vec3f& l = lights.Positions[j];
            if (!lightmap::LightInFront(a, mesh.FaceNormals[std::size_t(t)], l)) continue;
            const double dx = double(l.X) - p.X, dy = double(l.Y) - p.Y, dz = double(l.Z) - p.Z;
            const LightParams& lp = lights.Params[j];
            if (std::sqrt(dx * dx + dy * dy + dz * dz) * lp.Falloff >= lp.Intensity) continue;
            out.push_back({p, l, m, t});
        }
    }
    return out;
}

void Prepare(Bench& b) {
    b.Segments = ShadowSegments(b.Meshes, b.Lights);
    const auto t0 = std::chrono::steady_clock::now();
    b.Scene = std::make_unique<RayScene>(b.Meshes);
    b.BuildSeconds = Seconds(t0);
    for (const Segment& s : b.Segments) {
        b.Answers.push_back(b.Scene->Occluded(s.From, s.To, s.Mesh, s.Triangle));
        b.Blocked += b.Answers.back();
    }
}

std::map<std::string, std::unique_ptr<Bench>>& Benches() {
    static std::map<std::string, std::unique_ptr<Bench>> cache;
    return cache;
}

Bench& GetBench(const std::string& level) {
    auto& slot = Benches()[level];
    if (slot) return *slot;
    slot = std::make_unique<Bench>();
    Bench& b = *slot;
    if (level == "bundled") {
        World w;
        const std::filesystem::path dir = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(VX_SOURCE_DIR) / "data");
        LoadConfig(w);
        LoadLevel(w, {}, nullptr);
        std::filesystem::current_path(dir);
        b.Meshes = w.Scene.Meshes;
        b.Lights = w.Lights;
    } else {
        const levelgen::stress::Level gen = levelgen::stress::BuildLevel(100000, 1);
        Level scene;
        scene.Meshes.resize(gen.Meshes.size());
        for (std::size_t i = 0; i < gen.Meshes.size(); ++i) {
            std::ostringstream text;
            levelgen::stress::WriteBlock(text, gen.Meshes[i]);
            TextReader reader = TextReader::FromString(text.str(), gen.Meshes[i].Name);
            scene.Meshes[i].ReadFromText(reader);
        }
        scene.MeshCount = uint16_t(scene.Meshes.size());
        scene.RemoveHiddenTriangles();
        b.Meshes = scene.Meshes;
        std::ostringstream text;
        levelgen::stress::WriteLights(text, gen);
        const std::string path =
            (std::filesystem::temp_directory_path() / "vx_bench_rays_lights.txt").string();
        {
            std::FILE* f = std::fopen(path.c_str(), "w");
            std::fputs(text.str().c_str(), f);
            std::fclose(f);
        }
        b.Lights.LoadFromFile(path);
        std::filesystem::remove(path);
    }
    Prepare(b);
    return b;
}

std::map<std::string, double>& Rates() {
    static std::map<std::string, double> r;
    return r;
}

void SetRays(benchmark::State& state, const std::string& key, std::size_t rays, double seconds) {
    const double total = double(rays) * double(state.iterations());
    state.counters["rays_per_s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
    Rates()[key] = total / seconds;
}

void BM_RayScene(benchmark::State& state, const std::string& level) {
    Bench& b = GetBench(level);
    // The tree and the scan agree on the first segments.
    for (std::size_t i = 0; i < kScanRays && i < b.Segments.size(); ++i) {
        const Segment& s = b.Segments[i];
        if (b.Scene->OccludedScan(s.From, s.To, s.Mesh, s.Triangle) != bool(b.Answers[i])) {
            state.SkipWithError("RayScene differs from the scan");
            return;
        }
    }
    long long blocked = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (const Segment& s : b.Segments)
            blocked += b.Scene->Occluded(s.From, s.To, s.Mesh, s.Triangle);
    const double seconds = Seconds(t0);
    benchmark::DoNotOptimize(blocked);
    SetRays(state, level + " rayscene", b.Segments.size(), seconds);
    state.counters["triangles"] = double(b.Scene->TriangleCount());
    state.counters["blocked_share"] = double(b.Blocked) / double(b.Segments.size());
    state.counters["build_ms"] = b.BuildSeconds * 1e3;
    state.counters["MB"] = double(b.Scene->MemoryBytes()) / 1e6;
}

void BM_Scan(benchmark::State& state, const std::string& level) {
    Bench& b = GetBench(level);
    const std::size_t n = std::min(kScanRays, b.Segments.size());
    long long blocked = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (std::size_t i = 0; i < n; ++i) {
            const Segment& s = b.Segments[i];
            blocked += b.Scene->OccludedScan(s.From, s.To, s.Mesh, s.Triangle);
        }
    const double seconds = Seconds(t0);
    benchmark::DoNotOptimize(blocked);
    SetRays(state, level + " scan", n, seconds);
}

#ifdef VX_HAVE_EMBREE
// The context handed to the occlusion filter: the triangle to ignore.
struct IgnoreContext {
    RTCIntersectContext Context;
    unsigned Geometry = RTC_INVALID_GEOMETRY_ID;
    unsigned Primitive = RTC_INVALID_GEOMETRY_ID;
};

void IgnoreOwnTriangle(const RTCFilterFunctionNArguments* args) {
    const auto* ctx = reinterpret_cast<const IgnoreContext*>(args->context);
    for (unsigned i = 0; i < args->N; ++i) {
        if (args->valid[i] != -1) continue;
        if (RTCHitN_geomID(args->hit, args->N, i) == ctx->Geometry &&
            RTCHitN_primID(args->hit, args->N, i) == ctx->Primitive)
            args->valid[i] = 0;
    }
}

struct EmbreeScene {
    RTCDevice Device = nullptr;
    RTCScene Scene = nullptr;
    double BuildSeconds = 0;

    EmbreeScene(const std::vector<Mesh>& meshes, RTCSceneFlags flags, bool filter) {
        Device = rtcNewDevice("threads=1");
        const auto t0 = std::chrono::steady_clock::now();
        Scene = rtcNewScene(Device);
        rtcSetSceneFlags(Scene, flags);
        for (std::size_t m = 0; m < meshes.size(); ++m) {
            const Mesh& mesh = meshes[m];
            RTCGeometry g = rtcNewGeometry(Device, RTC_GEOMETRY_TYPE_TRIANGLE);
            auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(
                g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float),
                std::max<std::size_t>(1, mesh.Vertices.size())));
            for (std::size_t i = 0; i < mesh.Vertices.size(); ++i) {
                v[3 * i] = mesh.Vertices[i].X;
                v[3 * i + 1] = mesh.Vertices[i].Y;
                v[3 * i + 2] = mesh.Vertices[i].Z;
            }
            const std::size_t count = std::size_t(std::max(0, mesh.TriangleCount));
            auto* idx = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
                g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), count));
            for (std::size_t t = 0; t < count; ++t)
                for (int k = 0; k < 3; ++k) idx[3 * t + std::size_t(k)] = unsigned(mesh.Faces[t][k]);
            if (filter) rtcSetGeometryOccludedFilterFunction(g, IgnoreOwnTriangle);
            rtcCommitGeometry(g);
            rtcAttachGeometryByID(Scene, g, unsigned(m));  // geometry id = mesh index
            rtcReleaseGeometry(g);
        }
        rtcCommitScene(Scene);
        BuildSeconds = Seconds(t0);
    }
    ~EmbreeScene() {
        rtcReleaseScene(Scene);
        rtcReleaseDevice(Device);
    }

    bool Occluded(const Segment& s, bool filter) const {
        IgnoreContext ctx;
        rtcInitIntersectContext(&ctx.Context);
        ctx.Geometry = unsigned(s.Mesh);
        ctx.Primitive = unsigned(s.Triangle);
        const float dx = s.To.X - s.From.X, dy = s.To.Y - s.From.Y, dz = s.To.Z - s.From.Z;
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        RTCRay ray;
        ray.org_x = s.From.X;
        ray.org_y = s.From.Y;
        ray.org_z = s.From.Z;
        ray.dir_x = dx / length;
        ray.dir_y = dy / length;
        ray.dir_z = dz / length;
        ray.tnear = filter ? 0.0f : 1e-3f * length;
        ray.tfar = length;
        ray.time = 0;
        ray.mask = 0xffffffffu;
        ray.id = 0;
        ray.flags = 0;
        rtcOccluded1(Scene, &ctx.Context, &ray);
        return ray.tfar < 0;  // set to -inf when blocked
    }
};

void BM_Embree(benchmark::State& state, const std::string& level, const std::string& how) {
    Bench& b = GetBench(level);
    const bool filter = how != "offset";
    const EmbreeScene scene(b.Meshes, how == "robust" ? RTC_SCENE_FLAG_ROBUST : RTC_SCENE_FLAG_NONE,
                            filter);
    long long differ = 0;
    for (std::size_t i = 0; i < b.Segments.size(); ++i)
        differ += scene.Occluded(b.Segments[i], filter) != bool(b.Answers[i]);
    long long blocked = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (const Segment& s : b.Segments) blocked += scene.Occluded(s, filter);
    const double seconds = Seconds(t0);
    benchmark::DoNotOptimize(blocked);
    SetRays(state, level + " embree_" + how, b.Segments.size(), seconds);
    state.counters["answers_differ"] = double(differ);
    state.counters["build_ms"] = scene.BuildSeconds * 1e3;
}
#endif

void Register() {
    for (const std::string level : {"bundled", "stress100k"}) {
        benchmark::RegisterBenchmark(("rayscene/" + level).c_str(), BM_RayScene, level)
            ->Unit(benchmark::kMillisecond);
#ifdef VX_HAVE_EMBREE
        for (const std::string how : {"filter", "robust", "offset"})
            benchmark::RegisterBenchmark(("embree_" + how + "/" + level).c_str(), BM_Embree, level,
                                         how)
                ->Unit(benchmark::kMillisecond);
#endif
        benchmark::RegisterBenchmark(("scan/" + level).c_str(), BM_Scan, level)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

}  // namespace vx

int main(int argc, char** argv) {
    using namespace vx;
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nShadow segments per second on one core (ratio to Embree with the filter):\n");
    for (const std::string level : {"bundled", "stress100k"}) {
        const auto& r = Rates();
        const auto rate = [&](const std::string& what) {
            const auto it = r.find(level + " " + what);
            return it == r.end() ? 0.0 : it->second;
        };
        const double embree = rate("embree_filter");
        for (const std::string what :
             {"rayscene", "embree_filter", "embree_robust", "embree_offset", "scan"}) {
            if (rate(what) == 0) continue;
            std::printf("  %-11s %-14s %12.0f rays/s", level.c_str(), what.c_str(), rate(what));
            if (embree > 0) std::printf("   %6.2fx", rate(what) / embree);
            std::printf("\n");
        }
        const auto it = Benches().find(level);
        if (it != Benches().end())
            std::printf("  %-11s %zu segments, %lld blocked, %zu triangles, build %.1f ms, %.1f MB\n",
                        level.c_str(), it->second->Segments.size(), it->second->Blocked,
                        it->second->Scene->TriangleCount(), it->second->BuildSeconds * 1e3,
                        double(it->second->Scene->MemoryBytes()) / 1e6);
    }
    return 0;
}
