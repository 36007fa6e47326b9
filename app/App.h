#pragma once
// App: the program around one World. It opens the window, runs startup as a
// list of named steps, then the frame loop (input, physics, drawing, swap),
// and shuts down. OpenGL is reached only through the Renderer.
#include <cstdint>
#include <string>
#include <vector>

#include "app/FrameClock.h"
#include "app/FrameStats.h"
#include "platform/Window.h"
#include "render/GlApi.h"
#include "render/GlCheck.h"
#include "render/Multitexture.h"
#include "render/Renderer.h"
#include "world/ReplayScript.h"
#include "world/World.h"

namespace vx {

class Window;
class VxError;

// What stderr says about a startup error besides its box text: where the
// fault is, and for a file that is missing, how the program finds its files.
std::string StartupErrorDetail(const VxError& error);

// Thrown from startup when the loading screen is closed (Escape, or the
// window's close): the program ends without a box, status 0.
struct LoadingCancelled {};

class App {
public:
    explicit App(Window& window);

    // Runs the whole program: startup, the frame loop, shutdown. Returns the
    // process exit status: 0 after a close, 1 when startup failed (after the
    // error box) or the multitexture extension is missing. Memory running
    // out (std::bad_alloc) shows the "Out of memory" box and ends with 1.
    int Run();

    // Startup (Startup.cpp). Throws VxError at the failing step. Returns
    // false when the multitexture extension is missing (the program then
    // closes).
    bool Startup();
    // Frees the level, the body and the font; then the context goes and the
    // cursor comes back.
    void Shutdown();

    // Input between frames (FrameLoop.cpp).
    void OnKeyDown(uint16_t key) { world_.KeyDown(key); }
    void OnKeyUp(uint16_t key) { world_.KeyUp(key); }
    // A typed character: world commands, then the window's (quit, screenshot).
    void OnChar(uint8_t key);
    // Alt+Enter (ENB_ALTE): full screen to a window and back.
    void ToggleWindowed();

    // The frame loop: events between frames, a frame whenever the gate
    // opens, until a close is asked for.
    void RunLoop(bool busyWait);
    // One frame when the frame gate is open. Returns the milliseconds the
    // loop may wait for events before the next frame is due (0: it drew).
    uint32_t RunFrame();
    // The window's picture as shown, into "ScrShts\scrshtN.bmp" (Screenshot.cpp).
    void SaveScreenshot();

    World& GetWorld() { return world_; }
    const Renderer& GetRenderer() const { return renderer_; }

private:
    // Startup steps, in the order they run.
    void OpenWindow();
    void UploadLevelTextures();
    void CheckLightmapLimits();
    void BuildVertexArrays();
    void BakeAndUploadLightmaps(const ProgressFn& progress);
    bool CheckExtensions();
    void GoFullScreen();
    // The loading screen (ENB_LOAD): the window shown as soon as the
    // settings are read, the stage and a bar redrawn as startup reports
    // progress (at most every kLoadingRedrawMs, and at each new stage), the
    // window's events read meanwhile: Escape or a close throws
    // LoadingCancelled. Drawn on this thread, which owns the context.
    void BeginLoadingScreen();
    void ShowLoading(const char* stage, long long done, long long total);
    void EndLoadingScreen();
    // Frame steps.
    void MouseLook();
    void WalkInput();
    void VirtualPadInput();
    void GamepadInput();
    void RunCommands(unsigned commands);  // the window commands of typed input
    OverlayValues CurrentOverlay() const;
    void UpdateFrameRate(uint32_t elapsed);

    void CloseDown();  // Shutdown, once, then the context and cursor
    void DestroyWindowState();

    Window& window_;
    GlApi gl_;
    MultitextureEntryPoints multitexture_;
    Renderer renderer_;
    World world_;
    bool contextReady_ = false;
    bool closed_ = false;
    bool closeRequested_ = false;
    bool loading_ = false;  // the loading screen is up
    uint32_t lastLoadingTick_ = 0;
    std::string loadingStage_;
    uint32_t frameTick_ = 0, lastFrameTick_ = 0, lastFpsTick_ = 0;
    std::string fpsText_;
    double fps_ = 0;
    FrameStats stats_;
    // VX_FRAME_STATS_EVERY=SECONDS: the frame times of each period of that
    // length on stderr as the run goes (for long runs); 0 off.
    FrameStats periodStats_;
    uint32_t periodMs_ = 0, periodStartTick_ = 0;
    // VX_GL_CHECK=1: OpenGL's error flags read after every frame.
    bool glCheck_ = false;
    GlErrorCheck glErrors_;
    long long framesDrawn_ = 0;
    FixedStepClock fixedSteps_;  // ENB_FIXT
    // A walk played instead of the mouse (VX_WALK): its events by frame,
    // the next one, and the frame about to be drawn.
    bool walking_ = false;
    std::vector<ScriptEvent> walk_;
    std::size_t walkNext_ = 0;
    long long walkFrame_ = 0;
    // A virtual gamepad's script (VX_VIRTUAL_PAD), played like the walk,
    // and what the pad reports now.
    bool padScripted_ = false;
    std::vector<PadScriptEvent> padScript_;
    std::size_t padNext_ = 0;
    long long padFrame_ = 0;
    GamepadReading padReading_;
};

}  // namespace vx
