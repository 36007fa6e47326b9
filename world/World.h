#pragma once
// Everything a frame's input and physics read and change, apart from the
// window and OpenGL: the level, its lights, the player body, the settings and
// the view. The program, the headless replay and the benchmarks drive it
// through the same functions, so fed the same input they move the body the
// same way.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/InputSettings.h"
#include "config/ScreenSettings.h"
#include "config/KeyBindings.h"
#include "config/VideoSettings.h"
#include "lighting/Lights.h"
#include "lighting/MeshLightmaps.h"
#include "player/PlayerBody.h"
#include "player/PlayerCommand.h"
#include "scene/Level.h"
#include "world/Gamepad.h"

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
    KeyBindings Bindings{};
    MoreKeyBindings MoreBindings{};  // VX_RSPWN
    VideoSettings Video;
    InputSettings Input;
    ScreenSettings Screen;  // ENB_HUDB, ENB_FIXT, ENB_LOAD
    Level Scene;
    LightList Lights;
    PlayerBody Player;
    int32_t TrianglesLoaded = 0;
    int32_t TrianglesKept = 0;

    float Fov = 90;
    // The view angles in degrees, turned 0.3 a pixel by the mouse; neither is
    // wrapped or clamped. Heading turns about world Z: 0 looks (and walks)
    // along +Y, 90 along +X (the mouse to the right adds). Pitch turns about
    // the camera's X axis: 0 looks straight down, -90 level, -180 straight
    // up (the mouse up subtracts). Both start at the body's set_vew (0 0
    // without it).
    float Heading = 0;
    float Pitch = 0;
    // Where a respawn puts the body and the view: the body's start position
    // (set_cen, or its centroid) and set_vew, as LoadBody leaves them.
    Vec3f StartPosition;
    float StartHeading = 0, StartPitch = 0;
    int32_t FrameInterval = 13;  // ms between drawn frames, at least this + 1
    bool Collided = false;
    std::array<bool, 256> KeyState{};
    // Key actions the gamepad holds (beside the held keys), and its last
    // reading.
    HeldActions PadHeld{};
    PadState PadLast;

    // Mouse look: the cursor's offset from the screen centre, SET_MSEN
    // degrees a pixel (0.3); with ENB_INVY the vertical offset turns the
    // other way.
    void MouseLook(int cursorX, int cursorY, int centerX, int centerY);
    void KeyDown(uint16_t key) { KeyState[key & 0xFF] = true; }
    void KeyUp(uint16_t key) { KeyState[key & 0xFF] = false; }
    // A typed character: every matching command in order ("0" toggles the
    // lightmaps whatever the bindings say; the respawn key comes last).
    // Returns the window commands.
    unsigned KeyPress(uint8_t key);
    // The body back at StartPosition with zero velocity, no contact marks and
    // no contact (in the air, as at the start), the view at the start angles.
    // Gravity, bindings and the other settings stay as they are.
    void Respawn();
    // One typed key action (kKeyFrameIntervalUp ... kKeyScreenshot) as its
    // key would run it, whatever key is bound to it. Returns the window
    // commands; other actions do nothing.
    unsigned TypedAction(std::size_t action);
    // One frame's reading of the gamepad (PadState{} when none is
    // connected): the actions it holds for the next Step, the typed
    // commands of the buttons pressed since the last reading (in button
    // order), and the look of the right stick. Returns the window commands.
    unsigned GamepadInput(const PadState& pad);
    // The right stick turns the view: SET_GSEN degrees at full tilt, past
    // the dead zone; ENB_INVY turns the vertical the other way.
    void PadLook(int16_t stickX, int16_t stickY);
    // The per-frame physics step, with the command of the keys and the
    // gamepad's actions held now.
    void Step();
};

// The held keys as a command. A held action is active when
// keyState[its binding's character code] is true; a binding of code 0
// (never set by the configuration) is never active, whatever keyState[0]
// holds.
PlayerCommand CommandFromKeys(const std::array<bool, 256>& keyState, const KeyBindings& bindings);
// The same with more actions held (by the gamepad): an action is active
// when its key is held or padHeld[action] is true, bound or not.
PlayerCommand CommandFromHeld(const std::array<bool, 256>& keyState, const KeyBindings& bindings,
                              const HeldActions& padHeld);

// Reports startup progress (stage, done, total) for long loads.
using ProgressFn = std::function<void(const char* stage, long long done, long long total)>;

// Triangle counts of a level as LoadLevelFile leaves it.
struct LevelCounts {
    int64_t Loaded = 0;                  // as read
    int64_t Kept = 0;                    // after hidden-triangle removal
    std::vector<int32_t> LoadedPerMesh;  // as read, per mesh
    // Per mesh, as read: closed (removal::IsClosed), so an encloser under
    // HiddenTriangleRemoval::ClosedMeshes. Empty unless asked for.
    std::vector<bool> ClosedPerMesh;
};

// The one way a scene file becomes a level ready to walk and bake, for the
// program, vxtool and the benchmarks: read the file (textures decoded, the
// invalid ones reported to onInvalidTexture), remove hidden triangles in the
// given mode (SET_HTRM), build the collision indexes (with the fast paths
// and collisionIndexes on; the straightforward collisions scan), scale
// texture coordinates to texture widths (1/64). With findClosedMeshes the
// counts also say which meshes are closed (a pass over every mesh that
// startup does without).
LevelCounts LoadLevelFile(Level& level, const std::string& sceneFile, Implementation paths,
                          bool collisionIndexes, const Level::InvalidTextureHandler& onInvalidTexture,
                          const ProgressFn& progress,
                          HiddenTriangleRemoval removalMode = HiddenTriangleRemoval::AllMeshes,
                          bool findClosedMeshes = false);

// Startup steps that need no window, in startup order. LoadConfig: key
// bindings, video and input settings. LoadLevel: the scene file (LoadLevelFile,
// with the removal mode of the video settings), the triangle counts, the
// light list. LoadBody: the player body, centred, with its settings; the
// start position and view kept for Respawn, the view set to the start angles.
void LoadConfig(World& w);
void LoadLevel(World& w, const Level::InvalidTextureHandler& onInvalidTexture,
               const ProgressFn& progress);
void LoadBody(World& w);

// Receives a baked lightmap: mesh, triangle, image (see LightmapSink).
using LevelLightmapSink =
    std::function<void(std::size_t mesh, std::size_t triangle, const LightmapImage& image)>;

// Bakes every triangle's lightmap, mesh by mesh in order, with the world's
// lights and texel size (the straightforward baker on one thread with
// Implementation::Straightforward), handing each to Sink on this thread.
void BakeLightmaps(const World& w, const LevelLightmapSink& sink, const ProgressFn& progress);

}  // namespace vx
