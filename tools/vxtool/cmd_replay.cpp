// vxtool replay [--frames N] [--script FILE]: the world of the program run
// frame by frame without a window, in the current (data) directory.
#include <algorithm>
#include <cstdio>

#include "world/World.h"
#include "tools/vxtool/Commands.h"
#include "tools/vxtool/Json.h"
#include "world/ReplayScript.h"

namespace vx {

namespace tool {
namespace {

// A nominal screen: only the cursor's offset from the centre counts.
constexpr int kCenterX = 640, kCenterY = 360;

Json FrameJson(long long frame, const vx::World& w) {
    Json out;
    out["frame"] = frame;
    out["Position"] = Vec3Json(w.Player.Position);
    out["Velocity"] = Vec3Json(w.Player.Velocity);
    out["Collided"] = w.Collided;
    out["Heading"] = FloatJson(w.Heading);
    out["Pitch"] = FloatJson(w.Pitch);
    out["Fov"] = FloatJson(w.Fov);
    out["FrameInterval"] = w.FrameInterval;
    out["LightmapsEnabled"] = w.Video.LightmapsEnabled;
    out["Gravity"] = Vec3Json(w.Player.Gravity);
    return out;
}

}  // namespace

int RunReplay(const Args& args) {
    const ParsedArgs p = ParseArgs(args, {"--frames", "--script"});
    if (!p.Positional.empty()) throw UsageError("takes no FILE (it runs in the current directory)");
    const long long frames =
        p.Has("--frames") ? ParseIntArg(p.Value("--frames"), "N", 0, kMaxScriptFrame) : 100;

    // The whole script is checked before anything runs.
    std::vector<ScriptEvent> events;
    if (p.Has("--script")) events = ReadReplayScript(p.Value("--script"));
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.Frame < b.Frame; });

    // Startup without a window: no textures, lightmaps or font.
    vx::World world;
    world.Scene.DecodeTextures = false;
    vx::LoadConfig(world);
    vx::LoadLevel(world, {}, {});
    world.Fov = 90;
    vx::LoadBody(world);

    Json start;
    start["MeshCount"] = world.Scene.MeshCount;
    start["TrianglesLoaded"] = world.TrianglesLoaded;
    start["TrianglesKept"] = world.TrianglesKept;
    start["Position"] = Vec3Json(world.Player.Position);
    start["Gravity"] = Vec3Json(world.Player.Gravity);
    start["Heading"] = FloatJson(world.Heading);
    start["Pitch"] = FloatJson(world.Pitch);
    PrintJson(start);

    std::size_t next = 0;
    for (long long frame = 1; frame <= frames; ++frame) {
        // Input arrives between frames, in the order it was recorded.
        int dx = 0, dy = 0;
        for (; next < events.size() && events[next].Frame == frame; ++next) {
            const ScriptEvent& e = events[next];
            switch (e.Kind) {
                case ScriptEvent::KeyDown: world.KeyDown(uint16_t(e.Code)); break;
                case ScriptEvent::KeyUp: world.KeyUp(uint16_t(e.Code)); break;
                case ScriptEvent::Mouse: dx = e.DX; dy = e.DY; break;
                case ScriptEvent::KeyPress: {
                    const unsigned commands = world.KeyPress(uint8_t(e.Code));
                    if (commands & vx::kScreenshotCommand)
                        std::fprintf(stderr, "vxtool replay: frame %lld: screenshot command skipped (no window)\n",
                                     frame);
                    if (commands & vx::kCloseCommand) return 0;  // closes before the frame is drawn
                    break;
                }
            }
        }
        // The drawn frame: mouse look first, the key and physics step last.
        world.MouseLook(kCenterX + dx, kCenterY + dy, kCenterX, kCenterY);
        world.Step();
        PrintJson(FrameJson(frame, world));
    }
    return 0;
}

}  // namespace tool

}  // namespace vx
