#pragma once
// "vxtool import": a model file becomes a level folder the program starts in
// (the layout of the bundled data/ folder). The model is read by Assimp in a
// child process under limits (a crash, a hang or an exhausted limit is an
// error, not the importer's end), converted to Z up and world units, its
// textures written as 24-bit BMPs, lights taken from the model, a file or
// placed over the floors, checked by loading it as the program does, given a
// start spot where the ball comes to rest, and moved into place whole.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/import/ChildProcess.h"
#include "tools/import/Model.h"
#include "tools/levelgen/LevelBuilder.h"

namespace vx::import {

struct ImportOptions {
    std::string ModelPath;
    std::string OutDir;
    std::string DataDir;              // ball, font and settings are copied from here
    std::optional<double> Scale;      // world units per model unit; default from the file's units
    std::optional<UpAxis> Up;         // default from the file or its format
    std::string LightsFile;           // a light list to use instead of the model's or placed ones
    ChildLimits Limits;
};

// What was written, for the summary.
struct ImportSummary {
    std::string Folder;
    std::size_t Meshes = 0, Triangles = 0, Textures = 0, Lights = 0;
    std::string LightSource;  // "model", "file" or "placed"
    std::size_t NonFiniteTriangles = 0, FlatTriangles = 0, SplitMeshes = 0;
    double Scale = 0;
    UpAxis Up;
    levelgen::Vec3 Min, Max, Start;
    bool StartRests = false;   // the ball came to rest at Start
    int HiddenTriangleRemoval = 1;
    std::size_t OpenMeshes = 0;
    double TexelSize = 8;
    std::vector<std::string> Warnings;
    double ReaderPeakMiB = 0;  // largest resident memory of a reader process so far
    double PeakMiB = 0;        // of this process
};

// "cannot import MODEL: reason"
class ImportError : public std::runtime_error {
public:
    explicit ImportError(const std::string& why) : std::runtime_error(why) {}
};

// Reads a model (in the child process). The default is Assimp; tests hand in
// readers that crash, hang or return hostile data.
using ModelReader = std::function<Model(const std::string& path)>;
// One line of progress for a person watching (stderr).
using ImportProgress = std::function<void(const std::string& line)>;

// Throws ImportError; nothing is left at OutDir then.
ImportSummary ImportModel(const ImportOptions& options, const ImportProgress& progress = {},
                          const ModelReader& reader = {});

// The reader run in a child process; its answer decoded and checked.
Model ReadModelGuarded(const std::string& path, const ChildLimits& limits, const ModelReader& reader);

}  // namespace vx::import
