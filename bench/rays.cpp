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
// A third set, "baker": the segments the lightmap baker itself casts on the
// bundled level with the lighting it ships (shadows, 2 x 2 samples a texel,
// lights of radius 8, ambient occlusion; the level's texel size), generated
// by the baker's own loop (BakerTriangleRays mirrors lighting/LightmapLit.cpp)
// in its order: triangle by triangle in mesh order, texel rows, samples; per
// sample the start check (margin samples), the occlusion rays, then the
// rays to the lights' points. Triangles: every k-th kept triangle in mesh
// order, k the least that keeps the set within kBakerRays segments (all of
// them when they fit). "rayscene_hint" answers them with one hint per
// triangle and kind of ray, as the baker does; its answers must equal the
// ones without hints on every segment, or the run stops.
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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
#include "geometry/Geometry.h"
#include "geometry/Round.h"
#include "lighting/LightingSettings.h"
#include "lighting/LightmapFast.h"
#include "lighting/LightmapLayout.h"
#include "lighting/LightmapSamples.h"
#include "lighting/Lights.h"
#include "lighting/RayScene.h"
#include "scene/Level.h"
#include "tools/levelgen/StressLevel.h"
#include "world/World.h"

namespace vx {

namespace {

constexpr std::size_t kRays = 200000;     // segments per level
constexpr std::size_t kScanRays = 200;    // of them, for the scan
constexpr std::size_t kBakerRays = 4000000;  // at most, of the baker's own segments

struct Segment {
    Vec3f From, To;
    int32_t Mesh, Triangle;
};

// The baker's segments of one triangle: [Begin, End) of Segments, and the
// number of kinds of ray (one hint each).
struct TriangleRun {
    std::size_t Begin = 0, End = 0;
    uint32_t Kinds = 0;
};

// Kinds of the baker's rays, each with its own hint: the start check, the
// occlusion direction k, point m of used light u (m = 0 for a point light).
constexpr uint32_t kStartKind = 0;
constexpr uint32_t OcclusionKind(int k) { return 1 + uint32_t(k); }
constexpr uint32_t LightKind(std::size_t u, int m) {
    return 1 + lightmap::kSetSize + uint32_t(u) * lightmap::kSetSize + uint32_t(m);
}

struct Bench {
    std::vector<Mesh> Meshes;
    LightList Lights;
    float TexelSize = 8;
    std::vector<Segment> Segments;
    // The baker's set only: per segment its kind, per triangle taken its run.
    std::vector<uint32_t> Kinds;
    std::vector<TriangleRun> Runs;
    std::size_t TrianglesAll = 0;   // triangles of the level (kept)
    std::size_t KeepEvery = 0;      // every k-th of them taken
    std::size_t BakerAll = 0;       // segments of all of them
    long long StartChecks = 0, OcclusionRays = 0, LightRays = 0;
    long long StartBlocked = 0, OcclusionBlocked = 0, LightBlocked = 0;
    LightingSettings Configured;    // what data/VXcfg.txt asks for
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


// The lighting the bundled level ships with: /ENB_SHDW 1, /SET_SMPL 2,
// /SET_LRAD 8, /ENB_AOCC 1.
LightingSettings ShippedLighting() {
    LightingSettings s;
    s.Shadows = true;
    s.SamplesPerSide = 2;
    s.LightRadius = 8;
    s.AmbientOcclusion = true;
    return s;
}

// The segments the lit baker casts for triangle T of mesh M, in its order,
// appended to Out with their kinds (Out null: only counted, the start checks
// unanswered, which changes only where later rays start, not how many). This
// mirrors the loop of BakeLightmapImageLit (lighting/LightmapLit.cpp) with
// the same lightmap:: helpers, the images left out; the start check is
// answered by Scene without hints (the same answer). Returns the number of
// segments; Kinds receives the number of kinds of ray.
std::size_t BakerTriangleRays(const Mesh& mesh, int32_t m, int32_t t, const LightList& lights,
                              float texelSize, const LightingSettings& settings,
                              const RayScene* scene, std::vector<Segment>* out,
                              std::vector<uint32_t>* kinds, uint32_t& kindCount) {
    using namespace lightmap;
    const TriangleIndices& f = mesh.Faces[std::size_t(t)];
    const Vec3f& p1 = mesh.Vertices[std::size_t(f[0])];
    const Vec3f& p2 = mesh.Vertices[std::size_t(f[1])];
    const Vec3f& p3 = mesh.Vertices[std::size_t(f[2])];
    const Vec3f& normal = mesh.FaceNormals[std::size_t(t)];
    kindCount = 0;
    if (settings.IsPlain() || !settings.CastsRays()) return 0;

    const Layout lay = PlanLayout(p1, p2, p3, texelSize);
    const std::size_t W = lay.Width, H = lay.Height;
    const int n = settings.SamplesPerSide;
    const int groups = SetGroups(n * n);
    const Frame frame = SurfaceFrame(normal);
    const bool shadows = settings.Shadows && frame.Valid;
    const bool occlusion = settings.AmbientOcclusion && frame.Valid;
    const bool softLights = settings.LightRadius > 0;
    if (!shadows && !occlusion) return 0;
    const double offset = SurfaceOffset(p1, p2, p3, texelSize);

    SampleGrid grid;
    grid.Build(lay, n);
    std::vector<std::size_t> used;
    LightsReaching(lights, p1, normal, grid.Bounds(), used);
    std::vector<uint8_t> shown;
    ShownTexels(p1, p2, p3, lay, texelSize, shown);

    std::vector<Vec3f> points;
    std::vector<uint8_t> pointInFront;
    if (shadows && softLights)
        LightPointsOf(lights, used, settings.LightRadius, frame, p1, points, pointInFront);
    const StartRegion region = StartRegionOf(p1, p2, p3, frame, offset);
    Vec3d directions[kSetSize];
    if (occlusion)
        for (int k = 0; k < kSetSize; ++k) directions[k] = OcclusionDirection(frame, k);
    kindCount = LightKind(used.size(), 0);

    std::size_t count = 0;
    const auto emit = [&](const Vec3f& from, const Vec3f& to, uint32_t kind) {
        ++count;
        if (!out) return;
        out->push_back({from, to, m, t});
        kinds->push_back(kind);
    };
    for (std::size_t y = 0; y < H; ++y) {
        for (std::size_t x = 0; x < W; ++x) {
            if (!shown[y * W + x]) continue;
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    const int s = j * n + i;
                    const Vec3f q = grid.Point(x * n + i, y * n + j);
                    Vec3f origin;
                    bool haveOrigin = false;
                    auto rayOrigin = [&]() -> const Vec3f& {
                        if (!haveOrigin) {
                            const RayStarts starts = RayStartsOf(region, q);
                            bool blocked = false;
                            if (starts.Outside) {
                                emit(starts.Inside, starts.Probe, kStartKind);
                                blocked = out && scene->Occluded(starts.Inside, starts.Probe, m, t);
                            }
                            origin = blocked ? starts.Inside : starts.Lifted;
                            haveOrigin = true;
                        }
                        return origin;
                    };
                    if (occlusion) {
                        const Vec3f& o = rayOrigin();
                        for (int k = s % groups; k < kSetSize; k += groups)
                            emit(o, OcclusionRayEnd(o, directions[k]), OcclusionKind(k));
                    }
                    for (std::size_t u = 0; u < used.size(); ++u) {
                        const Vec3f& L = lights.Positions[used[u]];
                        const LightParams& lp = lights.Params[used[u]];
                        const float dist = Distance3(q.X, q.Y, q.Z, L.X, L.Y, L.Z);
                        float c = RoundToFloat(double(lp.Intensity) - double(dist) * lp.Falloff);
                        if (!(c >= 0)) c = 0;
                        if (c > 255) c = 255;
                        if (!(shadows && c > 0)) continue;
                        if (softLights) {
                            for (int k = s % groups; k < kSetSize; k += groups)
                                if (pointInFront[u * kSetSize + k])
                                    emit(rayOrigin(), points[u * kSetSize + k], LightKind(u, k));
                        } else {
                            emit(rayOrigin(), L, LightKind(u, 0));
                        }
                    }
                }
            }
        }
    }
    return count;
}

// The baker's segments on B's level: every k-th kept triangle in mesh order
// (k the least that keeps them within kBakerRays), whole triangles.
void BakerSegments(Bench& b) {
    const LightingSettings settings = ShippedLighting();
    std::vector<std::size_t> perTriangle;
    uint32_t kindCount = 0;
    for (std::size_t m = 0; m < b.Meshes.size(); ++m)
        for (int32_t t = 0; t < b.Meshes[m].TriangleCount; ++t)
            perTriangle.push_back(BakerTriangleRays(b.Meshes[m], int32_t(m), t, b.Lights,
                                                    b.TexelSize, settings, nullptr, nullptr,
                                                    nullptr, kindCount));
    b.TrianglesAll = perTriangle.size();
    for (std::size_t c : perTriangle) b.BakerAll += c;
    const auto total = [&](std::size_t every) {
        std::size_t sum = 0;
        for (std::size_t i = 0; i < perTriangle.size(); i += every) sum += perTriangle[i];
        return sum;
    };
    b.KeepEvery = 1;
    while (total(b.KeepEvery) > kBakerRays) ++b.KeepEvery;
    const std::size_t expected = total(b.KeepEvery);
    b.Segments.reserve(expected);
    b.Kinds.reserve(expected);
    std::size_t index = 0;
    for (std::size_t m = 0; m < b.Meshes.size(); ++m)
        for (int32_t t = 0; t < b.Meshes[m].TriangleCount; ++t, ++index) {
            if (index % b.KeepEvery != 0) continue;
            TriangleRun run;
            run.Begin = b.Segments.size();
            BakerTriangleRays(b.Meshes[m], int32_t(m), t, b.Lights, b.TexelSize, settings,
                              b.Scene.get(), &b.Segments, &b.Kinds, run.Kinds);
            run.End = b.Segments.size();
            if (run.End > run.Begin) b.Runs.push_back(run);
        }
    if (b.Segments.size() != expected) {
        std::fprintf(stderr, "bench_rays: the baker's set counted %zu segments but made %zu\n",
                     expected, b.Segments.size());
        std::exit(1);
    }
    for (uint32_t k : b.Kinds) {
        if (k == kStartKind) ++b.StartChecks;
        else if (k < LightKind(0, 0)) ++b.OcclusionRays;
        else ++b.LightRays;
    }
}

// The baker's way with hints: one per kind of ray, all empty at each
// triangle's start. Returns the number blocked; Answers (when not null)
// receives each answer.
long long OccludedWithHints(const Bench& b, std::vector<uint32_t>& hints,
                            std::vector<char>* answers) {
    long long blocked = 0;
    for (const TriangleRun& run : b.Runs) {
        hints.assign(run.Kinds, RayScene::kNoHint);
        for (std::size_t i = run.Begin; i < run.End; ++i) {
            const Segment& s = b.Segments[i];
            const bool a = b.Scene->Occluded(s.From, s.To, s.Mesh, s.Triangle, hints[b.Kinds[i]]);
            blocked += a;
            if (answers) (*answers)[i] = a;
        }
    }
    return blocked;
}

void Prepare(Bench& b, bool baker) {
    if (!baker) b.Segments = ShadowSegments(b.Meshes, b.Lights);
    const auto t0 = std::chrono::steady_clock::now();
    b.Scene = std::make_unique<RayScene>(b.Meshes);
    b.BuildSeconds = Seconds(t0);
    if (baker) BakerSegments(b);  // its start checks need the scene
    for (const Segment& s : b.Segments) {
        b.Answers.push_back(b.Scene->Occluded(s.From, s.To, s.Mesh, s.Triangle));
        b.Blocked += b.Answers.back();
    }
    if (!baker) return;
    for (std::size_t i = 0; i < b.Segments.size(); ++i) {
        const uint32_t k = b.Kinds[i];
        (k == kStartKind ? b.StartBlocked
                         : k < LightKind(0, 0) ? b.OcclusionBlocked : b.LightBlocked) += b.Answers[i];
    }
    std::vector<uint32_t> hints;
    std::vector<char> withHints(b.Segments.size());
    OccludedWithHints(b, hints, &withHints);
    for (std::size_t i = 0; i < b.Segments.size(); ++i)
        if (withHints[i] != b.Answers[i]) {
            const Segment& s = b.Segments[i];
            std::fprintf(stderr,
                         "bench_rays: RayScene with hints answers %d, without %d, on the baker's "
                         "segment %zu (mesh %d triangle %d kind %u, %.9g %.9g %.9g -> %.9g %.9g "
                         "%.9g)\n",
                         int(withHints[i]), int(b.Answers[i]), i, int(s.Mesh), int(s.Triangle),
                         unsigned(b.Kinds[i]), double(s.From.X), double(s.From.Y),
                         double(s.From.Z), double(s.To.X), double(s.To.Y), double(s.To.Z));
            std::exit(1);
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
    if (level == "bundled" || level == "baker") {
        World w;
        const std::filesystem::path dir = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(VX_SOURCE_DIR) / "data");
        LoadConfig(w);
        LoadLevel(w, {}, nullptr);
        std::filesystem::current_path(dir);
        b.Meshes = w.Scene.Meshes;
        b.Lights = w.Lights;
        b.TexelSize = w.Video.LightmapTexelSize;
        b.Configured = w.Video.Lighting;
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
    Prepare(b, level == "baker");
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

void BM_RaySceneHint(benchmark::State& state, const std::string& level) {
    Bench& b = GetBench(level);
    std::vector<uint32_t> hints;
    long long blocked = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) blocked += OccludedWithHints(b, hints, nullptr);
    const double seconds = Seconds(t0);
    benchmark::DoNotOptimize(blocked);
    if (blocked != b.Blocked * (long long)state.iterations()) {
        state.SkipWithError("RayScene with hints differs from RayScene without");
        return;
    }
    SetRays(state, level + " rayscene_hint", b.Segments.size(), seconds);
    state.counters["blocked_share"] = double(b.Blocked) / double(b.Segments.size());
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
    for (const std::string level : {"bundled", "stress100k", "baker"}) {
        benchmark::RegisterBenchmark(("rayscene/" + level).c_str(), BM_RayScene, level)
            ->Unit(benchmark::kMillisecond);
        if (level == "baker")
            benchmark::RegisterBenchmark(("rayscene_hint/" + level).c_str(), BM_RaySceneHint,
                                         level)
                ->Unit(benchmark::kMillisecond);
#ifdef VX_HAVE_EMBREE
        for (const std::string how : {"filter", "robust", "offset"})
            benchmark::RegisterBenchmark(("embree_" + how + "/" + level).c_str(), BM_Embree, level,
                                         how)
                ->Unit(benchmark::kMillisecond);
#endif
        if (level != "baker")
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
    for (const std::string level : {"bundled", "stress100k", "baker"}) {
        const auto& r = Rates();
        const auto rate = [&](const std::string& what) {
            const auto it = r.find(level + " " + what);
            return it == r.end() ? 0.0 : it->second;
        };
        const double embree = rate("embree_filter");
        for (const std::string what :
             {"rayscene", "rayscene_hint", "embree_filter", "embree_robust", "embree_offset",
              "scan"}) {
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
        if (it != Benches().end() && level == "baker") {
            const Bench& b = *it->second;
            const auto share = [](long long part, long long all) {
                return all > 0 ? double(part) / double(all) : 0.0;
            };
            std::printf("  %-11s blocked share %.4f: start checks %lld (%.4f blocked), occlusion "
                        "%lld (%.4f), to lights %lld (%.4f)\n",
                        level.c_str(), share(b.Blocked, (long long)b.Segments.size()),
                        b.StartChecks, share(b.StartBlocked, b.StartChecks), b.OcclusionRays,
                        share(b.OcclusionBlocked, b.OcclusionRays), b.LightRays,
                        share(b.LightBlocked, b.LightRays));
            std::printf("  %-11s every %zu-th of %zu triangles (%zu taken, %zu casting rays), of "
                        "%zu segments for the whole level; texel size %g; shadows 1, samples 2, "
                        "light radius 8, occlusion 1 (data/VXcfg.txt: %d, %d, %g, %d)\n",
                        level.c_str(), b.KeepEvery, b.TrianglesAll,
                        (b.TrianglesAll + b.KeepEvery - 1) / b.KeepEvery, b.Runs.size(),
                        b.BakerAll, double(b.TexelSize), int(b.Configured.Shadows),
                        int(b.Configured.SamplesPerSide), double(b.Configured.LightRadius),
                        int(b.Configured.AmbientOcclusion));
        }
    }
    return 0;
}
