#include "platform/Platform.h"

#include <SDL.h>

#include <cstdio>
#include <ctime>

#include "platform/base/error.h"

namespace vx {

namespace {
bool g_boxes = false;
const char* const kProgramName = "VX eNgine by Quillmar";

// The text is already on stderr; a box the window system cannot show (an X
// server without core fonts, for one) is reported there too, not passed over.
void ShowBox(uint32_t flags, const char* caption, const std::string& text) {
    if (!g_boxes) return;
    if (SDL_ShowSimpleMessageBox(flags, caption, text.c_str(), nullptr) != 0) {
        std::fprintf(stderr, "(the message box could not be shown: %s)\n", SDL_GetError());
        std::fflush(stderr);
    }
}

}  // namespace

uint32_t TickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds since system start, kept to 32 bits: it wraps like the
    // system tick count it stands for.
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void EnableMessageBoxes(bool enabled) { g_boxes = enabled; }

void ShowPlainMessage(const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    ShowBox(0, caption.c_str(), text);
}

void ShowErrorMessage(const std::string& message) {
    std::string text = BoxText(message);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    ShowBox(SDL_MESSAGEBOX_ERROR, kProgramName, text);
}

}  // namespace vx
