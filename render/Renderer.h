#pragma once
// Renderer: the one owner of OpenGL state and objects in the program. It
// holds the level's textures and lightmaps (LevelRenderer), the overlay font,
// and draws a frame: the level seen from the player, then the overlay. The
// rest of the program hands it plain data (a Level, a FrameView, overlay
// values) and never sees a GL name.
#include <string>

#include "geometry/Types.h"
#include "render/GlApi.h"
#include "render/GlTexture.h"
#include "render/LevelRenderer.h"
#include "render/Overlay.h"

namespace vx {

struct Bitmap;
class Level;
struct VideoSettings;

// What one frame shows.
struct FrameView {
    Vec3f Eye;  // the player body's centre; the camera sits 15 units above it
    float Heading = 0, Pitch = 0, Fov = 90;  // degrees
    int Width = 0, Height = 0;               // the window's drawing area, pixels
    bool Lightmaps = false, Textures = false;
    bool PerMeshTextures = false;  // each mesh with its own surface texture (ENB_MTEX)
    int32_t Culling = 0;  // ENB_CULL: 1 frustum and occlusion queries, 2 frustum only,
                          // 3 frustum and occlusion by the depth drawn, 0 none
    bool OverlayBackdrop = false;  // ENB_HUDB: a dark band behind the overlay lines
};

class Renderer {
public:
    // gl: the function table, owned by the caller, valid while the renderer is
    // used (its multitexture entries are filled in later by CheckExtensions).
    explicit Renderer(GlApi& gl) : gl_(gl) {}

    const GlApi& Gl() const { return gl_; }
    LevelRenderer& Level() { return level_; }
    const LevelRenderer& Level() const { return level_; }

    // Texturing on for the uploads of startup.
    void BeginUploads();
    // The fixed state every frame relies on: no colour material or
    // normalisation, alpha blending, depth test, black clear colour.
    void SetDrawState();
    // The overlay font (any BMP the platform reads), nearest filtering.
    void LoadFont(const std::string& fileName);
    // The texture units as the settings ask (surface textures on unit 0,
    // lightmaps on unit 1).
    void EnableTextureUnits(const VideoSettings& video);
    // Back faces (clockwise seen from the eye) are not drawn.
    void EnableFaceCulling();
    // One frame: projection, viewport, clear, the level, the overlay. Leaves
    // texturing as the settings ask for the next frame.
    void DrawFrame(const class Level& level, const FrameView& view, const OverlayValues& overlay);
    // The front buffer's Width x Height pixels into out, row 0 at the top.
    void ReadFrontBuffer(int width, int height, Bitmap& out) const;
    // The loading screen (ENB_LOAD), drawn between the uploads of startup
    // (before SetDrawState and the multitexture check: unit 0 only). Its
    // font comes first, and may fail (VxError) without harm: the screen then
    // shows the bar alone. Draw clears the window and draws the picture
    // (DrawLoadingPicture) into the back buffer, leaving the state the
    // uploads rely on: texturing on, blending and the depth test off, no
    // texture bound, model-view untouched. End frees the font.
    void LoadLoadingFont(const std::string& fileName);
    void DrawLoadingScreen(int width, int height, const std::string& caption, double fraction);
    void EndLoadingScreen();
    // Frees the font texture (the context takes the rest with it).
    void Shutdown();

private:
    void DrawLevel(const class Level& level, const FrameView& view);
    void DrawOverlayPass(const FrameView& view, const OverlayValues& overlay);

    GlApi& gl_;
    LevelRenderer level_;
    GlTexture font_;
    GlTexture loadingFont_;  // ENB_LOAD, while startup runs
    float charWidth_ = 8, charHeight_ = 16;  // overlay glyph size, pixels
};

}  // namespace vx
