// vxassets: builds the bundled default data of the program, deterministically
// (fixed seeds, no clock), into OUTDIR:
//   VXcfg.txt                 key bindings, video and player settings
//   gms files/VXktm1.gms      the level: texture list, then per mesh a texture
//                             index and a mesh block
//   gms files/sandstone.bmp   the level's surface texture (24-bit BMP)
//   meshes/boll.gms           the player body, a ball of radius 10
//   ligths.txt                the point lights baked into the lightmaps
//   font.bmp                  the overlay font, 16 x 16 cells of 8 x 16 pixels
//   ScrShts/.gitkeep          the folder screenshots are saved into
// The generated files are committed, so running the program needs no FreeType.
// Regenerate them from the source tree with
//   cmake --build build --target vxassets && build/vxassets data
// Options: --preview DIR also writes plan.ppm and view*.ppm, software renders
// of the lit level, into DIR (for looking at the level, not part of the data).
// --model DIR writes a sample model for trying out the model import into DIR
// (room.obj + room.mtl, room.gltf + room.bin, floor.png, wall.png,
// crate.png; see model.h); OUTDIR may then be left out.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/assetbuild/ball.h"
#include "tools/assetbuild/bmp.h"
#include "tools/assetbuild/config.h"
#include "tools/assetbuild/font.h"
#include "tools/assetbuild/level.h"
#include "tools/assetbuild/model.h"
#include "tools/assetbuild/preview.h"
#include "tools/assetbuild/texture.h"
#include "tools/levelgen/LevelBuilder.h"

namespace fs = std::filesystem;
using namespace assets;

namespace {

const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char* const kTextureName = "sandstone.bmp";
constexpr double kCutGrid = 128;  // largest face cell, world units
constexpr int kTextureSize = 256;
constexpr int kModelTextureSize = 128;

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    if (!f) throw std::runtime_error("cannot write " + path.string());
}

// The program's inside test, in double: on no triangle's front side.
bool Contains(const Mesh& m, const Vec3& p) {
    for (const vx::levelgen::Corners& f : m.Faces) {
        const Vec3& a = m.Vertices[f[0]];
        const Vec3& b = m.Vertices[f[1]];
        const Vec3& c = m.Vertices[f[2]];
        const Vec3 u{b.X - a.X, b.Y - a.Y, b.Z - a.Z}, w{c.X - a.X, c.Y - a.Y, c.Z - a.Z};
        const Vec3 n{u.Y * w.Z - u.Z * w.Y, u.Z * w.X - u.X * w.Z, u.X * w.Y - u.Y * w.X};
        if (n.X * (p.X - c.X) + n.Y * (p.Y - c.Y) + n.Z * (p.Z - c.Z) > 0) return false;
    }
    return true;
}

// Hidden-triangle removal as the program does it at load: a triangle goes when
// another mesh whose box meets its own contains all three corners. Returns the
// meshes with only the kept triangles (for the previews and the statistics).
std::vector<Mesh> KeptTriangles(const std::vector<Mesh>& meshes,
                                const std::vector<LevelSolid>& solids) {
    std::vector<Mesh> kept = meshes;
    for (std::size_t b = 0; b < meshes.size(); ++b) {
        kept[b].Faces.clear();
        kept[b].FaceTex.clear();
        for (std::size_t t = 0; t < meshes[b].Faces.size(); ++t) {
            const vx::levelgen::Corners& f = meshes[b].Faces[t];
            const vx::levelgen::Solid& sb = solids[b].Shape;
            bool hidden = false;
            for (std::size_t a = 0; a < meshes.size() && !hidden; ++a) {
                if (a == b) continue;
                const vx::levelgen::Solid& sa = solids[a].Shape;
                bool overlap = true;
                for (int k = 0; k < 3; ++k)
                    overlap = overlap && sa.Lo[k] <= sb.Hi[k] && sb.Lo[k] <= sa.Hi[k];
                if (!overlap) continue;
                hidden = Contains(meshes[a], meshes[b].Vertices[f[0]]) &&
                         Contains(meshes[a], meshes[b].Vertices[f[1]]) &&
                         Contains(meshes[a], meshes[b].Vertices[f[2]]);
            }
            if (!hidden) {
                kept[b].Faces.push_back(f);
                kept[b].FaceTex.push_back(meshes[b].FaceTex[t]);
            }
        }
    }
    return kept;
}

void WritePreviews(const fs::path& dir, const std::vector<Mesh>& kept, const Level& level,
                   const Image& texture, const PlayerTuning& player) {
    fs::create_directories(dir);
    std::vector<SolidRole> roles;
    for (const LevelSolid& s : level.Solids) roles.push_back(s.Role);
    PreviewScene scene{kept, roles, level.Lights, texture};
    WritePpm((dir / "plan.ppm").string(), RenderPlan(scene, 0.5, player.Start));
    struct Shot {
        const char* name;
        Vec3 eye;
        double heading, pitch;
    };
    const Shot shots[] = {
        {"view_start.ppm", {256, 96, 24}, 0, 0},     {"view_ramp.ppm", {256, 560, 40}, 0, 5},
        {"view_hallB.ppm", {256, 800, 88}, 20, 0},   {"view_stairs.ppm", {470, 1024, 88}, 90, -8},
        {"view_courtC.ppm", {800, 1024, 24}, 60, 0}, {"view_hallD.ppm", {1024, 480, 24}, 180, 0},
        {"view_hallA_back.ppm", {440, 250, 24}, 250, 0},
    };
    for (const Shot& s : shots)
        WritePpm((dir / s.name).string(), RenderView(scene, s.eye, s.heading, s.pitch, 90, 480, 270));
}

int Run(const fs::path& out, const fs::path& previewDir) {
    const Level level = BuildDefaultLevel();
    const PlayerTuning player;

    // Scene meshes.
    const std::vector<CutPlanes> cuts = ComputeCuts(level.Solids, kCutGrid);
    std::vector<Mesh> meshes;
    std::size_t triangles = 0;
    for (std::size_t i = 0; i < level.Solids.size(); ++i) {
        meshes.push_back(vx::levelgen::Tessellate(level.Solids[i].Shape, cuts[i]));
        const std::string fault = vx::levelgen::CheckClosedConvex(meshes.back());
        if (!fault.empty()) throw std::runtime_error(fault);
        triangles += meshes.back().Faces.size();
    }
    std::ostringstream scene;
    vx::levelgen::WriteScene(scene, meshes, kTextureName);
    const std::vector<Mesh> kept = KeptTriangles(meshes, level.Solids);
    std::size_t keptCount = 0;
    for (const Mesh& m : kept) keptCount += m.Faces.size();

    // Player body.
    const Mesh ball = MakeBall(10, 16, 24);
    const std::string ballFault = vx::levelgen::CheckClosedConvex(ball);
    if (!ballFault.empty()) throw std::runtime_error(ballFault);

    fs::create_directories(out / "gms files");
    fs::create_directories(out / "meshes");
    fs::create_directories(out / "ScrShts");
    WriteText(out / "gms files" / "VXktm1.gms", scene.str());
    const Image texture = MakeStoneTexture(kTextureSize);
    WriteBmp24((out / "gms files" / kTextureName).string(), texture);
    WriteText(out / "meshes" / "boll.gms", vx::levelgen::MeshBlockText(ball));
    std::ostringstream lights;
    vx::levelgen::WriteLights(lights, level.Lights);
    WriteText(out / "ligths.txt", lights.str());
    WriteBmp24((out / "font.bmp").string(), MakeFontImage(kFontFile, 8, 16));
    WriteText(out / "VXcfg.txt", ConfigText(player));
    WriteText(out / "ScrShts" / ".gitkeep", "");

    std::printf("%zu meshes, %zu triangles, %zu kept after hidden-triangle removal (%.1f%%)\n",
                meshes.size(), triangles, keptCount, 100.0 * double(keptCount) / double(triangles));
    std::printf("player body: %zu vertices, %zu triangles; %zu lights\n", ball.Vertices.size(),
                ball.Faces.size(), level.Lights.size());
    if (!previewDir.empty()) WritePreviews(previewDir, kept, level, texture, player);
    return 0;
}

int RunModel(const fs::path& dir) {
    const Model model = BuildSampleRoom(kModelTextureSize);
    WriteSampleModel(dir, model);
    std::size_t triangles = 0;
    std::printf("sample model in %s:", dir.string().c_str());
    for (const ModelPart& part : model.Parts) {
        std::printf(" %s %zu", part.Name.c_str(), part.TriangleCount());
        triangles += part.TriangleCount();
    }
    std::printf(", %zu triangles; %zu textures of %d x %d\n", triangles, model.Materials.size(),
                kModelTextureSize, kModelTextureSize);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path out, preview, model;
    bool usage = false;
    for (int i = 1; i < argc && !usage; ++i) {
        const std::string arg = argv[i];
        if (arg == "--preview" && i + 1 < argc)
            preview = argv[++i];
        else if (arg == "--model" && i + 1 < argc)
            model = argv[++i];
        else if (out.empty() && arg.rfind("--", 0) != 0)
            out = arg;
        else
            usage = true;
    }
    if (usage || (out.empty() && (model.empty() || !preview.empty()))) {
        std::fprintf(stderr, "usage: vxassets OUTDIR [--preview DIR] [--model DIR]\n"
                             "       vxassets --model DIR\n");
        return 2;
    }
    try {
        if (!out.empty() && Run(out, preview) != 0) return 1;
        return model.empty() ? 0 : RunModel(model);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vxassets: %s\n", e.what());
        return 1;
    }
}
