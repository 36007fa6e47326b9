#pragma once
// The main form: the window with its OpenGL context, the startup and
// shutdown sequences and the paint-driven frame loop around a World.
#include <cstdint>
#include <string>

#include "app/World.h"
#include "render/ARBtex.h"
#include "render/GlApi.h"
#include "render/TextureGL.h"
#include "scene/LightmapAtlas.h"

namespace vx {
class Window;
}

class Tfrmcube {
public:
    explicit Tfrmcube(vx::Window& window);

    // Runs the whole program: startup, the frame loop, shutdown. Returns the
    // process exit status: 0 after a close, 1 when startup failed (after the
    // error box) or the multitexture extension is missing.
    int Run();

    // Startup. Throws vx::VxError at the failing step. Returns false when the
    // multitexture extension is missing (the program then closes).
    bool FormCreate();
    void FormClose();
    void FormDestroy();
    void FormKeyDown(uint16_t Key) { World.KeyDown(Key); }
    void FormKeyUp(uint16_t Key) { World.KeyUp(Key); }
    void FormKeyPress(uint8_t Key);

    // One paint message. Returns the milliseconds the loop may wait for events
    // before the next frame is due (0: paint again at once).
    uint32_t PaintFrame();
    void RenderWorld();
    void SaveScreenshot();

    vx::World World;
    TTextureGL FontTexture;
    // The level's lightmaps packed into pages; built and used only when the
    // video setting ENB_ATLS is on.
    vx::SceneLightmapAtlas LightmapAtlas;
    float CharWidth = 0, CharHeight = 0;
    std::string FpsText;
    double Fps = 0;

private:
    vx::Window& window_;
    GlApi gl_;
    MultitextureEntryPoints multitexture_;
    bool contextReady_ = false;
    bool closed_ = false;
    bool closeRequested_ = false;
    uint32_t frameTick_ = 0, lastFrameTick_ = 0, lastFpsTick_ = 0;
};
