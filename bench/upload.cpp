// Lightmap upload: gluBuild2DMipmaps (UploadRGBReference) against the
// program's own mipmap chain with one glTexImage2D per level (UploadRGBFast),
// in a real OpenGL context of a hidden window. Needs a display; says so and
// runs nothing without one. A summary of the speed-ups closes the run.
//
// Times are CPU times of the calling thread (a software GL uploads on it).
// Each batch of textures is deleted before the next, so after the first
// batch the driver reuses memory it has already touched: what is measured is
// the work per upload without the first-touch page faults of new texture
// storage, which startup pays once per texture whichever path uploads.
//
//   bench_upload [--benchmark_filter=...] [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/Window.h"
#include "render/GlApi.h"
#include "render/GlTexture.h"

namespace vx {

namespace {

// Textures made per timed batch; deleted with the clock stopped.
constexpr int kBatch = 256;

void Upload(benchmark::State& state, const GlApi& gl, bool fast, int w, int h) {
    std::mt19937 rng(uint32_t(w * 131 + h));
    std::vector<uint8_t> px(std::size_t(w) * h * 3);
    for (uint8_t& b : px) b = uint8_t(60 + rng() % 196);
    std::vector<GlTexture> textures(kBatch);
    for (auto _ : state) {
        for (GlTexture& t : textures) {
            if (fast)
                t.UploadRGBFast(gl, px.data(), uint16_t(w), uint16_t(h), gl::LINEAR,
                                gl::LINEAR_MIPMAP_LINEAR);
            else
                t.UploadRGBReference(gl, px.data(), uint16_t(w), uint16_t(h), gl::LINEAR,
                                     gl::LINEAR_MIPMAP_LINEAR);
        }
        state.PauseTiming();
        gl.Finish();
        for (GlTexture& t : textures) t.DeleteTexture(gl);
        state.ResumeTiming();
    }
    state.counters["us_per_texture"] = benchmark::Counter(
        double(kBatch) * double(state.iterations()) * 1e-6,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "mean") continue;
            const auto it = r.counters.find("us_per_texture");
            if (it != r.counters.end()) usPer[r.run_name.function_name] = it->second.value;
        }
    }
    std::map<std::string, double> usPer;
};

}  // namespace

}  // namespace vx


int main(int argc, char** argv) {
    using namespace vx;
    benchmark::Initialize(&argc, argv);
    if (!std::getenv("DISPLAY")) {
        std::printf("bench_upload: no DISPLAY, no OpenGL context: nothing measured\n");
        return 0;
    }
    vx::Window window;
    window.Create("vx upload bench", 64, 64);
    const GlApi gl = RealGlApi();
    std::printf("renderer: %s\n", gl.GetString(gl::RENDERER));

    const int sizes[][2] = {{8, 8}, {16, 16}, {32, 16}, {32, 32}, {64, 64}};
    std::vector<std::string> names;
    for (const auto& s : sizes)
        for (const char* how : {"glu", "fast"}) {
            const std::string name =
                std::string("upload/") + how + "/" + std::to_string(s[0]) + "x" + std::to_string(s[1]);
            names.push_back(name);
            benchmark::RegisterBenchmark(name.c_str(), Upload, gl, how == std::string("fast"),
                                         s[0], s[1])
                ->Unit(benchmark::kMillisecond);
        }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nmicroseconds per texture with all its levels, speed-up over gluBuild2DMipmaps:\n");
    for (const auto& s : sizes) {
        const std::string size = std::to_string(s[0]) + "x" + std::to_string(s[1]);
        const auto glu = reporter.usPer.find("upload/glu/" + size);
        const auto fast = reporter.usPer.find("upload/fast/" + size);
        if (glu == reporter.usPer.end() || fast == reporter.usPer.end()) continue;
        std::printf("  %-8s glu %8.2f us   fast %8.2f us   x%.2f\n", size.c_str(), glu->second,
                    fast->second, glu->second / fast->second);
    }
    benchmark::Shutdown();
    return 0;
}
