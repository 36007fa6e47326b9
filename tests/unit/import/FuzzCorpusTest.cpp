// Replays the import fuzz target's corpus (fuzz/corpus/import/) and its
// regression inputs through the same harness, so what the fuzzer learned
// stays tested in every build, the sanitizer build included. The reader's
// time limit is 5 s here: a regression input that hangs the library (a PLY
// header cut short makes Assimp 5.2's reader loop for ever) must end in the
// import's error, not in a hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/ImportHarness.h"

namespace {

namespace fs = std::filesystem;

TEST(ImportFuzzCorpus, EveryInputImportsOrIsRefusedCleanly) {
    const fs::path source(VX_SOURCE_DIR);
    std::size_t inputs = 0;
    for (const fs::path& folder : {source / "fuzz/corpus/import", source / "tests/fixtures/fuzz-regressions/import"}) {
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            SCOPED_TRACE(entry.path().string());
            vx::fuzz::ImportHarness(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                    (source / "data").string(), 5);
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0u);
}

}  // namespace
