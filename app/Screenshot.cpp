// Screenshots: the window's picture as shown, into the first free
// "ScrShts\scrshtN.bmp" (with ENB_PNGS, "ScrShts\scrshtN.png", written whole
// or not at all).
#include <string>
#include <sys/stat.h>

#include "app/App.h"
#include "app/ScreenshotFiles.h"
#include "platform/Bitmap.h"
#include "platform/Window.h"
#include "platform/base/error.h"
#include "platform/base/files.h"

namespace vx {

namespace {

bool FolderExists(const std::string& name) {
    struct stat st {};
    return ::stat(MapPath(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void App::SaveScreenshot() {
    Bitmap bmp;
    // The window's image as shown: the last frame swapped. Where the window
    // system gives no copy of it, read OpenGL's front buffer instead.
    if (!window_.CaptureImage(bmp)) {
        renderer_.ReadFrontBuffer(window_.ClientWidth(), window_.ClientHeight(), bmp);
    }
    const ScreenshotFormat format =
        world_.Video.PngScreenshots ? ScreenshotFormat::Png : ScreenshotFormat::Bmp;
    const std::string name =
        NextScreenshotName(format, [](const std::string& n) { return FileExists(n); });
    try {
        if (format == ScreenshotFormat::Png) {
            const std::vector<uint8_t> png = EncodePng(bmp);
            WriteFileAtomically(MapPath(name), png.data(), png.size());
        } else {
            SaveBitmapFile(bmp, MapPath(name));
        }
    } catch (VxError& e) {
        if (!FolderExists("ScrShts"))
            e.context().Note = "there is no folder ScrShts in the working directory " +
                               WorkingDirectory() + "; screenshots go only into an existing one";
        throw;
    }
}

}  // namespace vx
