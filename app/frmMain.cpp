#include "app/frmMain.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "app/FormatFixed.h"
#include "app/FrameClock.h"
#include "app/Overlay.h"
#include "config/vid_cfg.h"
#include "platform/Bitmap.h"
#include "platform/Platform.h"
#include "platform/Window.h"
#include "platform/base/error.h"
#include "platform/base/files.h"
#include "render/Lightmap.h"
#include "scene/LightmapLimits.h"

namespace {

constexpr const char* kCaption = "VX eNgine by Quillmar";

// Prints startup progress on stderr once startup has taken longer than half a
// second: on a terminal one line rewritten in place, elsewhere a line per
// stage and per tenth of the work, so that logs stay short.
class StartupProgress {
public:
    StartupProgress() : start_(vx::TickCount()), tty_(isatty(2) != 0) {}
    void operator()(const char* stage, long long done, long long total) {
        if (vx::TicksSince(vx::TickCount(), start_) < 500) return;
        const int tenth = total > 0 ? int(done * 10 / total) : 0;
        if (tty_) {
            std::fprintf(stderr, "\r%s: %lld of %lld   ", stage, done, total);
            if (done >= total) std::fprintf(stderr, "\n");
        } else if (stage != lastStage_ || tenth != lastTenth_) {
            std::fprintf(stderr, "%s: %lld of %lld\n", stage, done, total);
        }
        lastStage_ = stage;
        lastTenth_ = tenth;
        std::fflush(stderr);
    }

private:
    uint32_t start_;
    bool tty_;
    std::string lastStage_;
    int lastTenth_ = -1;
};

}  // namespace

Tfrmcube::Tfrmcube(vx::Window& window) : window_(window), gl_(RealGlApi()) {}

bool Tfrmcube::FormCreate() {
    // Steps 1 to 3: the window, its pixel format and the rendering context.
    window_.Create(kCaption, 632, 454);
    contextReady_ = true;

    StartupProgress progress;
    auto report = [&progress](const char* stage, long long done, long long total) {
        progress(stage, done, total);
    };

    vx::LoadConfig(World);                       // steps 4, 5
    frameTick_ = lastFrameTick_ = 0;             // step 6
    gl_.Enable(gl::TEXTURE_2D);                  // step 7
    const GlApi& gl = gl_;
    vx::LoadLevel(                               // steps 8 to 12
        World,
        [&gl](TTextureGL& t, const std::string& path, int32_t mag, int32_t min) {
            t.LoadFromBMP24(gl, path, mag, min);
        },
        report);
    // Lightmaps that OpenGL or memory cannot hold, or that would take too
    // long to bake, end startup here, before a texel is baked.
    int32_t maxTextureSize = 0;
    if (gl_.GetIntegerv) gl_.GetIntegerv(gl::MAX_TEXTURE_SIZE, &maxTextureSize);
    vx::CheckLightmapLimits(World.Scene, World.Video.LightmapTexelSize, maxTextureSize);
    // Step 13. With ENB_ATLS on, the lightmaps of the meshes the atlas draws
    // go into the atlas instead of a texture each; its pages are uploaded
    // once baking is done.
    const bool atlas = World.Video.AtlasEnabled;
    const bool straightforward = World.Paths == vx::Implementation::Straightforward;
    vx::BuildAllLightmaps(
        World,
        [&gl, &video = World.Video, &scene = World.Scene, atlas, straightforward,
         &pack = LightmapAtlas](int32_t, const vx::LightmapImage& image, TTextureGL& t) {
            if (atlas && pack.Offer(scene, t, image)) return;
            t.Width = image.Width;
            t.Height = image.Height;
            if (straightforward)
                t.UploadRGBReference(gl, image.Texels.data(), image.Width, image.Height,
                                     video.LightmapMagFilter, video.LightmapMinFilter);
            else
                t.UploadRGB(gl, image.Texels.data(), image.Width, image.Height,
                            video.LightmapMagFilter, video.LightmapMinFilter);
        },
        report);
    if (atlas) {
        LightmapAtlas.Pack(World.Scene);
        LightmapAtlas.Upload(gl_, World.Video.LightmapMagFilter, World.Video.LightmapMinFilter);
    }
    // step 14
    gl_.Disable(gl::COLOR_MATERIAL);
    gl_.Disable(gl::NORMALIZE);
    gl_.BlendFunc(gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA);
    gl_.Enable(gl::BLEND);
    gl_.Enable(gl::DEPTH_TEST);
    gl_.ClearColor(0, 0, 0, 1);
    World.Fov = 90;                              // step 15
    vx::LoadBody(World);                         // step 16
    FontTexture.LoadFromBitmapFile(gl_, vx::kFontFile, gl::NEAREST, gl::NEAREST);  // step 17
    if (!InitMultitexture(gl_, &vx::Window::GetProcAddress, multitexture_))        // step 18
        return false;
    const VideoSettings& video = World.Video;    // steps 19, 20
    if (video.TexturesEnabled) gl_.ActiveTextureARB(gl::TEXTURE0_ARB);
    if (video.LightmapsEnabled) gl_.ActiveTextureARB(gl::TEXTURE1_ARB);
    gl_.Enable(gl::TEXTURE_2D);
    window_.SetSize(window_.ScreenWidth(), window_.ScreenHeight());  // step 21
    window_.ShowCursor(false);                   // step 22
    gl_.Enable(gl::CULL_FACE);                   // step 23
    CharWidth = 8;                               // step 24
    CharHeight = 16;
    return true;
}

void Tfrmcube::FormClose() {
    if (closed_) return;
    closed_ = true;
    World.Scene.FreeMeshes();
    FontTexture.DeleteTexture(gl_);
    World.Player.Clear();
}

void Tfrmcube::FormDestroy() {
    window_.DestroyContext();
    RestoreDisplayMode();
    window_.ShowCursor(true);
}

void Tfrmcube::FormKeyPress(uint8_t Key) {
    const unsigned commands = World.KeyPress(Key);
    if (commands & vx::kCloseCommand) closeRequested_ = true;
    if (commands & vx::kScreenshotCommand) {
        try {
            SaveScreenshot();
        } catch (const vx::VxError& e) {
            vx::ShowErrorMessage(e.what());  // the program goes on
        }
    }
}

uint32_t Tfrmcube::PaintFrame() {
    frameTick_ = vx::TickCount();                                         // 1
    const uint32_t elapsed = vx::TicksSince(frameTick_, lastFrameTick_);  // 2
    if (!vx::GateOpen(World.FrameInterval, elapsed))
        return vx::MillisecondsUntilOpen(World.FrameInterval, elapsed);

    const int cx = window_.ScreenWidth() / 2, cy = window_.ScreenHeight() / 2;  // 3
    int x = cx, y = cy;
    window_.GetCursorPos(x, y);
    World.MouseLook(x, y, cx, cy);
    window_.SetCursorPos(cx, cy);

    const int width = window_.ClientWidth(), height = window_.ClientHeight();
    gl_.MatrixMode(gl::PROJECTION);                                       // 5
    gl_.LoadIdentity();
    gl_.Perspective(World.Fov, double(width) / double(height), 5, 10000);
    gl_.MatrixMode(gl::MODELVIEW);
    gl_.Viewport(0, 0, width, height);                                    // 6
    gl_.Clear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);               // 7
    RenderWorld();                                                        // 8

    gl_.ActiveTextureARB(gl::TEXTURE1_ARB);                               // 9
    gl_.Disable(gl::TEXTURE_2D);
    gl_.ActiveTextureARB(gl::TEXTURE0_ARB);
    gl_.Enable(gl::TEXTURE_2D);
    FontTexture.Bind(gl_);

    vx::OverlayValues values;                                             // 10
    values.FpsText = FpsText;
    values.Fov = World.Fov;
    values.X = World.Player.Position.X;
    values.Y = World.Player.Position.Y;
    values.Z = World.Player.Position.Z;
    values.Heading = World.Heading;
    values.Pitch = World.Pitch;
    values.MeshCount = World.Scene.MeshCount;
    values.TrianglesLoaded = World.TrianglesLoaded;
    values.TrianglesKept = World.TrianglesKept;
    vx::DrawOverlay(gl_, values, width, height, CharWidth, CharHeight);

    gl_.Enable(gl::DEPTH_TEST);                                           // 11
    gl_.Disable(gl::BLEND);
    gl_.ActiveTextureARB(gl::TEXTURE1_ARB);                               // 12
    if (World.Video.LightmapsEnabled) gl_.Enable(gl::TEXTURE_2D); else gl_.Disable(gl::TEXTURE_2D);
    gl_.ActiveTextureARB(gl::TEXTURE0_ARB);
    if (World.Video.TexturesEnabled) gl_.Enable(gl::TEXTURE_2D); else gl_.Disable(gl::TEXTURE_2D);
    window_.SwapBuffers();                                                // 13

    World.Step();                                                         // 15

    if (vx::TicksSince(frameTick_, lastFpsTick_) > 100) {                 // 16
        Fps = 1000.0 / double(elapsed);
        FpsText = std::string(gl_.GetString(gl::RENDERER)) + " Fps: " + FormatFixed(Fps, 7, 4);
        if (FpsText.size() > 100) FpsText.resize(100);
        lastFpsTick_ = frameTick_;
    }
    lastFrameTick_ = frameTick_;                                          // 17
    return 0;                                                             // 18
}

void Tfrmcube::RenderWorld() {
    const TVector3f& p = World.Player.Position;
    gl_.PushMatrix();
    gl_.Rotatef(World.Pitch, 1, 0, 0);
    gl_.Rotatef(World.Heading, 0, 0, 1);
    gl_.Translatef(-p.X, -p.Y, float(double(-p.Z) - 15));
    gl_.Disable(gl::BLEND);
    if (LightmapAtlas.Packed())
        LightmapAtlas.Render(gl_, World.Scene, World.Video.LightmapsEnabled, World.Video.TexturesEnabled);
    else
        World.Scene.Render(gl_, World.Video.LightmapsEnabled, World.Video.TexturesEnabled);
    gl_.ActiveTextureARB(gl::TEXTURE1_ARB);
    gl_.Disable(gl::TEXTURE_2D);
    gl_.ActiveTextureARB(gl::TEXTURE0_ARB);
    gl_.Enable(gl::BLEND);
    gl_.Color4f(1, 1, 1, 1);
    gl_.PopMatrix();
}

void Tfrmcube::SaveScreenshot() {
    vx::Bitmap bmp;
    // The window's image as shown: the last frame swapped. Where the window
    // system gives no copy of it, read OpenGL's front buffer instead.
    if (!window_.CaptureImage(bmp)) {
        const int w = window_.ClientWidth(), h = window_.ClientHeight();
        bmp.SetSize(w, h);
        // OpenGL gives rows bottom-up, padded to 4 bytes.
        const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
        std::vector<uint8_t> rows(stride * size_t(h));
        gl_.ReadBuffer(gl::FRONT);
        gl_.ReadPixels(0, 0, w, h, gl::RGB, gl::UNSIGNED_BYTE, rows.data());
        for (int y = 0; y < h; ++y)
            std::copy_n(&rows[stride * size_t(h - 1 - y)], size_t(w) * 3, bmp.PixelAt(0, y));
    }
    std::string name;
    for (int n = 1;; ++n) {
        name = "ScrShts\\scrsht" + std::to_string(n) + ".bmp";
        if (!vx::FileExists(name)) break;
    }
    vx::SaveBitmapFile(bmp, vx::MapPath(name));
}

int Tfrmcube::Run() {
    // VX_FRAME_STATS=1 makes the program report its startup time and frame
    // rate on stderr when it ends (for the benchmark scripts).
    const bool stats = std::getenv("VX_FRAME_STATS") != nullptr;
    // VX_BUSY_WAIT=1 polls instead of sleeping while the frame cap holds the
    // next frame back: only for measuring what the sleep saves.
    const bool busyWait = std::getenv("VX_BUSY_WAIT") != nullptr;
    // VX_STRAIGHTFORWARD=1 starts up with the straightforward implementation
    // of removal, collisions, baking and upload: the same level and picture,
    // for measuring the fast paths (bench/startup.sh).
    if (std::getenv("VX_STRAIGHTFORWARD")) World.Paths = vx::Implementation::Straightforward;
    const uint32_t startTick = vx::TickCount();
    try {
        if (!FormCreate()) {
            std::fprintf(stderr,
                         "vxengine: OpenGL has no GL_ARB_multitexture extension (renderer: %s); "
                         "the program cannot draw the level and ends.\n",
                         gl_.GetString(gl::RENDERER));
            FormClose();
            FormDestroy();
            return 1;
        }
    } catch (const vx::VxError& e) {
        vx::ShowErrorMessage(e.what());
        if (contextReady_) FormDestroy();
        return 1;
    }

    vx::DeferTerminationSignals();  // the loop below closes the program on them
    window_.Show();
    const uint32_t startupMs = vx::TicksSince(vx::TickCount(), startTick);
    uint32_t firstFrameTick = 0, firstFrameMs = 0;
    long long frames = 0;
    vx::WindowEvent ev;
    uint32_t wait = 0;
    while (!closeRequested_) {
        // Events are handled between frames; while the gate holds the next
        // frame back, the loop sleeps in the event wait instead of spinning.
        bool got = wait > 0 && !busyWait ? window_.WaitEvent(ev, int(wait)) : window_.PollEvent(ev);
        while (got) {
            switch (ev.Type) {
                case vx::WindowEvent::KeyDown: FormKeyDown(ev.Key); break;
                case vx::WindowEvent::KeyUp: FormKeyUp(ev.Key); break;
                case vx::WindowEvent::KeyPress: FormKeyPress(ev.Char); break;
                case vx::WindowEvent::CloseRequest: closeRequested_ = true; break;
            }
            if (closeRequested_) break;
            got = window_.PollEvent(ev);
        }
        if (vx::TerminationRequested()) closeRequested_ = true;
        if (closeRequested_) break;
        wait = PaintFrame();
        if (wait == 0) {
            if (frames++ == 0) {
                firstFrameTick = lastFrameTick_;
                firstFrameMs = vx::TicksSince(vx::TickCount(), startTick);
            }
        }
    }
    if (stats) {
        const double seconds = double(vx::TicksSince(lastFrameTick_, firstFrameTick)) / 1000.0;
        std::fprintf(stderr,
                     "vxengine: startup %u ms, first frame shown at %u ms; %lld frames in %.3f s: "
                     "%.2f frames per second\n",
                     unsigned(startupMs), unsigned(firstFrameMs), frames, seconds,
                     frames > 1 && seconds > 0 ? double(frames - 1) / seconds : 0.0);
    }
    FormClose();
    FormDestroy();
    return 0;
}
