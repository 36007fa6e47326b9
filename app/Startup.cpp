// Startup and shutdown of the program, step by step. The order is the
// program's contract: what is read, checked and shown before what (a missing
// light list is reported before a missing body, the multitexture check comes
// after everything is loaded).
#include <string>

#include "app/App.h"
#include "app/FrameClock.h"
#include "app/StartupProgress.h"
#include "config/VideoSettings.h"
#include "image/Bmp24.h"
#include "lighting/LightmapLimits.h"
#include "platform/Platform.h"
#include "platform/Window.h"
#include "platform/base/error.h"
#include "platform/base/files.h"
#include "world/LightmapCache.h"

namespace vx {

namespace {

constexpr const char* kCaption = "VX eNgine by Quillmar";

// A surface texture that is not an uncompressed 24-bit BMP: the box, and the
// level is drawn without it. Stderr also names the file and says why.
void ShowInvalidBitmap(const std::string& path) {
    std::string why;
    try {
        why = LoadBMP24(path).Problem;  // stops at the header of such a file
    } catch (const VxError&) {
    }
    ShowPlainMessage("Invalid Bitmap", "Error",
                     MapPath(path) + ": not an uncompressed 24-bit BMP" +
                         (why.empty() ? "" : ": " + why) +
                         " (the level is drawn without this texture)");
}

}  // namespace

std::string StartupErrorDetail(const VxError& error) {
    std::string detail = error.detail();
    if (error.context().MissingFile)
        detail += ". vxengine reads the level from its working directory: start it in the "
                  "level's folder (data/ for the bundled level), or use ./run";
    return detail;
}

App::App(Window& window) : window_(window), gl_(RealGlApi()), renderer_(gl_) {}

bool App::Startup() {
    OpenWindow();
    StartupProgress progressLine;
    const ProgressFn progress = [this, &progressLine](const char* stage, long long done,
                                                      long long total) {
        progressLine(stage, done, total);
        if (loading_) ShowLoading(stage, done, total);
    };
    LoadConfig(world_);
    frameTick_ = lastFrameTick_ = 0;
    renderer_.BeginUploads();
    if (world_.Screen.LoadingScreen) BeginLoadingScreen();
    LoadLevel(world_, ShowInvalidBitmap, progress);
    if (loading_) ShowLoading("uploading textures", 0, 1);
    UploadLevelTextures();
    CheckLightmapLimits();
    BakeAndUploadLightmaps(progress);
    EndLoadingScreen();  // the state the frames rely on from here
    renderer_.SetDrawState();
    world_.Fov = 90;
    LoadBody(world_);
    renderer_.LoadFont(kFontFile);
    if (!CheckExtensions()) return false;
    BuildVertexArrays();
    renderer_.EnableTextureUnits(world_.Video);
    GoFullScreen();
    renderer_.EnableFaceCulling();
    if (world_.Input.WindowToggle) window_.EnableWindowToggle();
    if (world_.Input.GamepadEnabled) window_.EnableGamepads();
    if (padScripted_) window_.PlugVirtualGamepad();
    return true;
}

// The window and its OpenGL context, not shown until startup is done.
void App::OpenWindow() {
    window_.Create(kCaption, 632, 454);
    contextReady_ = true;
}

// The surface textures go to OpenGL; the level keeps no pixels of them.
void App::UploadLevelTextures() {
    renderer_.Level().UploadSurfaceTextures(gl_, world_.Scene, world_.Video.TextureMagFilter,
                                            world_.Video.TextureMinFilter);
    world_.Scene.ReleaseTextureImages();
}

// Lightmaps that OpenGL or memory cannot hold, or that would take too long to
// bake, end startup here, before a texel is baked.
void App::CheckLightmapLimits() {
    int32_t maxTextureSize = 0;
    if (gl_.GetIntegerv) gl_.GetIntegerv(gl::MAX_TEXTURE_SIZE, &maxTextureSize);
    vx::CheckLightmapLimits(world_.Scene, world_.Lights, world_.Video.LightmapTexelSize,
                            maxTextureSize, kMaxLevelLightmapBytes, kMaxLightmapWork,
                            world_.Video.Lighting);
}

// Every triangle's lightmap, baked on all cores and uploaded here as it comes
// (with ENB_ATLS copied into its planned place in the atlas pages, which are
// uploaded once baking is done).
void App::BakeAndUploadLightmaps(const ProgressFn& progress) {
    const VideoSettings& video = world_.Video;
    const LightmapUpload upload = world_.Paths == Implementation::Straightforward
                                      ? LightmapUpload::Glu
                                      : LightmapUpload::Fast;
    LevelRenderer& level = renderer_.Level();
    level.BeginLightmaps(world_.Scene, video.AtlasEnabled);
    level.PlanAtlas(world_.Scene, video.LightmapTexelSize);  // with the atlas: straight into pages
    const long long total = world_.Scene.TriangleTotal();
    long long baked = 0;
    BakeOrReadLightmaps(  // with ENB_LMCF from the level's lightmap file when it fits
        world_,
        [&](std::size_t mesh, std::size_t triangle, const LightmapImage& image) {
            level.AddLightmap(gl_, mesh, triangle, image, video.LightmapMagFilter,
                              video.LightmapMinFilter, upload);
            if (loading_) ShowLoading("baking lightmaps", ++baked, total);  // between meshes too
        },
        progress);
    if (loading_) ShowLoading("uploading lightmaps", 0, 1);
    level.FinishLightmaps(gl_, world_.Scene, video.LightmapMagFilter, video.LightmapMinFilter);
}

void App::BeginLoadingScreen() {
    try {
        renderer_.LoadLoadingFont(kFontFile);
    } catch (const VxError&) {
        // No caption then; a missing or broken font is reported in its turn.
    }
    window_.Show();
    loading_ = true;
    ShowLoading("loading the level", 0, 1);
}

void App::ShowLoading(const char* stage, long long done, long long total) {
    constexpr uint32_t kLoadingRedrawMs = 50;
    const uint32_t now = TickCount();
    if (stage == loadingStage_ && TicksSince(now, lastLoadingTick_) < kLoadingRedrawMs) return;
    lastLoadingTick_ = now;
    loadingStage_ = stage;

    WindowEvent ev;
    while (window_.PollEvent(ev)) {
        const bool escape =
            ev.Type == WindowEvent::KeyPress &&
            (ev.Char == 27 || (ev.Char != 0 && ev.Char == world_.Bindings[kKeyClose]));
        if (ev.Type == WindowEvent::CloseRequest || escape) throw LoadingCancelled{};
    }
    const double fraction = total > 0 ? double(done) / double(total) : 0;
    std::string caption = stage;
    if (total > 1) caption += "  " + std::to_string(int(fraction * 100)) + "%";
    renderer_.DrawLoadingScreen(window_.ClientWidth(), window_.ClientHeight(), caption, fraction);
    window_.SwapBuffers();
}

void App::EndLoadingScreen() {
    if (!loading_) return;
    loading_ = false;
    renderer_.EndLoadingScreen();
}

// GL_ARB_multitexture, without which the level cannot be drawn.
bool App::CheckExtensions() {
    return InitMultitexture(gl_, &Window::GetProcAddress, multitexture_);
}

// With ENB_VBOS (and the atlas): the atlas batches go into vertex arrays, in
// buffer objects where the driver has GL_ARB_vertex_buffer_object; in chunks
// that frames can leave out with ENB_CULL.
void App::BuildVertexArrays() {
    const VideoSettings& video = world_.Video;
    if (!video.VertexArrays || !video.AtlasEnabled) return;
    InitVertexBuffers(gl_, &Window::GetProcAddress);
    if (video.Culling == 1) InitOcclusionQueries(gl_, &Window::GetProcAddress);
    renderer_.Level().BuildVertexArrays(gl_, world_.Scene, video.Culling != 0);
}

// The window covers the screen and the cursor hides (the mouse looks around).
void App::GoFullScreen() {
    window_.SetSize(window_.ScreenWidth(), window_.ScreenHeight());
    window_.ShowCursor(false);
}

void App::Shutdown() {
    if (closed_) return;
    closed_ = true;
    world_.Scene.FreeMeshes();
    renderer_.Shutdown();
    world_.Player.Clear();
}

void App::DestroyWindowState() {
    window_.DestroyContext();
    RestoreDisplayMode();
    window_.ShowCursor(true);
}

void App::CloseDown() {
    Shutdown();
    DestroyWindowState();
}

}  // namespace vx
