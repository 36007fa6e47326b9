/*
 * Runs the startup steps on a World, then the changes that input and physics make to it each
 * frame. LoadConfig comes first, because LoadLevel and BuildAllLightmaps read the video settings
 * it fills. LoadLevel leaves the reduced meshes and the lights that BuildAllLightmaps bakes from,
 * passing the sink on to each mesh. Afterwards MouseLook and KeyPress change the view and
 * settings, and Step hands heading, key state and meshes to the physics.
 */
#include "app/World.h"

#include <memory>

#include "player/FrameStep.h"
#include "render/Lightmap.h"
#include "render/ligths.h"

namespace vx {

void World::MouseLook(int CursorX, int CursorY, int CenterX, int CenterY) {
    Heading = float(double(Heading) + double(CursorX - CenterX) * 0.3);
    Pitch = float(double(Pitch) + double(CursorY - CenterY) * 0.3);
}

unsigned World::KeyPress(uint8_t Key) {
    // Letters are compared in upper case, 'a' (97) as 65, so a binding matches a letter only if it
    // holds the upper-case code.
    if (Key >= 'a' && Key <= 'z') Key = uint8_t(Key - 'a' + 'A');
    unsigned commands = kNoCommand;
    if (Key == '0') Video.LightmapsEnabled = !Video.LightmapsEnabled;
    if (Key == KeyBindings[kKeyFrameIntervalUp]) FrameInterval += 1;
    if (Key == KeyBindings[kKeyFrameIntervalDown]) FrameInterval -= 1;
    if (Key == KeyBindings[kKeyFovUp]) Fov = float(double(Fov) + 1);
    if (Key == KeyBindings[kKeyFovDown]) Fov = float(double(Fov) - 1);
    if (Key == KeyBindings[kKeyReverseGravity]) {
        Player.Gravity.X = -Player.Gravity.X;
        Player.Gravity.Y = -Player.Gravity.Y;
        Player.Gravity.Z = -Player.Gravity.Z;
    }
    if (Key == KeyBindings[kKeyClose]) commands |= kCloseCommand;
    if (Key == KeyBindings[kKeyScreenshot]) commands |= kScreenshotCommand;
    return commands;
}

// Pitch is not passed on, so looking up or down does not alter the motion.
void World::Step() {
    KeyAndPhysicsStep(Player, Collided, KeyState, KeyBindings, Heading, Scene.Meshes);
}

void LoadConfig(World& w) {
    LoadKeyBindings(kConfigFile, w.KeyBindings);    // step 4
    LoadVideoSettings(kConfigFile, w.Video);        // step 5
}

void LoadLevel(World& w, const TGLMultiMesh1::TextureLoader& loadTexture, const ProgressFn& progress) {
    if (progress) progress("loading the level", 0, 1);
    // step 8
    w.Scene.LoadFromFile(kSceneFile, w.Video.TextureMagFilter, w.Video.TextureMinFilter, loadTexture);
    // step 9
    w.TrianglesLoaded = 0;
    // Counted before removal shrinks the meshes; BuildAllLightmaps later counts what is left in
    // TrianglesKept.
    for (unsigned i = 0; i < w.Scene.MeshCount; ++i) w.TrianglesLoaded += w.Scene.Meshes[i].TriangleCount;
    if (progress) progress("removing hidden triangles", 0, w.TrianglesLoaded);
    // step 10
    if (w.Paths == Implementation::Straightforward) {
        w.Scene.RemoveHiddenTrianglesScan();  // and no collision index: collisions scan
    } else {
        w.Scene.RemoveHiddenTriangles();
        w.Scene.BuildCollisionIndexes();  // the meshes' geometry is final from here on
    }
    // step 11
    for (unsigned i = 0; i < w.Scene.MeshCount; ++i) w.Scene.Meshes[i].ScaleTexCoords(0.015625f, 0.015625f);
    // step 12
    w.Scene.Lights = std::make_unique<TGLligths>();
    w.Scene.Lights->LoadFromFile(kLightsFile);
}

// Needs LoadLevel to have run, since it sets the Lights dereferenced here. An empty progress is
// allowed.
void BuildAllLightmaps(World& w, const TGLMesh1::LightmapSink& sink, const ProgressFn& progress) {
    // step 13
    long long total = 0, done = 0;
    // Summed ahead so that each report has the final total: meshes of 30 and 70 triangles report
    // 30 of 100, then 100 of 100.
    for (unsigned i = 0; i < w.Scene.MeshCount; ++i) total += w.Scene.Meshes[i].TriangleCount;
    w.TrianglesKept = 0;
    for (unsigned i = 0; i < w.Scene.MeshCount; ++i) {
        TGLMesh1& mesh = w.Scene.Meshes[i];
        if (w.Paths == Implementation::Straightforward)
            mesh.BuildLightmapsStraightforward(*w.Scene.Lights, w.Video.LightmapMagFilter,
                                               w.Video.LightmapTexelSize, w.Video.LightmapMinFilter,
                                               sink);
        else
            mesh.BuildLightmaps(*w.Scene.Lights, w.Video.LightmapMagFilter, w.Video.LightmapTexelSize,
                                w.Video.LightmapMinFilter, sink);
        w.TrianglesKept += mesh.TriangleCount;
        done += mesh.TriangleCount;
        if (progress) progress("baking lightmaps", done, total);
    }
}

void LoadBody(World& w) {
    // step 16
    w.Player.LoadBody(kBodyFile);  // loads, rejects an empty body, centres
    // The same file LoadConfig reads, this time for the body's settings.
    w.Player.ReadSettings(kConfigFile);
}

}  // namespace vx
