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

#include "lighting/LightingSettings.h"
#include "lighting/LightmapLimits.h"
#include "tools/import/ChildProcess.h"
#include "tools/import/Model.h"
#include "tools/levelgen/LevelBuilder.h"

namespace vx::import {

// Lightmap memory (bytes of images) and bake work (CheckLightmapLimits'
// units) a level may take.
struct LightmapBudget {
    std::size_t Bytes = 0;
    double Work = 0;
};
// What an imported level aims for: about the bundled level's bake (2^32
// units: 0.6 s of baking on two cores with the bundled lighting).
constexpr LightmapBudget kQuickBakeBudget{std::size_t(384) << 20, 4294967296.0};
// What the program takes at startup (lighting/LightmapLimits.h): baking up
// to tens of seconds.
constexpr LightmapBudget kProgramBudget{kMaxLevelLightmapBytes, kMaxLightmapWork};

struct ImportOptions {
    std::string ModelPath;
    std::string OutDir;
    std::string DataDir;              // ball, font and settings are copied from here
    std::optional<double> Scale;      // world units per model unit; default from the file's units
    std::optional<UpAxis> Up;         // default from the file or its format
    std::string LightsFile;           // a light list to use instead of the model's or placed ones
    ChildLimits Limits;
    // The budgets the lighting is chosen in (ChooseLighting); tests make
    // them small. The written level is checked against the program's own
    // limits whatever they are.
    LightmapBudget QuickBake = kQuickBakeBudget;
    LightmapBudget Program = kProgramBudget;
    // The lightmaps baked into the folder's lightmap file, so that the
    // program's first start reads them (false: the first start bakes them).
    bool BakeLightmaps = true;
};

// How a level's lightmaps fare against a budget at one texel size and
// lighting: they fit, their bake takes too much work, or they take too much
// memory (or a side past OpenGL's largest texture).
enum class LightmapFit { Fits, TooSlow, TooLarge };
enum class BakeBudget { Quick, Program };
using LightmapTest = std::function<LightmapFit(const LightingSettings&, double texelSize, BakeBudget)>;

// The lighting a level is baked with, and what was given up for it.
struct LightingChoice {
    bool Lightmaps = true;      // false: ENB_LGMP 0, and the level keeps no lights
    LightingSettings Lighting;  // ENB_SHDW, SET_SMPL, SET_LRAD, ENB_AOCC
    double TexelSize = 8;       // SET_KSJL
    bool SlowBake = false;      // within the program's limits only: baking takes a while
    std::vector<std::string> Steps;  // each change from what was asked, with its reason
};

// Texel sizes are tried from 8 up by 1.25 (at most 60 steps). The finest
// that fits the program's memory is T; the lighting asked for gets the
// finest size from T to kCoarserSteps steps past it (3.8 T) that fits the
// quick budget, else the program's. Where none does, one thing is given up
// at a time and the sizes are tried again, in the order that buys the most
// bake work for the least change in the picture (measured with
// LightmapWorkPerTexel and real bakes; see docs/benchmarks.md):
//   1. SET_LRAD 0: point lights, sharp shadows (the half shadow of a light
//      of radius 8 is about a texel wide at these sizes); 3 to 4 times less
//      work with several lights in reach, where the 16 points of every
//      light cost a ray each.
//   2. SET_SMPL 1: one sample a texel (shadow edges follow the texels); 2
//      to 4 times less (with point lights each sample casts its own rays;
//      with lights of a radius the samples share 16 points and dropping
//      them would buy nothing).
//   3. ENB_AOCC 0: no ambient occlusion (16 rays a texel, the most of the
//      cost where few lights reach).
//   4. ENB_SHDW 0: no shadows, the plain bake (65 times less again).
// Settings that are off already are not steps. Where even the plain bake
// fits no budget, the lightmaps are off (Lightmaps false, the coarsest
// size). Never throws; test throws what it throws.
constexpr int kCoarserSteps = 6;
LightingChoice ChooseLighting(const LightingSettings& wanted, const LightmapTest& test);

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
    LightingChoice Lighting;   // the lighting written to VXcfg.txt
    std::vector<std::string> Warnings;
    double ReaderPeakMiB = 0;  // largest resident memory of a reader process so far
    double PeakMiB = 0;        // of this process
    bool LightmapFileBaked = false;  // the folder has its lightmap file
    double BakeSeconds = 0;          // the bake and the writing of that file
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
