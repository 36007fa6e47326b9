// Replays, through the fuzz harnesses (fuzz/Harness.h), every input that once
// showed a fault in a reader (tests/fixtures/fuzz-regressions/<target>/) and
// the fuzzers' minimised corpus (fuzz/corpus/<target>/). A harness aborts on a
// fault; under the sanitizer build any memory or undefined-behaviour report
// fails the run as well.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/Harness.h"
#include "tests/support/TempDir.h"

namespace vx {

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> FilesIn(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file()) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

class FuzzReplay : public ::testing::TestWithParam<vx::fuzz::Target> {};

TEST_P(FuzzReplay, RegressionsAndCorpusPass) {
    const vx::fuzz::Target& t = GetParam();
    const fs::path src = VX_SOURCE_DIR;
    const fs::path corpus = src / "fuzz" / "corpus" / t.Name;
    const fs::path regressions = src / "tests" / "fixtures" / "fuzz-regressions" / t.Name;
    // The seeds are committed with the harnesses: an empty corpus means the
    // test would replay nothing.
    const std::vector<fs::path> seeds = FilesIn(corpus);
    ASSERT_FALSE(seeds.empty()) << "no corpus in " << corpus;
    std::vector<fs::path> inputs = FilesIn(regressions);
    inputs.insert(inputs.end(), seeds.begin(), seeds.end());
    for (const fs::path& p : inputs) {
        SCOPED_TRACE(p.string());
        const std::string bytes = test::ReadFileBytes(p);
        t.Run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(vx::fuzz::Targets()),
                         [](const ::testing::TestParamInfo<vx::fuzz::Target>& p) {
                             return std::string(p.param.Name);
                         });

}  // namespace

}  // namespace vx
