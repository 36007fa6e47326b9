#pragma once
// The import harness: arbitrary bytes as a model file, through the whole
// import a user runs ("vxtool import"): the reader in its child process
// under limits, the checked answer, conversion, lights, loading the level as
// the program does, the start spot and the folder written whole. Shared by
// fuzz/fuzz_import.cpp and the test that replays its corpus.
//
// The first byte picks the format (the file's extension), the rest is the
// file. A small PNG and a material library lie beside it, so inputs can name
// them. The harness passes when the import succeeds or ends with its clear
// error (ImportError); a crash, a hang or an exhausted limit of the reader
// is such an error by design. Anything else is a fault: another exception, a
// sanitizer report in this process, or a check below (a folder half-written,
// a written level the program's loader refuses).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <stb_image_write.h>

#include "tools/import/Import.h"
#include "world/World.h"

namespace vx::fuzz {

inline constexpr const char* kImportExtensions[] = {".obj", ".gltf", ".glb", ".ply", ".stl", ".dae", ".fbx", ".3ds"};

[[noreturn]] inline void ImportFault(const std::string& why) {
    std::fprintf(stderr, "import harness fault: %s\n", why.c_str());
    std::abort();
}

// The folder the inputs are written into, made once per process.
inline const std::filesystem::path& ImportScratch() {
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vximportfuzz.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) ImportFault("no scratch folder");
        const std::filesystem::path p(pattern);
        // A 2 x 2 PNG (red, green, blue, white) and a material library naming it.
        const unsigned char rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
        stbi_write_png((p / "t.png").c_str(), 2, 2, 3, rgb, 6);
        std::ofstream(p / "m.mtl") << "newmtl a\nKd 1 0 0\nmap_Kd t.png\nnewmtl b\nKd 0 1 0\n";
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ImportScratch(), ec);
        });
        return p;
    }();
    return dir;
}

inline void ImportHarness(const uint8_t* data, std::size_t size, const std::string& dataDir,
                          double seconds = 20) {
    if (size < 1) return;
    namespace fs = std::filesystem;
    const fs::path dir = ImportScratch();
    const std::string ext = kImportExtensions[data[0] % (sizeof kImportExtensions / sizeof *kImportExtensions)];
    const fs::path model = dir / ("model" + ext);
    std::ofstream(model, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    const fs::path out = dir / "out";
    std::error_code ec;
    fs::remove_all(out, ec);

    import::ImportOptions options;
    options.ModelPath = model.string();
    options.OutDir = out.string();
    options.DataDir = dataDir;
    options.Limits.Seconds = seconds;
    options.Limits.MemoryBytes = uint64_t(1) << 30;
    bool imported = false;
    try {
        import::ImportModel(options);
        imported = true;
    } catch (const import::ImportError&) {
    } catch (const std::exception& e) {
        ImportFault(std::string("an exception other than ImportError: ") + e.what());
    }
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".out.partial") != std::string::npos)
            ImportFault("a partial folder was left behind");
    if (!imported) {
        if (fs::exists(out)) ImportFault("a failed import left its folder");
        return;
    }
    // What was written loads as the program loads it.
    try {
        VideoSettings video;
        LoadVideoSettings((out / "VXcfg.txt").string(), video);
        Level level;
        LoadLevelFile(level, (out / "gms files" / "VXktm1.gms").string(), Implementation::Fast, false,
                      [](const std::string& p) { ImportFault("the written texture " + p + " is not a 24-bit BMP"); }, {},
                      HiddenTriangleRemovalOf(video.HiddenTriangleRemoval));
    } catch (const std::exception& e) {
        ImportFault(std::string("the written level does not load: ") + e.what());
    }
    fs::remove_all(out, ec);
}

}  // namespace vx::fuzz
