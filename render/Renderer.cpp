/*
 * Turns the plain data of a frame into OpenGL calls. DrawFrame sets the projection and viewport,
 * clears, and lets DrawLevel and then DrawOverlayPass draw over the same buffers. The methods
 * share the context's state, so each pass switches on or off what it depends on, and both passes
 * finish with texture unit 0 active. The loading screen has a font and state handling of its own,
 * apart from the frame path.
 */
#include "render/Renderer.h"

#include <algorithm>
#include <vector>

#include "config/VideoSettings.h"
#include "platform/Bitmap.h"
#include "scene/Level.h"

namespace vx {

namespace {

// DrawLevel hands the same pair to the culling code. If the two uses differed, boxes would be
// tested against a volume other than the one drawn.
constexpr double kNear = 5, kFar = 10000;  // the projection's clipping distances

}  // namespace

void Renderer::BeginUploads() { gl_.Enable(gl::TEXTURE_2D); }

void Renderer::SetDrawState() {
    gl_.Disable(gl::COLOR_MATERIAL);
    gl_.Disable(gl::NORMALIZE);
    gl_.BlendFunc(gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA);
    gl_.Enable(gl::BLEND);
    gl_.Enable(gl::DEPTH_TEST);
    gl_.ClearColor(0, 0, 0, 1);
}

// The loader gives pure black texels alpha 0, and the blend function of SetDrawState then makes
// them invisible.
void Renderer::LoadFont(const std::string& fileName) {
    font_.LoadFromBitmapFile(gl_, fileName, gl::NEAREST, gl::NEAREST);
}

// OpenGL keeps the TEXTURE_2D switch per unit, so the one Enable acts on the unit selected last.
// With both settings on that is unit 1, and unit 0 keeps what BeginUploads set.
void Renderer::EnableTextureUnits(const VideoSettings& video) {
    if (video.TexturesEnabled) gl_.ActiveTextureARB(gl::TEXTURE0_ARB);
    if (video.LightmapsEnabled) gl_.ActiveTextureARB(gl::TEXTURE1_ARB);
    gl_.Enable(gl::TEXTURE_2D);
}

void Renderer::EnableFaceCulling() { gl_.Enable(gl::CULL_FACE); }

void Renderer::DrawFrame(const class Level& level, const FrameView& view,
                         const OverlayValues& overlay) {
    gl_.MatrixMode(gl::PROJECTION);
    gl_.LoadIdentity();
    // Perspective multiplies into the current matrix, hence the LoadIdentity before it.
    gl_.Perspective(view.Fov, double(view.Width) / double(view.Height), kNear, kFar);
    gl_.MatrixMode(gl::MODELVIEW);
    gl_.Viewport(0, 0, view.Width, view.Height);
    gl_.Clear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);
    DrawLevel(level, view);
    DrawOverlayPass(view, overlay);

    // Texturing as the settings ask, for the next frame's level.
    gl_.Enable(gl::DEPTH_TEST);
    gl_.Disable(gl::BLEND);
    // Unit 1 comes first so that unit 0 is the active one when the next frame starts.
    gl_.ActiveTextureARB(gl::TEXTURE1_ARB);
    if (view.Lightmaps) gl_.Enable(gl::TEXTURE_2D); else gl_.Disable(gl::TEXTURE_2D);
    gl_.ActiveTextureARB(gl::TEXTURE0_ARB);
    if (view.Textures) gl_.Enable(gl::TEXTURE_2D); else gl_.Disable(gl::TEXTURE_2D);
}

void Renderer::DrawLevel(const class Level& level, const FrameView& view) {
    const Vec3f& p = view.Eye;
    gl_.PushMatrix();
    gl_.Rotatef(view.Pitch, 1, 0, 0);
    gl_.Rotatef(view.Heading, 0, 0, 1);
    // OpenGL applies the last call first: a vertex is moved relative to the eye, turned by heading
    // about Z, then by pitch about X. A body centre at Z = 40 gives a Z offset of -55.
    gl_.Translatef(-p.X, -p.Y, float(double(-p.Z) - 15));
    gl_.Disable(gl::BLEND);
    CullView cull;
    if (view.Culling != 0) {
        const double aspect = double(view.Width) / double(view.Height);
        cull.Frustum = FrustumOfView(p, view.Heading, view.Pitch, view.Fov, aspect, kNear, kFar);
        // Mode 1 sets Occlusion alone, mode 3 sets both flags, and mode 2 leaves both false, so
        // only the frustum is used.
        cull.Occlusion = view.Culling == 1 || view.Culling == 3;
        cull.OcclusionByDepth = view.Culling == 3;
        cull.Eye = {p.X, p.Y, float(double(p.Z) + 15)};
        cull.NearReach = NearPlaneReach(view.Fov, aspect, kNear);
    }
    level_.Draw(gl_, level, view.Lightmaps, view.Textures, view.PerMeshTextures,
                view.Culling != 0 ? &cull : nullptr);
    gl_.ActiveTextureARB(gl::TEXTURE1_ARB);
    gl_.Disable(gl::TEXTURE_2D);
    gl_.ActiveTextureARB(gl::TEXTURE0_ARB);
    gl_.Enable(gl::BLEND);
    // The current colour outlives the level's drawing, so it goes back to white.
    gl_.Color4f(1, 1, 1, 1);
    gl_.PopMatrix();
}

void Renderer::DrawOverlayPass(const FrameView& view, const OverlayValues& overlay) {
    gl_.ActiveTextureARB(gl::TEXTURE1_ARB);
    gl_.Disable(gl::TEXTURE_2D);
    gl_.ActiveTextureARB(gl::TEXTURE0_ARB);
    // Glyphs need texturing even when surface textures are switched off; DrawFrame puts the
    // setting back afterwards.
    gl_.Enable(gl::TEXTURE_2D);
    font_.Bind(gl_);
    DrawOverlay(gl_, overlay, view.Width, view.Height, charWidth_, charHeight_,
                view.OverlayBackdrop);
}

void Renderer::ReadFrontBuffer(int width, int height, Bitmap& out) const {
    out.SetSize(width, height);
    // OpenGL gives rows bottom-up, padded to 4 bytes.
    const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    // A width of 5 needs 15 bytes a row and gets a stride of 16.
    std::vector<uint8_t> rows(stride * std::size_t(height));
    gl_.ReadBuffer(gl::FRONT);
    gl_.ReadPixels(0, 0, width, height, gl::RGB, gl::UNSIGNED_BYTE, rows.data());
    // Flips the picture and drops the padding: with a height of 480, output row 0 comes from row
    // 479.
    for (int y = 0; y < height; ++y)
        std::copy_n(&rows[stride * std::size_t(height - 1 - y)], std::size_t(width) * 3,
                    out.PixelAt(0, y));
}

void Renderer::LoadLoadingFont(const std::string& fileName) {
    loadingFont_.LoadFromBitmapFile(gl_, fileName, gl::NEAREST, gl::NEAREST);
}

void Renderer::DrawLoadingScreen(int width, int height, const std::string& caption,
                                 double fraction) {
    gl_.Viewport(0, 0, width, height);
    gl_.Clear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);
    gl_.Disable(gl::DEPTH_TEST);
    gl_.BlendFunc(gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA);
    gl_.Enable(gl::BLEND);  // the font's black is transparent
    // OpenGL never generates texture name 0, so 0 means that no font was loaded, and the caption
    // is then left empty.
    const bool text = loadingFont_.TexName != 0;
    if (text) loadingFont_.Bind(gl_);
    DrawLoadingPicture(gl_, width, height, text ? caption : std::string(), fraction, charWidth_,
                       charHeight_);
    gl_.Disable(gl::BLEND);
    gl_.BindTexture(gl::TEXTURE_2D, 0);
    gl_.MatrixMode(gl::MODELVIEW);
}

void Renderer::EndLoadingScreen() {
    if (loadingFont_.TexName == 0) return;
    loadingFont_.DeleteTexture(gl_);
    // Clearing the name lets Shutdown call this again without a second delete.
    loadingFont_.TexName = 0;
}

void Renderer::Shutdown() {
    EndLoadingScreen();
    font_.DeleteTexture(gl_);
    level_.DeleteQueries(gl_);
}

}  // namespace vx
