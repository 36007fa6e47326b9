// The frame loop: events between frames, then one frame whenever the frame
// gate opens: mouse look, drawing, the buffer swap, the physics step.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "app/App.h"
#include "app/FrameClock.h"
#include "platform/Platform.h"
#include "platform/Window.h"
#include "platform/base/error.h"
#include "render/FormatFixed.h"

namespace vx {

void App::OnChar(uint8_t key) { RunCommands(world_.KeyPress(key)); }

void App::RunCommands(unsigned commands) {
    if (commands & kCloseCommand) closeRequested_ = true;
    if (commands & kScreenshotCommand) {
        try {
            SaveScreenshot();
        } catch (const VxError& e) {
            ShowErrorMessage(e.what(), e.detail());  // the program goes on
        }
    }
}

uint32_t App::RunFrame() {
    frameTick_ = TickCount();
    const uint32_t elapsed = TicksSince(frameTick_, lastFrameTick_);
    if (!GateOpen(world_.FrameInterval, elapsed))
        return MillisecondsUntilOpen(world_.FrameInterval, elapsed);

    if (walking_) {
        WalkInput();
        if (closeRequested_) return 0;
    } else if (window_.MouseHeld()) {
        MouseLook();
    }
    if (padScripted_) VirtualPadInput();
    if (world_.Input.GamepadEnabled) {
        GamepadInput();
        if (closeRequested_) return 0;
    }
    FrameView view;
    view.Eye = world_.Player.Position;
    view.Heading = world_.Heading;
    view.Pitch = world_.Pitch;
    view.Fov = world_.Fov;
    view.Width = window_.ClientWidth();
    view.Height = window_.ClientHeight();
    view.Lightmaps = world_.Video.LightmapsEnabled;
    view.Textures = world_.Video.TexturesEnabled;
    view.PerMeshTextures = world_.Video.PerMeshTextures;
    view.Culling = world_.Video.Culling;
    view.OverlayBackdrop = world_.Screen.OverlayBackdrop;
    renderer_.DrawFrame(world_.Scene, view, CurrentOverlay());
    const LevelRenderer::DrawCounts counts = renderer_.Level().LastDrawCounts();
    stats_.ChunksDrawn(counts.Drawn, counts.Chunks);
    window_.SwapBuffers();
    ++framesDrawn_;
    if (glCheck_) glErrors_.Check(gl_, framesDrawn_);
    // With ENB_FIXT the world steps for the time passed (a walk stays a
    // step a frame, as vxtool replay plays it); otherwise once a frame.
    const int steps = world_.Screen.FixedTimeStep && !walking_
                          ? fixedSteps_.StepsFor(elapsed, world_.FrameInterval)
                          : 1;
    for (int i = 0; i < steps; ++i) world_.Step();
    UpdateFrameRate(elapsed);
    lastFrameTick_ = frameTick_;
    // A walk ends with the frame of its last event.
    if (walking_ && (walk_.empty() || walkFrame_ >= walk_.back().Frame)) closeRequested_ = true;
    return 0;
}

// A walk's input for the frame about to be drawn, in the order vxtool replay
// takes it: the frame's events as recorded (keys, typed characters: a
// screenshot then saves the frame before), then the look from the frame's
// cursor offset. The real mouse is not read.
void App::WalkInput() {
    ++walkFrame_;
    int dx = 0, dy = 0;
    for (; walkNext_ < walk_.size() && walk_[walkNext_].Frame <= walkFrame_; ++walkNext_) {
        const ScriptEvent& e = walk_[walkNext_];
        switch (e.Kind) {
            case ScriptEvent::KeyDown: OnKeyDown(uint16_t(e.Code)); break;
            case ScriptEvent::KeyUp: OnKeyUp(uint16_t(e.Code)); break;
            case ScriptEvent::Mouse: dx = e.DX, dy = e.DY; break;
            case ScriptEvent::KeyPress: OnChar(uint8_t(e.Code)); break;
        }
        if (closeRequested_) return;
    }
    const int cx = window_.ScreenWidth() / 2, cy = window_.ScreenHeight() / 2;
    world_.MouseLook(cx + dx, cy + dy, cx, cy);
}

// The virtual gamepad's changes for the frame about to be drawn; the pad
// reports them from the next reading on.
void App::VirtualPadInput() {
    ++padFrame_;
    bool changed = false;
    for (; padNext_ < padScript_.size() && padScript_[padNext_].Frame <= padFrame_; ++padNext_) {
        const PadScriptEvent& e = padScript_[padNext_];
        switch (e.Kind) {
            case PadScriptEvent::Axis: {
                int16_t* axes[] = {&padReading_.LeftX, &padReading_.LeftY, &padReading_.RightX,
                                   &padReading_.RightY};
                *axes[e.Index] = int16_t(e.Value);
                break;
            }
            case PadScriptEvent::Button:
                if (e.Value) padReading_.Buttons |= uint32_t(1) << e.Index;
                else padReading_.Buttons &= ~(uint32_t(1) << e.Index);
                break;
            case PadScriptEvent::Unplug: window_.UnplugVirtualGamepad(); break;
            case PadScriptEvent::Plug:
                window_.PlugVirtualGamepad();
                padReading_ = GamepadReading{};
                break;
        }
        changed = true;
    }
    if (changed) window_.SetVirtualGamepad(padReading_);
}

// The gamepad's sticks and buttons for the frame about to be drawn (all
// let go while none is plugged in).
void App::GamepadInput() {
    static_assert(kGamepadButtonCount == int(kPadButtonCount), "the same buttons");
    GamepadReading r;
    window_.ReadGamepad(r);
    PadState pad;
    pad.LeftX = r.LeftX;
    pad.LeftY = r.LeftY;
    pad.RightX = r.RightX;
    pad.RightY = r.RightY;
    pad.Buttons = r.Buttons;
    RunCommands(world_.GamepadInput(pad));
}

void App::ToggleWindowed() { window_.SetWindowed(!window_.Windowed()); }

// The cursor's offset from the screen centre turns the view; the cursor goes
// back to the centre.
void App::MouseLook() {
    const int cx = window_.ScreenWidth() / 2, cy = window_.ScreenHeight() / 2;
    int x = cx, y = cy;
    window_.GetCursorPos(x, y);
    world_.MouseLook(x, y, cx, cy);
    window_.SetCursorPos(cx, cy);
}

OverlayValues App::CurrentOverlay() const {
    OverlayValues values;
    values.FpsText = fpsText_;
    values.Fov = world_.Fov;
    values.X = world_.Player.Position.X;
    values.Y = world_.Player.Position.Y;
    values.Z = world_.Player.Position.Z;
    values.Heading = world_.Heading;
    values.Pitch = world_.Pitch;
    values.MeshCount = world_.Scene.MeshCount;
    values.TrianglesLoaded = world_.TrianglesLoaded;
    values.TrianglesKept = world_.TrianglesKept;
    return values;
}

// The frame-rate text, renewed at most every 100 ms from the last frame's
// interval.
void App::UpdateFrameRate(uint32_t elapsed) {
    if (TicksSince(frameTick_, lastFpsTick_) <= 100) return;
    fps_ = 1000.0 / double(elapsed);
    fpsText_ = std::string(gl_.GetString(gl::RENDERER)) + " Fps: " + FormatFixed(fps_, 7, 4);
    if (fpsText_.size() > 100) fpsText_.resize(100);
    lastFpsTick_ = frameTick_;
}

int App::Run() {
    // VX_FRAME_STATS=1 makes the program report its startup time and frame
    // rate on stderr when it ends (for the benchmark scripts).
    const bool stats = std::getenv("VX_FRAME_STATS") != nullptr;
    // VX_BUSY_WAIT=1 polls instead of sleeping while the frame cap holds the
    // next frame back: only for measuring what the sleep saves.
    const bool busyWait = std::getenv("VX_BUSY_WAIT") != nullptr;
    // VX_STRAIGHTFORWARD=1 starts up with the straightforward implementation
    // of removal, collisions, baking and upload: the same level and picture,
    // for measuring the fast paths (bench/startup.sh).
    if (std::getenv("VX_STRAIGHTFORWARD")) world_.Paths = Implementation::Straightforward;
    // VX_WALK=FILE plays a walk (the script format of vxtool replay) in
    // place of the mouse, one frame of it per drawn frame, and closes the
    // program after its last frame: the same views run after run, for the
    // benchmarks and for comparing pictures.
    const char* walk = std::getenv("VX_WALK");
    // VX_VIRTUAL_PAD=FILE plugs in a virtual gamepad and plays the script
    // (world/ReplayScript.h) on it, one frame of it per drawn frame: the
    // gamepad tests' stand-in for a real controller. It is read as any
    // controller, with ENB_GPAD only.
    const char* pad = std::getenv("VX_VIRTUAL_PAD");
    // VX_GL_CHECK=1 reads OpenGL's error flags after startup and after every
    // frame and prints each error on stderr with its frame, and the count at
    // the end (for soak runs; glGetError may cost a driver round trip).
    const char* glCheck = std::getenv("VX_GL_CHECK");
    glCheck_ = glCheck && *glCheck && std::string(glCheck) != "0";
    // VX_FRAME_STATS_EVERY=SECONDS prints the frame times of every period of
    // that many seconds (1 to 86400) on stderr while the program runs.
    if (const char* every = std::getenv("VX_FRAME_STATS_EVERY")) {
        const long seconds = std::strtol(every, nullptr, 10);
        if (seconds >= 1 && seconds <= 86400) periodMs_ = uint32_t(seconds) * 1000;
    }
    stats_.Start(TickCount());
    periodStats_.Start(TickCount());
    try {
        if (walk) {
            walk_ = ReadReplayScript(walk);
            std::stable_sort(walk_.begin(), walk_.end(),
                             [](const ScriptEvent& a, const ScriptEvent& b) { return a.Frame < b.Frame; });
            walking_ = true;
        }
        if (pad) {
            padScript_ = ReadPadScript(pad);
            std::stable_sort(
                padScript_.begin(), padScript_.end(),
                [](const PadScriptEvent& a, const PadScriptEvent& b) { return a.Frame < b.Frame; });
            padScripted_ = true;
        }
        if (!Startup()) {
            std::fprintf(stderr,
                         "vxengine: OpenGL has no GL_ARB_multitexture extension (renderer: %s); "
                         "the program cannot draw the level and ends.\n",
                         gl_.GetString(gl::RENDERER));
            CloseDown();
            return 1;
        }
    } catch (const LoadingCancelled&) {
        CloseDown();  // closed while loading: no box
        return 0;
    } catch (const VxError& e) {
        ShowErrorMessage(e.what(), StartupErrorDetail(e));
        if (contextReady_) DestroyWindowState();
        return 1;
    } catch (const std::bad_alloc&) {
        // Memory ran out below the limits the readers check (an address-space
        // limit, a full machine): the same box as a count too large to hold.
        world_.Scene.FreeMeshes();  // room for the box
        ShowErrorMessage("Out of memory", "memory ran out during startup");
        if (contextReady_) DestroyWindowState();
        return 1;
    }

    DeferTerminationSignals();  // the loop below closes the program on them
    window_.Show();
    stats_.StartupDone(TickCount());
    if (glCheck_) glErrors_.Check(gl_, 0);
    periodStartTick_ = TickCount();
    try {
        RunLoop(busyWait);
    } catch (const std::bad_alloc&) {
        world_.Scene.FreeMeshes();  // room for the box
        ShowErrorMessage("Out of memory", "memory ran out while the level was shown");
        CloseDown();
        return 1;
    }
    if (stats) stats_.Print(lastFrameTick_);
    if (glCheck_) glErrors_.PrintSummary(framesDrawn_);
    CloseDown();
    return 0;
}

void App::RunLoop(bool busyWait) {
    // With ENB_ALTE no frame is drawn while the window is hidden or
    // minimised: the loop sleeps in the event wait, looking again this often.
    constexpr uint32_t kHiddenWaitMs = 100;
    const bool sleepWhileHidden = world_.Input.WindowToggle;
    WindowEvent ev;
    uint32_t wait = 0;
    bool hidden = false;
    while (!closeRequested_) {
        // Events are handled between frames; while the gate holds the next
        // frame back, the loop sleeps in the event wait instead of spinning.
        bool got = wait > 0 && (!busyWait || hidden) ? window_.WaitEvent(ev, int(wait))
                                                    : window_.PollEvent(ev);
        while (got) {
            switch (ev.Type) {
                case WindowEvent::KeyDown: OnKeyDown(ev.Key); break;
                case WindowEvent::KeyUp: OnKeyUp(ev.Key); break;
                case WindowEvent::KeyPress: OnChar(ev.Char); break;
                case WindowEvent::CloseRequest: closeRequested_ = true; break;
                case WindowEvent::ToggleWindowed: ToggleWindowed(); break;
            }
            if (closeRequested_) break;
            got = window_.PollEvent(ev);
        }
        if (TerminationRequested()) closeRequested_ = true;
        if (closeRequested_) break;
        hidden = sleepWhileHidden && window_.Hidden();
        if (hidden) {
            wait = kHiddenWaitMs;
            continue;
        }
        wait = RunFrame();
        if (wait == 0) stats_.FrameDrawn(lastFrameTick_, TickCount());
        if (periodMs_ > 0) {
            const uint32_t now = TickCount();
            if (wait == 0) periodStats_.FrameDrawn(lastFrameTick_, now);
            if (TicksSince(now, periodStartTick_) >= periodMs_) {
                std::string extra;
                if (glCheck_) extra = "; OpenGL errors " + std::to_string(glErrors_.Errors());
                periodStats_.PrintPeriod(now, extra.c_str());
                periodStats_.StartPeriod(lastFrameTick_);
                periodStartTick_ = now;
            }
        }
    }
}

}  // namespace vx
