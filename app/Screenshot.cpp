// Screenshots: the window's picture as shown, into the first free
// "ScrShts\scrshtN.bmp".
#include <string>

#include "app/App.h"
#include "platform/Bitmap.h"
#include "platform/Window.h"
#include "platform/base/files.h"

namespace vx {

void App::SaveScreenshot() {
    Bitmap bmp;
    // The window's image as shown: the last frame swapped. Where the window
    // system gives no copy of it, read OpenGL's front buffer instead.
    if (!window_.CaptureImage(bmp)) {
        renderer_.ReadFrontBuffer(window_.ClientWidth(), window_.ClientHeight(), bmp);
    }
    std::string name;
    for (int n = 1;; ++n) {
        name = "ScrShts\\scrsht" + std::to_string(n) + ".bmp";
        if (!FileExists(name)) break;
    }
    SaveBitmapFile(bmp, MapPath(name));
}

}  // namespace vx
