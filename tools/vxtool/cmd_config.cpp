// vxtool config FILE: the three configuration readers in startup order.
#include <cstdio>
#include <new>

#include "config/PlayerSettings.h"
#include "config/KeyBindings.h"
#include "config/ScreenSettings.h"
#include "config/VideoSettings.h"
#include "platform/base/error.h"
#include "tools/vxtool/Commands.h"
#include "tools/vxtool/Json.h"

namespace vx {

namespace tool {

// Prints the settings in every case where a file was named, then reports a reader's error and
// returns 1. The structs are declared outside the try block so that whatever was read before the
// error can still be shown.
int RunConfig(const Args& args) {
    const ParsedArgs p = ParseArgs(args, {});
    // Thrown outside the try block below, so a wrong command line leaves the function without any
    // JSON.
    if (p.Positional.size() != 1) throw UsageError("needs exactly one FILE");
    const std::string& file = p.Positional[0];

    // The braces zero the bindings, so the arrays print defined values even if a reader throws
    // before filling them.
    KeyBindings keys{};
    MoreKeyBindings moreKeys{};
    VideoSettings video;
    ScreenSettings screen;
    PlayerSettings player;  // Position 0,0,0: there is no body centroid here
    // An empty error later means success; it decides both the "error" key and the exit status.
    std::string error, detail;
    // Startup order; the first error stops the rest, as it stops startup.
    try {
        // If LoadVideoSettings throws, for example, the bindings keep what was read, while screen
        // and player print as they were declared.
        LoadKeyBindings(file, keys);
        LoadMoreKeyBindings(file, moreKeys);
        LoadVideoSettings(file, video);
        LoadScreenSettings(file, screen);
        ReadPlayerSettings(file, player);
    } catch (const vx::VxError& e) {
        // Caught here and not left to main, because an exception leaving this function would skip
        // the JSON output.
        error = vx::BoxText(e.what());
        detail = e.detail();
    } catch (const std::bad_alloc&) {
        // Handled in its own clause with a fixed text; detail stays empty, so only one line goes
        // to stderr.
        error = vx::BoxText("Out of memory");
    }

    Json out;
    out["KeyBindings"] = Json::array();
    // The library treats uint8_t as an unsigned integer, so a key code prints as a number and not
    // as a character.
    for (uint8_t k : keys) out["KeyBindings"].push_back(k);
    out["MoreKeyBindings"] = Json::array();  // VX_RSPWN
    for (uint8_t k : moreKeys) out["MoreKeyBindings"].push_back(k);
    out["LightmapMagFilter"] = video.LightmapMagFilter;
    out["LightmapMinFilter"] = video.LightmapMinFilter;
    out["LightmapTexelSize"] = FloatJson(video.LightmapTexelSize);
    out["LightmapsEnabled"] = video.LightmapsEnabled;
    out["TexturesEnabled"] = video.TexturesEnabled;
    out["TextureMagFilter"] = video.TextureMagFilter;
    out["TextureMinFilter"] = video.TextureMinFilter;
    out["DisplayMode"] = Json::array({video.DisplayMode[0], video.DisplayMode[1], video.DisplayMode[2]});
    out["AtlasEnabled"] = video.AtlasEnabled;
    out["PerMeshTextures"] = video.PerMeshTextures;
    out["HiddenTriangleRemoval"] = video.HiddenTriangleRemoval;
    out["Shadows"] = video.Lighting.Shadows;
    out["SamplesPerSide"] = video.Lighting.SamplesPerSide;
    out["LightRadius"] = video.Lighting.LightRadius;
    out["AmbientOcclusion"] = video.Lighting.AmbientOcclusion;
    out["VertexArrays"] = video.VertexArrays;
    out["Culling"] = video.Culling;
    out["PngScreenshots"] = video.PngScreenshots;
    out["OverlayBackdrop"] = screen.OverlayBackdrop;
    out["FixedTimeStep"] = screen.FixedTimeStep;
    out["LoadingScreen"] = screen.LoadingScreen;
    out["Elasticity"] = FloatJson(player.Elasticity);
    out["Friction"] = FloatJson(player.Friction);
    out["ProbeDepth"] = FloatJson(player.ProbeDepth);
    out["PushOut"] = FloatJson(player.PushOut);
    out["JumpImpulse"] = Vec3Json(player.JumpImpulse);
    out["Position"] = Vec3Json(player.Position);
    out["Gravity"] = Vec3Json(player.Gravity);
    out["AirSpeed"] = FloatJson(player.AirSpeed);
    out["GroundSpeed"] = FloatJson(player.GroundSpeed);
    out["StartView"] = Json::array({FloatJson(player.StartHeading), FloatJson(player.StartPitch)});
    out["StepHeight"] = FloatJson(player.StepHeight);
    // Added last and only on failure, so a script can test for the key to tell a partial result
    // from a full one.
    if (!error.empty()) out["error"] = error;
    // Goes out and is flushed before the stderr lines, so the JSON comes first when both streams
    // share a terminal.
    PrintJson(out);

    if (error.empty()) return 0;
    if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());  // where, on the line before
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
}

}  // namespace tool

}  // namespace vx
