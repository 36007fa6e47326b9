#pragma once
// Everything a frame's input and physics read and change, apart from the
// window and OpenGL: the level, the player body, the settings and the view.
// The window program and the headless replay both drive it through the same
// functions, so fed the same input they move the body the same way.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "config/keys_cfg.h"
#include "config/vid_cfg.h"
#include "player/plmesh.h"
#include "scene/Multimesh.h"

namespace vx {

// Data files, relative to the working directory.
constexpr const char* kConfigFile = "VXcfg.txt";
constexpr const char* kSceneFile = "gms files\\VXktm1.gms";
constexpr const char* kBodyFile = "meshes\\boll.gms";
constexpr const char* kLightsFile = "ligths.txt";
constexpr const char* kFontFile = "font.bmp";

// Typed commands that need the window: returned by KeyPress.
enum TypedCommand : unsigned { kNoCommand = 0, kCloseCommand = 1, kScreenshotCommand = 2 };

// Which implementation of the startup work a World uses. Both give the same
// level, the same lightmaps and the same motion; Straightforward (one pass over
// every pair of triangles for removal, the scan for collisions, the plain
// baker on one thread, GLU's mipmaps) is there to measure the fast paths
// against (bench/startup.sh).
enum class Implementation { Fast, Straightforward };

struct World {
    Implementation Paths = Implementation::Fast;
    TKeyBindings KeyBindings{};
    VideoSettings Video;
    TGLMultiMesh1 Scene;
    TGLPlMsh Player;
    int32_t TrianglesLoaded = 0;
    int32_t TrianglesKept = 0;

    float Fov = 90;
    float Heading = 0;  // degrees about world Z; not wrapped
    float Pitch = 0;    // degrees about the camera X axis; not clamped
    int32_t FrameInterval = 13;  // ms between drawn frames, at least this + 1
    bool Collided = false;
    std::array<bool, 256> KeyState{};

    // Mouse look: the cursor's offset from the screen centre, 0.3 degree a pixel.
    void MouseLook(int CursorX, int CursorY, int CenterX, int CenterY);
    void KeyDown(uint16_t Key) { KeyState[Key & 0xFF] = true; }
    void KeyUp(uint16_t Key) { KeyState[Key & 0xFF] = false; }
    // A typed character: every matching command in order ("0" toggles the
    // lightmaps whatever the bindings say). Returns the window commands.
    unsigned KeyPress(uint8_t Key);
    // The per-frame key and physics step.
    void Step();
};

// Reports startup progress (stage, done, total) for long loads.
using ProgressFn = std::function<void(const char* stage, long long done, long long total)>;

// Startup steps that need no window, in startup order. LoadConfig: key
// bindings and video settings. LoadLevel: the scene (textures through
// loadTexture), TrianglesLoaded, hidden-triangle removal, texture-coordinate
// scaling, the light list. LoadBody: the player body, centred, with its
// settings.
void LoadConfig(World& w);
void LoadLevel(World& w, const TGLMultiMesh1::TextureLoader& loadTexture, const ProgressFn& progress);
void BuildAllLightmaps(World& w, const TGLMesh1::LightmapSink& sink, const ProgressFn& progress);
void LoadBody(World& w);

}  // namespace vx
