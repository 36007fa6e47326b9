#include "world/World.h"

#include <algorithm>
#include <memory>

#include "lighting/LightReach.h"
#include "lighting/RayScene.h"
#include "player/FrameStep.h"
#include "reference/Reference.h"

namespace vx {

void World::MouseLook(int cursorX, int cursorY, int centerX, int centerY) {
    Heading = float(double(Heading) + double(cursorX - centerX) * 0.3);
    Pitch = float(double(Pitch) + double(cursorY - centerY) * 0.3);
}

unsigned World::KeyPress(uint8_t key) {
    if (key >= 'a' && key <= 'z') key = uint8_t(key - 'a' + 'A');
    unsigned commands = kNoCommand;
    if (key == '0') Video.LightmapsEnabled = !Video.LightmapsEnabled;
    if (key == Bindings[kKeyFrameIntervalUp]) FrameInterval += 1;
    if (key == Bindings[kKeyFrameIntervalDown]) FrameInterval -= 1;
    if (key == Bindings[kKeyFovUp]) Fov = float(double(Fov) + 1);
    if (key == Bindings[kKeyFovDown]) Fov = float(double(Fov) - 1);
    if (key == Bindings[kKeyReverseGravity]) {
        Player.Gravity.X = -Player.Gravity.X;
        Player.Gravity.Y = -Player.Gravity.Y;
        Player.Gravity.Z = -Player.Gravity.Z;
    }
    if (key == Bindings[kKeyClose]) commands |= kCloseCommand;
    if (key == Bindings[kKeyScreenshot]) commands |= kScreenshotCommand;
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

void World::Step() {
    StepPlayer(Player, Collided, CommandFromKeys(KeyState, Bindings), Heading, Scene.Meshes);
}

PlayerCommand CommandFromKeys(const std::array<bool, 256>& keyState, const KeyBindings& bindings) {
    auto held = [&](std::size_t action) {
        const uint8_t code = bindings[action];
        return code != 0 && keyState[code];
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
