// vxtool: the window-less level tool. Runs the program's own loaders, baker
// and frame step on level files and prints what they produce as JSON. It
// never opens a window or calls OpenGL, and message boxes stay off: their
// texts only go to stderr.
#include <cstdio>
#include <new>
#include <string>

#include "platform/Platform.h"
#include "platform/base/error.h"
#include "tools/vxtool/Commands.h"

namespace vx::tool {
namespace {

// Picks the command named by the first argument from a table and runs it with the arguments after
// it. The table also supplies the help texts, so main needs no code of its own for a single
// command. A command returns its exit status or throws, and main turns what is thrown into a
// message and a status. Misuse of the command line gives 2, other errors caught here give 1, and
// help gives 0.
struct Command {
    const char* Name;
    // Printed after "usage: " in help and in usage errors. A second form goes on a new line,
    // indented by seven spaces to line up with the first.
    const char* Usage;
    const char* Summary;
    // Gets the arguments without the program and command names. Bad arguments should be thrown as
    // UsageError, because main adds the usage line and returns 2 just for that type.
    int (*Run)(const vx::tool::Args&);
};

// A new command needs one row here and its Run function declared in Commands.h. Help lists the
// rows in this order. The short usage line in main is written by hand and does not follow the
// table.
const Command kCommands[] = {
    {"config", "vxtool config FILE",
     "read a configuration file as startup does; prints every setting", vx::tool::RunConfig},
    {"mesh", "vxtool mesh FILE [--recenter]",
     "read one mesh block file; prints every field (--recenter: as the player body)",
     vx::tool::RunMesh},
    {"scene", "vxtool scene FILE [--lights FILE] [--config FILE] [--lightmaps DIR] [--lightmap-file FILE]",
     "load a scene, remove hidden triangles; with --lights bake every lightmap, lit as the "
     "configuration's lighting settings say "
     "(--lightmaps: one sheet DIR/meshN.bmp per mesh), and tell whether the level's lightmap "
     "file (--lightmap-file, else lightmaps.vxl beside the light list) fits the bake: "
     "LightmapFile valid, missing, stale, damaged or unreadable",
     vx::tool::RunScene},
    {"lightmap", "vxtool lightmap --lights FILE [--texel-size S] X1 Y1 Z1 X2 Y2 Z2 X3 Y3 Z3\n"
     "       vxtool lightmap --scene SCENE --mesh M --triangle T [--lights FILE] [--config FILE] [--texel-size S]",
     "bake one triangle's lightmap; prints its size, corner coordinates and texels "
     "(--scene: kept triangle T of mesh M, both from 0, lit inside its level as the "
     "configuration's ENB_SHDW, SET_SMPL, SET_LRAD and ENB_AOCC say; lights from ligths.txt "
     "unless given)",
     vx::tool::RunLightmap},
    {"replay", "vxtool replay [--frames N] [--script FILE]",
     "start up in the current (data) directory and run N frames of the world without a "
     "window; prints one JSON line per frame. Script lines: F down K | F up K | F char C | "
     "F mouse DX DY (K, C: one character or #code; # starts a comment line)",
     vx::tool::RunReplay},
    {"stress", "vxtool stress --triangles N [--seed S] [--data DIR] [--no-bake] OUTDIR",
     "write a deterministic stress level of about N triangles into OUTDIR, ready for the "
     "program (ball, font, texture and settings copied from DIR, the bundled data folder), "
     "with its lightmap file baked and ENB_LMCF on (--no-bake: no file; the first start "
     "bakes it)",
     vx::tool::RunStress},
    {"import",
     "vxtool import MODEL OUTDIR [--scale S] [--up AXIS] [--lights FILE] [--data DIR] "
     "[--time-limit S] [--memory-limit MIB] [--no-bake]",
     "write a level folder from a model file (.obj, .gltf, .glb, .fbx, .dae, .3ds, .ply, .stl), "
     "ready for the program: meshes per node and material, textures as BMPs, lights, a start "
     "spot, its lightmaps baked into lightmaps.vxl with ENB_LMCF on (--no-bake: the first start "
     "bakes them); the model is read in a child process under the limits (300 s, 8192 MiB)",
     vx::tool::RunImport},
    {"bake", "vxtool bake [DIR]",
     "bake the lightmaps of the level folder DIR (default: the working directory) as the "
     "program would and write its lightmap file, lightmaps.vxl, which a start with ENB_LMCF "
     "reads instead of baking while the level, lights and settings stay as they are; "
     "progress on stderr",
     vx::tool::RunBake},
};

void PrintHelp(std::FILE* out) {
    std::fprintf(out, "usage: vxtool COMMAND ARGS...   (vxtool --help: this text)\n");
    for (const vx::tool::Command& c : vx::tool::kCommands) std::fprintf(out, "  %s\n      %s\n", c.Usage, c.Summary);
}

}  // namespace

}  // namespace vx::tool

int main(int argc, char** argv) {
    // Comes first because the handlers below report through ShowErrorMessage, which must not wait
    // for someone to close a box.
    vx::EnableMessageBoxes(false);
    // Guards the read of argv[1] below.
    if (argc < 2) {
        std::fprintf(stderr, "usage: vxtool COMMAND ARGS... (commands: config, mesh, scene, lightmap, replay, stress, import; vxtool --help)\n");
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        vx::tool::PrintHelp(stdout);
        return 0;
    }
    for (const vx::tool::Command& c : vx::tool::kCommands) {
        if (name != c.Name) continue;
        // With no arguments after the command both pointers are equal and the list is empty, which
        // leaves it to the command to accept or refuse that.
        const vx::tool::Args args(argv + 2, argv + argc);
        // Help is recognised only as the sole argument. In "vxtool mesh a.gms --help" the option
        // goes to the command's own parser, and a bare "help" is passed on as an ordinary
        // argument.
        if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
            std::printf("usage: %s\n      %s\n", c.Usage, c.Summary);
            return 0;
        }
        try {
            return c.Run(args);
        } catch (const vx::tool::UsageError& e) {
            // Names the command and repeats its usage, so the thrown text only has to say what was
            // wrong, as in "needs exactly one FILE".
            std::fprintf(stderr, "vxtool %s: %s; usage: %s\n", c.Name, e.what(), c.Usage);
            return 2;
        } catch (const vx::VxError& e) {
            vx::ShowErrorMessage(e.what(), e.detail());
        } catch (const std::bad_alloc&) {
            // Must stand before the std::exception handler, which would otherwise catch it as its
            // base class and show the library's text instead.
            vx::ShowErrorMessage("Out of memory");
        } catch (const std::exception& e) {
            vx::ShowErrorMessage(e.what());
        }
        // Reached only after one of the handlers that show an error message, since a finished
        // command and a usage error have already returned.
        return 1;
    }
    // The loop ended without a matching name. This goes to stderr with status 2, while requested
    // help goes to stdout with 0, so a script can tell the two apart.
    std::fprintf(stderr, "vxtool: unknown command \"%s\"; usage: vxtool COMMAND ARGS... (vxtool --help)\n",
                 name.c_str());
    return 2;
}
