#include "tools/import/Import.h"

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>

#include "image/Bmp24.h"
#include "config/VideoSettings.h"
#include "lighting/LightmapLimits.h"
#include "world/LightmapCache.h"
#include "lighting/Lights.h"
#include "platform/base/error.h"
#include "player/FrameStep.h"
#include "player/PlayerBody.h"
#include "scene/Level.h"
#include "tools/import/AssimpReader.h"
#include "tools/import/Convert.h"
#include "tools/import/LevelFolder.h"
#include "tools/import/ModelFormats.h"
#include "tools/import/ModelWire.h"
#include "tools/import/Placement.h"
#include "world/World.h"

namespace vx::import {

namespace fs = std::filesystem;

namespace {

// The largest lightmap side OpenGL takes on the machines the program runs on.
constexpr int32_t kMaxLightmapSide = 16384;
// The ball comes to rest within this many frames.
constexpr int kSettleFrames = 200;
// How far around the spot the level is looked at for it (world units).
constexpr double kSettleReach = 80;
// Floors tried for the start, best first.
constexpr std::size_t kStartTries = 16;

std::string Num(double v) { return levelgen::Num(v, 9); }

// The scene file: every texture name, then per mesh its texture and block.
std::string SceneText(const ConvertedLevel& level) {
    std::ostringstream out;
    out << level.Textures.size() << '\n';
    for (const LevelTexture& t : level.Textures) out << t.FileName << '\n';
    levelgen::TextStyle style;
    style.Digits = 9;  // enough to tell any two floats apart
    for (std::size_t m = 0; m < level.Meshes.size(); ++m) {
        out << level.MeshTextures[m] << '\n';
        levelgen::WriteMeshBlock(out, level.Meshes[m], style);
    }
    return out.str();
}

// Replaces the value of every line that holds "/keyword", or adds the line.
std::string SetConfigLine(const std::string& text, const std::string& keyword, const std::string& value,
                          const std::string& addAfter) {
    std::istringstream lines(text);
    std::ostringstream out;
    bool found = false;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("/" + keyword);
        if (at != std::string::npos) {
            line = line.substr(0, at) + "/" + keyword + " " + value;
            found = true;
        }
        out << line << '\n';
    }
    if (found) return out.str();
    // After the line that holds addAfter, or at the end.
    std::istringstream again(text);
    std::ostringstream added;
    bool placed = false;
    for (std::string line; std::getline(again, line);) {
        added << line << '\n';
        if (!placed && !addAfter.empty() && line.find("/" + addAfter) != std::string::npos) {
            added << "/" << keyword << " " << value << '\n';
            placed = true;
        }
    }
    if (!placed) added << "/" << keyword << " " << value << '\n';
    return added.str();
}

// The triangles of mesh whose boxes meet the box lo..hi, as a mesh of their
// own (all vertices kept, so indices stay; no collision index: the scan).
Mesh Crop(const Mesh& mesh, const Vec3f& lo, const Vec3f& hi) {
    Mesh part;
    part.PrimitiveMode = mesh.PrimitiveMode;
    part.Vertices = mesh.Vertices;
    part.VertexCount = mesh.VertexCount;
    for (int32_t i = 0; i < mesh.TriangleCount; ++i) {
        const TriangleIndices& f = mesh.Faces[std::size_t(i)];
        Vec3f a = mesh.Vertices[std::size_t(f[0])], b = a;
        for (int k = 1; k < 3; ++k) {
            const Vec3f& v = mesh.Vertices[std::size_t(f[k])];
            a = {std::min(a.X, v.X), std::min(a.Y, v.Y), std::min(a.Z, v.Z)};
            b = {std::max(b.X, v.X), std::max(b.Y, v.Y), std::max(b.Z, v.Z)};
        }
        if (a.X <= hi.X && b.X >= lo.X && a.Y <= hi.Y && b.Y >= lo.Y && a.Z <= hi.Z && b.Z >= lo.Z) {
            part.Faces.push_back(f);
            part.FaceNormals.push_back(mesh.FaceNormals[std::size_t(i)]);
        }
    }
    part.TriangleCount = int32_t(part.Faces.size());
    part.ComputeBounds();
    return part;
}

// The ball dropped a little above the floor: true when it comes to rest on
// it within kSettleFrames: slow, neither fallen through nor stuck above (on
// a gentle slope it may still creep; that is a rest too). The ball meets
// only what lies near it, so the level is cropped to kSettleReach around the
// spot: the same motion, at a cost that does not grow with the level.
bool BallRests(const PlayerBody& ball, const std::vector<Mesh>& meshes, const Floor& floor, levelgen::Vec3& at) {
    PlayerBody body = ball;
    const double radius = double(body.MaxZ);  // centred: the top is the radius
    at = {floor.X, floor.Y, floor.Z + radius + 2};
    const float reach = float(kSettleReach);
    const Vec3f lo{float(at.X) - reach, float(at.Y) - reach, float(at.Z) - reach};
    const Vec3f hi{float(at.X) + reach, float(at.Y) + reach, float(at.Z) + reach};
    std::vector<Mesh> near;
    for (const Mesh& m : meshes) near.push_back(Crop(m, lo, hi));
    body.Position = {float(at.X), float(at.Y), float(at.Z)};
    body.Velocity = {0, 0, 0};
    bool collided = false;
    for (int i = 0; i < kSettleFrames; ++i) StepPlayer(body, collided, PlayerCommand{}, 0, near);
    const Vec3f p = body.Position, v = body.Velocity;
    return std::isfinite(p.X) && std::isfinite(p.Y) && std::hypot(double(v.X), double(v.Y), double(v.Z)) < 1 &&
           double(p.Z) > floor.Z && double(p.Z) < floor.Z + 2 * radius &&
           std::abs(double(p.X) - at.X) < kSettleReach / 2 && std::abs(double(p.Y) - at.Y) < kSettleReach / 2;
}

// A size or radius in a message: "30.5176".
std::string Short(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// One rung of the lighting ladder: its settings, and the change from the
// rung before with what that change gives up.
struct Rung {
    LightingSettings Lighting;
    std::string Change, GivenUp;
};

std::vector<Rung> LadderOf(const LightingSettings& wanted) {
    std::vector<Rung> ladder{{wanted, "", ""}};
    LightingSettings s = wanted;
    if (s.Shadows && s.LightRadius > 0) {
        s.LightRadius = 0;
        ladder.push_back({s, "SET_LRAD 0 (point lights, sharp shadows)",
                          "lights of radius " + Short(double(wanted.LightRadius))});
    }
    if (s.SamplesPerSide > 1) {
        s.SamplesPerSide = 1;
        const std::string n = std::to_string(wanted.SamplesPerSide);
        ladder.push_back({s, "SET_SMPL 1 (one sample a texel)", n + " x " + n + " samples a texel"});
    }
    if (s.AmbientOcclusion) {
        s.AmbientOcclusion = false;
        ladder.push_back({s, "ENB_AOCC 0 (no ambient occlusion)", "ambient occlusion"});
    }
    if (s.Shadows) {
        s.Shadows = false;
        ladder.push_back({s, "ENB_SHDW 0 (no shadows: the plain bake)", "shadows"});
    }
    return ladder;
}

std::string TooMuch(LightmapFit fit) {
    return fit == LightmapFit::TooSlow ? "take too long to bake" : "take too much memory";
}

bool SameLighting(const LightingSettings& a, const LightingSettings& b) {
    return a.Shadows == b.Shadows && a.SamplesPerSide == b.SamplesPerSide && a.LightRadius == b.LightRadius &&
           a.AmbientOcclusion == b.AmbientOcclusion;
}

std::string LightingLines(const LightingSettings& l) {
    return "ENB_SHDW " + std::to_string(int(l.Shadows)) + ", SET_SMPL " + std::to_string(l.SamplesPerSide) +
           ", SET_LRAD " + Short(double(l.LightRadius)) + ", ENB_AOCC " + std::to_string(int(l.AmbientOcclusion));
}

}  // namespace

LightingChoice ChooseLighting(const LightingSettings& wanted, const LightmapTest& test) {
    std::vector<double> sizes;
    double size = 8;
    for (int i = 0; i <= 60; ++i, size *= 1.25) sizes.push_back(size);
    const std::vector<Rung> ladder = LadderOf(wanted);
    // Each question asked once.
    std::map<std::tuple<std::size_t, std::size_t, BakeBudget>, LightmapFit> asked;
    auto Fit = [&](std::size_t rung, std::size_t index, BakeBudget budget) {
        const auto key = std::make_tuple(rung, index, budget);
        const auto at = asked.find(key);
        if (at != asked.end()) return at->second;
        return asked[key] = test(ladder[rung].Lighting, sizes[index], budget);
    };
    LightingChoice choice;
    choice.Lighting = ladder.back().Lighting;
    // The finest size whose lightmaps the program's memory holds: memory
    // does not depend on the lighting.
    std::size_t first = 0;
    while (first < sizes.size() && Fit(0, first, BakeBudget::Program) == LightmapFit::TooLarge) ++first;
    if (first == sizes.size()) {
        choice.Lightmaps = false;
        choice.TexelSize = sizes.back();
        choice.Steps.push_back("ENB_LGMP 0 (lightmaps off, no lights): the lightmaps take more memory than the "
                               "program gives them at any texel size");
        return choice;
    }
    const std::size_t last = std::min(first + std::size_t(kCoarserSteps), sizes.size() - 1);
    // The finest size from first to last that fits; the coarsest is asked
    // before the ones between, so a rung that fits nowhere costs two
    // questions.
    auto Search = [&](std::size_t rung, BakeBudget budget) -> std::optional<std::size_t> {
        if (Fit(rung, first, budget) == LightmapFit::Fits) return first;
        if (Fit(rung, last, budget) != LightmapFit::Fits) return std::nullopt;
        for (std::size_t i = first + 1; i < last; ++i)
            if (Fit(rung, i, budget) == LightmapFit::Fits) return i;
        return last;
    };
    for (std::size_t rung = 0; rung < ladder.size(); ++rung) {
        for (const BakeBudget budget : {BakeBudget::Quick, BakeBudget::Program}) {
            const std::optional<std::size_t> at = Search(rung, budget);
            if (!at) continue;
            choice.Lighting = ladder[rung].Lighting;
            choice.TexelSize = sizes[*at];
            choice.SlowBake = budget == BakeBudget::Program;
            if (*at > 0) {
                const LightmapFit finer = *at == first ? LightmapFit::TooLarge : Fit(rung, *at - 1, budget);
                choice.Steps.push_back("SET_KSJL " + Short(sizes[*at]) + ": finer lightmaps " + TooMuch(finer));
            }
            if (choice.SlowBake)
                choice.Steps.push_back("past the quick bake budget: baking takes a while at startup");
            return choice;
        }
        const std::string why = TooMuch(Fit(rung, last, BakeBudget::Program)) + " even at SET_KSJL " + Short(sizes[last]);
        if (rung + 1 < ladder.size())
            choice.Steps.push_back(ladder[rung + 1].Change + ": with " + ladder[rung + 1].GivenUp +
                                   " the lightmaps " + why);
        else
            choice.Steps.push_back("ENB_LGMP 0 (lightmaps off, no lights): the plain bake's lightmaps " + why);
    }
    choice.Lightmaps = false;
    choice.TexelSize = sizes[last];
    return choice;
}

Model ReadModelGuarded(const std::string& path, const ChildLimits& limits, const ModelReader& reader) {
    const ModelReader read = reader ? reader : ModelReader(ReadModelWithAssimp);
    return DecodeModel(RunInChild([&] { return EncodeModel(read(path)); }, limits));
}

ImportSummary ImportModel(const ImportOptions& options, const ImportProgress& progress, const ModelReader& reader) {
    const std::string& model = options.ModelPath;
    auto Fail = [&](const std::string& why) { return ImportError("cannot import " + model + ": " + why); };
    auto Say = [&](const std::string& line) {
        if (progress) progress(line);
    };
    try {
        std::error_code ec;
        if (!fs::is_regular_file(model, ec)) throw Fail("no such file");
        if (!IsSupportedModelFile(model))
            throw Fail("unsupported format \"" + fs::path(model).extension().string() + "\" (supported: " +
                       SupportedModelExtensions() + ")");
        if (options.Scale && !(std::isfinite(*options.Scale) && *options.Scale > 0))
            throw Fail("the scale must be a positive number");
        StagingFolder stage(options.OutDir);
        const fs::path out(stage.Path());

        Say("reading " + model + " (in a child process)");
        Model source = ReadModelGuarded(model, options.Limits, reader);

        ImportSummary summary;
        summary.Folder = options.OutDir;
        summary.Up = options.Up ? *options.Up : source.Up;
        summary.Scale = options.Scale ? *options.Scale : kWorldUnitsPerMetre * source.MetresPerUnit;
        summary.Warnings = source.Warnings;
        std::size_t sourceTriangles = 0;
        for (const ModelMesh& m : source.Meshes) sourceTriangles += m.Triangles.size();
        Say("converting " + std::to_string(sourceTriangles) + " triangles in " +
            std::to_string(source.Meshes.size()) + " parts");
        ConvertedLevel level = ConvertModel(source, summary.Up, summary.Scale);
        if (level.Meshes.size() > 65535)
            throw Fail(std::to_string(level.Meshes.size()) + " meshes; a level holds at most 65,535");
        summary.Meshes = level.Meshes.size();
        summary.Triangles = level.TriangleCount();
        summary.Textures = level.Textures.size();
        summary.NonFiniteTriangles = level.NonFiniteTriangles;
        summary.FlatTriangles = level.FlatTriangles;
        summary.SplitMeshes = level.SplitMeshes;
        summary.Min = level.Min;
        summary.Max = level.Max;

        // The files the program reads.
        const fs::path data(options.DataDir);
        fs::create_directories(out / "gms files");
        fs::create_directories(out / "meshes");
        fs::create_directories(out / "ScrShts");
        WriteFileBytes((out / "meshes" / "boll.gms").string(), ReadFileBytes((data / "meshes" / "boll.gms").string()));
        WriteFileBytes((out / "font.bmp").string(), ReadFileBytes((data / "font.bmp").string()));
        std::string config = ReadFileBytes((data / "VXcfg.txt").string());
        for (std::size_t t = 0; t < level.Textures.size(); ++t) {
            Say("writing texture " + std::to_string(t + 1) + " of " + std::to_string(level.Textures.size()));
            const ModelImage& image = level.Textures[t].Image;
            const std::vector<uint8_t> bmp = EncodeBMP24(image.Width, image.Height, image.Rgb.data());
            WriteFileBytes((out / "gms files" / level.Textures[t].FileName).string(),
                           std::string(bmp.begin(), bmp.end()));
            level.Textures[t].Image = {};
        }
        Say("writing the scene");
        const fs::path sceneFile = out / "gms files" / "VXktm1.gms";
        WriteFileBytes(sceneFile.string(), SceneText(level));

        // Lights.
        const VerticalProbe probe(level);
        std::vector<PlacedLight> lights;
        const fs::path lightsFile = out / "ligths.txt";
        if (!options.LightsFile.empty()) {
            summary.LightSource = "file";
            LightList check;
            check.LoadFromFile(options.LightsFile);  // a broken list fails here, not at startup
            WriteFileBytes(lightsFile.string(), ReadFileBytes(options.LightsFile));
            summary.Lights = check.Count;
        } else {
            if (!level.ModelLights.empty()) {
                summary.LightSource = "model";
                lights = LightsAt(level, level.ModelLights);
            } else {
                summary.LightSource = "placed";
                Say("placing lights over the floors");
                lights = PlaceLights(level, probe);
            }
            std::vector<levelgen::Light> written;
            for (const PlacedLight& l : lights) written.push_back({l.Position, l.Intensity, l.Falloff, ""});
            std::ostringstream text;
            levelgen::TextStyle style;
            style.Digits = 9;
            levelgen::WriteLights(text, written, style);
            WriteFileBytes(lightsFile.string(), text.str());
            summary.Lights = written.size();
        }

        // The level as the program loads it: this also checks what was written.
        Say("loading the level as the program does");
        Level loaded;
        loaded.DecodeTextures = false;
        const LevelCounts counts = LoadLevelFile(loaded, sceneFile.string(), Implementation::Fast, false,
                                                 [](const std::string&) {}, {}, HiddenTriangleRemoval::Off, true);
        // Open meshes (a floor plane) would hide whole half-spaces: then
        // only closed meshes enclose. Then the removal as startup does it.
        for (bool closed : counts.ClosedPerMesh)
            if (!closed) ++summary.OpenMeshes;
        summary.HiddenTriangleRemoval = summary.OpenMeshes > 0 ? 2 : 1;
        loaded.RemoveHiddenTriangles(HiddenTriangleRemovalOf(summary.HiddenTriangleRemoval));
        LightList lightList;
        lightList.LoadFromFile(lightsFile.string());
        // The lighting the configuration asks, or as much of it as the
        // program's limits take (ChooseLighting), and the finest texel size
        // for it.
        VideoSettings video;
        LoadVideoSettings((data / "VXcfg.txt").string(), video);
        CheckLightingSettings(video.Lighting);  // what the program would refuse in the copied file
        Say("choosing the lightmaps' lighting and texel size");
        const LightmapTest test = [&](const LightingSettings& lighting, double texel, BakeBudget which) {
            const LightmapBudget& budget = which == BakeBudget::Quick ? options.QuickBake : options.Program;
            try {
                CheckLightmapLimits(loaded, lightList, float(texel), kMaxLightmapSide, budget.Bytes, budget.Work,
                                    lighting);
                return LightmapFit::Fits;
            } catch (const VxError& e) {
                return std::string(e.what()).rfind("Lightmaps too slow to bake", 0) == 0 ? LightmapFit::TooSlow
                                                                                         : LightmapFit::TooLarge;
            }
        };
        summary.Lighting = ChooseLighting(video.Lighting, test);
        const LightingChoice& lit = summary.Lighting;
        for (const std::string& step : lit.Steps) Say("lighting: " + step);
        summary.TexelSize = double(float(lit.TexelSize));
        const bool steppedDown = !lit.Lightmaps || !SameLighting(lit.Lighting, video.Lighting);
        if (!lit.Lightmaps) {
            // The program plans and bakes the lightmaps with ENB_LGMP 0 too:
            // without lights that bake is the ambient fill.
            WriteFileBytes(lightsFile.string(), "0\n");
            summary.Lights = 0;
            summary.Warnings.push_back("the lightmaps are off (ENB_LGMP 0) and the level has no lights: not even "
                                       "the plain bake fits the program's limits");
        } else if (steppedDown) {
            summary.Warnings.push_back("the lighting was stepped down to fit the program's limits: " +
                                       LightingLines(lit.Lighting) + " at SET_KSJL " + Short(summary.TexelSize) +
                                       " (see LightingSteps)");
        }
        if (lit.SlowBake)
            summary.Warnings.push_back("the lightmaps are large for this level: baking them at startup takes a while");

        // The start: the first floor, best first, where the ball comes to rest.
        Say("finding a start spot");
        PlayerBody ball;  // the ball and its settings as the level folder will have them
        ball.LoadBody((out / "meshes" / "boll.gms").string());
        ball.ReadSettings((data / "VXcfg.txt").string());
        const std::vector<Floor> candidates = StartCandidates(level, probe);
        bool found = false;
        for (std::size_t i = 0; i < candidates.size() && i < kStartTries && !found; ++i)
            found = BallRests(ball, loaded.Meshes, candidates[i], summary.Start);
        if (!found) {
            const Floor above{(level.Min.X + level.Max.X) / 2, (level.Min.Y + level.Max.Y) / 2, level.Max.Z + 20, 0, false};
            if (candidates.empty()) summary.Start = {above.X, above.Y, above.Z};
            else summary.Start = {candidates[0].X, candidates[0].Y, candidates[0].Z + 12};
            summary.Warnings.push_back("no floor was found where the ball comes to rest; it starts at " +
                                       Num(summary.Start.X) + " " + Num(summary.Start.Y) + " " + Num(summary.Start.Z));
        }
        summary.StartRests = found;
        summary.Start = {double(float(summary.Start.X)), double(float(summary.Start.Y)), double(float(summary.Start.Z))};

        config = SetConfigLine(config, "set_cen", Num(summary.Start.X) + " " + Num(summary.Start.Y) + " " + Num(summary.Start.Z), "");
        // The bundled start view and step height fit the bundled level: an
        // imported one starts looking down, and the ball climbs nothing.
        config = SetConfigLine(config, "set_vew", "0 0", "set_cen");
        config = SetConfigLine(config, "set_stp", "0", "set_vew");
        config = SetConfigLine(config, "SET_KSJL", Num(summary.TexelSize), "");
        if (!lit.Lightmaps) config = SetConfigLine(config, "ENB_LGMP", "0", "SET_KSJL");
        if (steppedDown) {
            config = SetConfigLine(config, "ENB_SHDW", std::to_string(int(lit.Lighting.Shadows)), "SET_KSJL");
            config = SetConfigLine(config, "SET_SMPL", std::to_string(lit.Lighting.SamplesPerSide), "ENB_SHDW");
            config = SetConfigLine(config, "SET_LRAD", Num(double(lit.Lighting.LightRadius)), "SET_SMPL");
            config = SetConfigLine(config, "ENB_AOCC", std::to_string(int(lit.Lighting.AmbientOcclusion)), "SET_LRAD");
        }
        config = SetConfigLine(config, "ENB_MTEX", "1", "ENB_ATLS");
        config = SetConfigLine(config, "SET_HTRM", std::to_string(summary.HiddenTriangleRemoval), "ENB_MTEX");
        // The baked lightmaps are kept in the folder (below, or at the first start).
        config = SetConfigLine(config, "ENB_LMCF", "1", "ENB_AOCC");
        WriteFileBytes((out / "VXcfg.txt").string(), config);

        // The folder's lightmaps as the program checks them at startup:
        // its configuration and lights as written, its own limits.
        {
            VideoSettings written;
            LoadVideoSettings((out / "VXcfg.txt").string(), written);
            LightList writtenLights;
            writtenLights.LoadFromFile(lightsFile.string());
            try {
                CheckLightmapLimits(loaded, writtenLights, written.LightmapTexelSize, kMaxLightmapSide,
                                    kMaxLevelLightmapBytes, kMaxLightmapWork, written.Lighting);
            } catch (const VxError& e) {
                throw Fail(std::string("the program would refuse the level's lightmaps: ") + e.what());
            }
        }

        // The lightmaps baked now, once, into the folder's lightmap file: the
        // program then reads them at every start instead of baking them.
        if (options.BakeLightmaps) {
            Say(std::string("baking the lightmaps into ") + kLightmapFileName);
            std::string shownStage;
            long long shownTenth = -1;
            const LightmapFileReport report =
                BakeLightmapFile(out.string(), [&](const char* what, long long done, long long total) {
                    const long long tenth = total > 0 ? done * 10 / total : 10;
                    if (what == shownStage && tenth == shownTenth) return;
                    shownStage = what;
                    shownTenth = tenth;
                    Say(shownStage + ": " + std::to_string(tenth * 10) + " %");
                });
            summary.LightmapFileBaked = true;
            summary.BakeSeconds = report.BakeSeconds;
        }

        stage.Commit();
        rusage usage{};
        if (::getrusage(RUSAGE_CHILDREN, &usage) == 0) summary.ReaderPeakMiB = double(usage.ru_maxrss) / 1024;
        if (::getrusage(RUSAGE_SELF, &usage) == 0) summary.PeakMiB = double(usage.ru_maxrss) / 1024;
        return summary;
    } catch (const ImportError&) {
        throw;
    } catch (const std::exception& e) {
        throw Fail(e.what());
    }
}

}  // namespace vx::import
