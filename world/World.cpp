#include "world/World.h"

#include <algorithm>
#include <memory>

#include "lighting/LightReach.h"
#include "lighting/RayScene.h"
#include "player/FrameStep.h"
#include "reference/Reference.h"

namespace vx {

void World::MouseLook(int cursorX, int cursorY, int centerX, int centerY) {
    const double perPixel = Input.MouseDegreesPerPixel;
    const int dy = Input.InvertVertical ? centerY - cursorY : cursorY - centerY;
    Heading = float(double(Heading) + double(cursorX - centerX) * perPixel);
    Pitch = float(double(Pitch) + double(dy) * perPixel);
}

void World::PadLook(int16_t stickX, int16_t stickY) {
    const double perFrame = Input.GamepadDegreesPerFrame;
    const double tx = StickTilt(stickX);
    const double ty = Input.InvertVertical ? -StickTilt(stickY) : StickTilt(stickY);
    if (tx != 0) Heading = float(double(Heading) + tx * perFrame);
    if (ty != 0) Pitch = float(double(Pitch) + ty * perFrame);
}

unsigned World::GamepadInput(const PadState& pad) {
    const uint32_t pressed = PressedSince(PadLast, pad);
    PadLast = pad;
    PadHeld = HeldFromPad(pad);
    unsigned commands = kNoCommand;
    for (std::size_t i = 0; i < kPadButtonCount; ++i) {
        const PadButton b = PadButton(i);
        if (!(pressed & PadBit(b))) continue;
        const PadButtonUse use = UseOfButton(b);
        if (use.Use == PadButtonUse::Typed) commands |= TypedAction(use.Action);
        if (use.Use == PadButtonUse::Lightmaps) Video.LightmapsEnabled = !Video.LightmapsEnabled;
    }
    PadLook(pad.RightX, pad.RightY);
    return commands;
}

unsigned World::KeyPress(uint8_t key) {
    if (key >= 'a' && key <= 'z') key = uint8_t(key - 'a' + 'A');
    unsigned commands = kNoCommand;
    if (key == '0') Video.LightmapsEnabled = !Video.LightmapsEnabled;
    // The typed actions in the order they are matched.
    static constexpr std::size_t kTypedOrder[] = {
        kKeyFrameIntervalUp, kKeyFrameIntervalDown, kKeyFovUp,   kKeyFovDown,
        kKeyReverseGravity,  kKeyClose,             kKeyScreenshot,
    };
    for (std::size_t action : kTypedOrder)
        if (key == Bindings[action]) commands |= TypedAction(action);
    if (MoreBindings[kKeyRespawn] != 0 && key == MoreBindings[kKeyRespawn]) Respawn();
    return commands;
}

void World::Respawn() {
    Player.Position = StartPosition;
    Player.Velocity = Vec3f{};
    std::fill(Player.VertexMarks.begin(), Player.VertexMarks.end(), uint8_t(0));
    Collided = false;
    Heading = StartHeading;
    Pitch = StartPitch;
}

unsigned World::TypedAction(std::size_t action) {
    switch (action) {
        case kKeyFrameIntervalUp: FrameInterval += 1; break;
        case kKeyFrameIntervalDown: FrameInterval -= 1; break;
        case kKeyFovUp: Fov = float(double(Fov) + 1); break;
        case kKeyFovDown: Fov = float(double(Fov) - 1); break;
        case kKeyReverseGravity:
            Player.Gravity.X = -Player.Gravity.X;
            Player.Gravity.Y = -Player.Gravity.Y;
            Player.Gravity.Z = -Player.Gravity.Z;
            break;
        case kKeyClose: return kCloseCommand;
        case kKeyScreenshot: return kScreenshotCommand;
        default: break;
    }
    return kNoCommand;
}

void World::Step() {
    StepPlayer(Player, Collided, CommandFromHeld(KeyState, Bindings, PadHeld), Heading,
               Scene.Meshes);
}

PlayerCommand CommandFromKeys(const std::array<bool, 256>& keyState, const KeyBindings& bindings) {
    return CommandFromHeld(keyState, bindings, HeldActions{});
}

PlayerCommand CommandFromHeld(const std::array<bool, 256>& keyState, const KeyBindings& bindings,
                              const HeldActions& padHeld) {
    auto held = [&](std::size_t action) {
        const uint8_t code = bindings[action];
        return (code != 0 && keyState[code]) || padHeld[action];
    };
    PlayerCommand c;
    c.Forward = held(kKeyStepForward);
    c.Back = held(kKeyStepBack);
    c.Left = held(kKeyStepLeft);
    c.Right = held(kKeyStepRight);
    c.Jump = held(kKeyJump);
    c.NoCollision = held(kKeyNoCollision);
    c.Freeze = held(kKeyStayInAir);
    c.Stop = held(kKeyStopVelocity);
    c.NoFriction = held(kKeyNoFriction);
    return c;
}

LevelCounts LoadLevelFile(Level& level, const std::string& sceneFile, Implementation paths,
                          bool collisionIndexes, const Level::InvalidTextureHandler& onInvalidTexture,
                          const ProgressFn& progress, HiddenTriangleRemoval removalMode,
                          bool findClosedMeshes) {
    LevelCounts counts;
    if (progress) progress("loading the level", 0, 1);
    level.LoadFromFile(sceneFile, onInvalidTexture);
    counts.LoadedPerMesh.reserve(level.Meshes.size());
    for (const Mesh& mesh : level.Meshes) {
        counts.LoadedPerMesh.push_back(mesh.TriangleCount);
        if (findClosedMeshes) counts.ClosedPerMesh.push_back(removal::IsClosed(mesh));
    }
    counts.Loaded = level.TriangleTotal();
    if (progress) progress("removing hidden triangles", 0, counts.Loaded);
    if (paths == Implementation::Straightforward) {
        RemoveHiddenTrianglesScan(level, removalMode);  // and no collision index: collisions scan
    } else {
        level.RemoveHiddenTriangles(removalMode);
        if (collisionIndexes) level.BuildCollisionIndexes();  // the geometry is final from here on
    }
    counts.Kept = level.TriangleTotal();
    level.ScaleTexCoords(0.015625f);
    return counts;
}

void LoadConfig(World& w) {
    LoadKeyBindings(kConfigFile, w.Bindings);
    LoadMoreKeyBindings(kConfigFile, w.MoreBindings);
    LoadVideoSettings(kConfigFile, w.Video);
    LoadInputSettings(kConfigFile, w.Input);
    LoadScreenSettings(kConfigFile, w.Screen);
}

void LoadLevel(World& w, const Level::InvalidTextureHandler& onInvalidTexture,
               const ProgressFn& progress) {
    const LevelCounts counts =
        LoadLevelFile(w.Scene, kSceneFile, w.Paths, true, onInvalidTexture, progress,
                      HiddenTriangleRemovalOf(w.Video.HiddenTriangleRemoval));
    w.TrianglesLoaded = int32_t(counts.Loaded);
    w.TrianglesKept = int32_t(counts.Kept);
    w.Lights.LoadFromFile(kLightsFile);
}

void LoadBody(World& w) {
    w.Player.LoadBody(kBodyFile);  // loads, rejects an empty body, centres
    w.Player.ReadSettings(kConfigFile);
    w.StartPosition = w.Player.Position;
    w.StartHeading = w.Player.StartHeading;
    w.StartPitch = w.Player.StartPitch;
    w.Heading = w.StartHeading;
    w.Pitch = w.StartPitch;
}

void BakeLightmaps(const World& w, const LevelLightmapSink& sink, const ProgressFn& progress) {
    const long long total = w.Scene.TriangleTotal();
    long long done = 0;
    const LightingSettings& lighting = w.Video.Lighting;
    // Shadows and occlusion look at the level's kept triangles: one tree of
    // them for the whole bake, freed when it ends.
    std::unique_ptr<RayScene> rays;
    if (lighting.CastsRays()) {
        if (progress) progress("preparing shadow rays", 0, total);
        rays = std::make_unique<RayScene>(w.Scene.Meshes);
    }
    const lightmap::LightReach reach(w.Lights);  // which lights are near a place, for every mesh
    for (std::size_t m = 0; m < w.Scene.Meshes.size(); ++m) {
        const Mesh& mesh = w.Scene.Meshes[m];
        const LightmapSink meshSink = [&](int32_t triangle, const LightmapImage& image) {
            if (sink) sink(m, std::size_t(triangle), image);
        };
        const float texelSize = w.Video.LightmapTexelSize;
        if (w.Paths == Implementation::Straightforward)
            BakeMeshLightmapsStraightforward(mesh, int32_t(m), w.Lights, texelSize, lighting,
                                             rays.get(), meshSink, RayAnswers::Tree);
        else
            BakeMeshLightmaps(mesh, int32_t(m), w.Lights, texelSize, lighting, rays.get(),
                              meshSink, &reach);
        done += mesh.TriangleCount;
        if (progress) progress("baking lightmaps", done, total);
    }
}

}  // namespace vx
