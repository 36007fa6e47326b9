#include "platform/Platform.h"

#include <SDL.h>

#include <cstdio>
#include <ctime>

#include "platform/BoxFocus.h"
#include "platform/base/error.h"

namespace vx {

namespace {
bool g_boxes = false;
const char* const kProgramName = "VX eNgine by Quillmar";

// Keys pressed and characters typed while a box was open reach the program's
// window only once the box is gone: they were meant for the box. Key
// releases stay, so a key held before the box is not held for ever.
void DropKeysTypedDuringBox() {
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_KEYDOWN);
    SDL_FlushEvents(SDL_TEXTEDITING, SDL_TEXTINPUT);
}

// The text is already on stderr; a box the window system cannot show (an X
// server without core fonts, for one) is reported there too, not passed over.
void ShowBox(uint32_t flags, const char* caption, const std::string& text) {
    if (!g_boxes) return;
    SDL_MessageBoxButtonData ok{};
    ok.flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    ok.buttonid = 0;
    ok.text = "OK";
    SDL_MessageBoxData box{};
    box.flags = flags;
    box.window = nullptr;
    box.title = caption;
    box.message = text.c_str();
    box.numbuttons = 1;
    box.buttons = &ok;
    int pressed = -1;
    int rc = 0;
    {
        BoxKeyboardFocus focus(caption);
        rc = SDL_ShowMessageBox(&box, &pressed);
    }
    // Reading the window's events first: a display that went away while the
    // box was open ends the program there (DisplayLoss.h), before a note
    // that the box failed.
    DropKeysTypedDuringBox();
    if (rc != 0) {
        std::fprintf(stderr, "(the message box could not be shown: %s)\n", SDL_GetError());
        std::fflush(stderr);
    }
}

void PrintDetail(const std::string& detail) {
    if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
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

void ShowPlainMessage(const std::string& text, const std::string& caption,
                      const std::string& detail) {
    PrintDetail(detail);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    ShowBox(0, caption.c_str(), text);
}

void ShowErrorMessage(const std::string& message, const std::string& detail) {
    PrintDetail(detail);
    std::string text = BoxText(message);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    ShowBox(SDL_MESSAGEBOX_ERROR, kProgramName, text);
}

}  // namespace vx
