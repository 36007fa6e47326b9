// Screenshots: the window's picture as shown, into the first free
// "ScrShts\scrshtN.bmp" (with ENB_PNGS, "ScrShts\scrshtN.png"), a new file
// written whole or not at all (WriteScreenshot).
#include <vector>

#include "app/App.h"
#include "app/ScreenshotFiles.h"
#include "platform/Bitmap.h"
#include "platform/Window.h"

namespace vx {

void App::SaveScreenshot() {
    Bitmap bmp;
    // The window's image as shown: the last frame swapped. Where the window
    // system gives no copy of it, read OpenGL's front buffer instead.
    if (!window_.CaptureImage(bmp)) {
        renderer_.ReadFrontBuffer(window_.ClientWidth(), window_.ClientHeight(), bmp);
    }
    const ScreenshotFormat format =
        world_.Video.PngScreenshots ? ScreenshotFormat::Png : ScreenshotFormat::Bmp;
    const std::vector<uint8_t> bytes =
        format == ScreenshotFormat::Png ? EncodePng(bmp) : EncodeBmp(bmp);
    WriteScreenshot(format, bytes);
}

}  // namespace vx
