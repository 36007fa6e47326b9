#include "platform/Window.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <csignal>

#include "platform/Bitmap.h"
#include "platform/WindowCapture.h"
#include "platform/Platform.h"
#include "platform/base/error.h"

namespace vx {

namespace {

std::atomic<bool> g_terminate{false};

std::atomic<bool> g_deferTermination{false};
static_assert(std::atomic<bool>::is_always_lock_free, "flags set from a signal handler");

// Until the frame loop can see the flag, a termination signal has its default
// effect: a long startup (a large level's baking) ends at once on Ctrl-C.
void OnTerminationSignal(int sig) {
    if (!g_deferTermination.load()) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    g_terminate.store(true);
}

// Windows-style virtual-key code of an SDL key, 0 when there is none.
uint16_t VirtualKey(const SDL_Keysym& ks) {
    SDL_Keycode k = ks.sym;
    if (k >= 'a' && k <= 'z') return uint16_t(k - 'a' + 'A');
    if (k >= '0' && k <= '9') return uint16_t(k);
    if (k >= SDLK_F1 && k <= SDLK_F12) return uint16_t(112 + (k - SDLK_F1));
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return uint16_t(97 + (k - SDLK_KP_1));
    switch (k) {
        case SDLK_SPACE: return 32;
        case SDLK_RETURN: case SDLK_KP_ENTER: return 13;
        case SDLK_ESCAPE: return 27;
        case SDLK_TAB: return 9;
        case SDLK_BACKSPACE: return 8;
        case SDLK_LSHIFT: case SDLK_RSHIFT: return 16;
        case SDLK_LCTRL: case SDLK_RCTRL: return 17;
        case SDLK_LALT: case SDLK_RALT: return 18;
        case SDLK_PAUSE: return 19;
        case SDLK_CAPSLOCK: return 20;
        case SDLK_PAGEUP: return 33;
        case SDLK_PAGEDOWN: return 34;
        case SDLK_END: return 35;
        case SDLK_HOME: return 36;
        case SDLK_LEFT: return 37;
        case SDLK_UP: return 38;
        case SDLK_RIGHT: return 39;
        case SDLK_DOWN: return 40;
        case SDLK_PRINTSCREEN: return 44;
        case SDLK_INSERT: return 45;
        case SDLK_DELETE: return 46;
        case SDLK_LGUI: return 91;
        case SDLK_RGUI: return 92;
        case SDLK_APPLICATION: return 93;
        case SDLK_KP_0: return 96;
        case SDLK_KP_MULTIPLY: return 106;
        case SDLK_KP_PLUS: return 107;
        case SDLK_KP_MINUS: return 109;
        case SDLK_KP_PERIOD: return 110;
        case SDLK_KP_DIVIDE: return 111;
        case SDLK_NUMLOCKCLEAR: return 144;
        case SDLK_SCROLLLOCK: return 145;
        case SDLK_SEMICOLON: return 186;
        case SDLK_EQUALS: return 187;
        case SDLK_COMMA: return 188;
        case SDLK_MINUS: return 189;
        case SDLK_PERIOD: return 190;
        case SDLK_SLASH: return 191;
        case SDLK_BACKQUOTE: return 192;
        case SDLK_LEFTBRACKET: return 219;
        case SDLK_BACKSLASH: return 220;
        case SDLK_RIGHTBRACKET: return 221;
        case SDLK_QUOTE: return 222;
        default: return 0;
    }
}

// Characters the keyboard types that SDL's text events leave out: Windows
// delivers them as key-press characters too.
uint8_t ControlChar(SDL_Keycode k) {
    switch (k) {
        case SDLK_RETURN: case SDLK_KP_ENTER: return 13;
        case SDLK_ESCAPE: return 27;
        case SDLK_BACKSPACE: return 8;
        case SDLK_TAB: return 9;
        default: return 0;
    }
}

}  // namespace

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool cursorHidden = false;
    bool relative = false;
    int cursorX = 0, cursorY = 0;  // virtual cursor while relative
    // Typed characters waiting to be delivered, in order.
    uint8_t pending[64] = {};
    int pendingHead = 0, pendingCount = 0;

    void Queue(uint8_t c) {
        if (pendingCount == int(sizeof pending)) return;
        pending[(pendingHead + pendingCount) % int(sizeof pending)] = c;
        ++pendingCount;
    }
    bool Dequeue(WindowEvent& ev) {
        if (pendingCount == 0) return false;
        ev = WindowEvent{};
        ev.Type = WindowEvent::KeyPress;
        ev.Char = pending[pendingHead];
        pendingHead = (pendingHead + 1) % int(sizeof pending);
        --pendingCount;
        return true;
    }

    // Turns one SDL event into at most one window event (typed characters
    // go through the pending queue). Returns true when ev was filled.
    bool Translate(const SDL_Event& e, WindowEvent& ev) {
        switch (e.type) {
            case SDL_QUIT:
                ev = WindowEvent{};
                ev.Type = WindowEvent::CloseRequest;
                return true;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    ev = WindowEvent{};
                    ev.Type = WindowEvent::CloseRequest;
                    return true;
                }
                return false;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                if (e.type == SDL_KEYDOWN) {
                    uint8_t c = ControlChar(e.key.keysym.sym);
                    if (c) Queue(c);
                }
                uint16_t vk = VirtualKey(e.key.keysym);
                if (vk == 0) return false;
                ev = WindowEvent{};
                ev.Type = e.type == SDL_KEYDOWN ? WindowEvent::KeyDown : WindowEvent::KeyUp;
                ev.Key = vk;
                return true;
            }
            case SDL_TEXTINPUT: {
                // UTF-8 to 8-bit characters: code points up to 255 are kept.
                const unsigned char* s = reinterpret_cast<const unsigned char*>(e.text.text);
                while (*s) {
                    unsigned cp;
                    int len;
                    if (*s < 0x80) { cp = *s; len = 1; }
                    else if ((*s & 0xE0) == 0xC0) { cp = *s & 0x1Fu; len = 2; }
                    else if ((*s & 0xF0) == 0xE0) { cp = *s & 0x0Fu; len = 3; }
                    else { cp = *s & 0x07u; len = 4; }
                    int i = 1;
                    for (; i < len && (s[i] & 0xC0) == 0x80; ++i) cp = (cp << 6) | (s[i] & 0x3Fu);
                    if (i == len && cp < 256) Queue(uint8_t(cp));
                    s += i;
                }
                return false;
            }
            case SDL_MOUSEMOTION:
                if (relative) {
                    cursorX += e.motion.xrel;
                    cursorY += e.motion.yrel;
                }
                return false;
            default:
                return false;
        }
    }
};

Window::Window() : impl_(new Impl) {}

Window::~Window() {
    ShowCursor(true);
    DestroyContext();
    if (impl_->window) SDL_DestroyWindow(impl_->window);
    impl_->window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::Create(const std::string& caption, int clientWidth, int clientHeight) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw VxError(std::string("Cannot open the display: ") + SDL_GetError() +
                      " (is DISPLAY set? Without a screen, run under Xvfb: xvfb-run -s \"-screen 0 1280x720x24\" ./vxengine)");
    // SDL falls back to an off-screen driver when no display can be reached;
    // the program would then run unseen. Only a driver the user asked for
    // (SDL_VIDEODRIVER) or a real window system counts as a display.
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver ? driver : "";
    if (!std::getenv("SDL_VIDEODRIVER") && name != "x11" && name != "wayland") {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw VxError("Cannot open the display (is DISPLAY set? Without a screen, run under Xvfb: "
                      "xvfb-run -s \"-screen 0 1280x720x24\" ./vxengine)");
    }
    // From here on errors can be shown in a box as well as on stderr.
    EnableMessageBoxes(true);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN |
                   SDL_WINDOW_ALWAYS_ON_TOP;
    impl_->window = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     clientWidth, clientHeight, flags);
    if (!impl_->window)
        throw VxError(std::string("Cannot create the window: ") + SDL_GetError());
    impl_->context = SDL_GL_CreateContext(impl_->window);
    if (!impl_->context)
        throw VxError(std::string("Cannot create an OpenGL context: ") + SDL_GetError());
    if (SDL_GL_MakeCurrent(impl_->window, impl_->context) != 0)
        throw VxError(std::string("Cannot make the OpenGL context current: ") + SDL_GetError());
    SDL_GL_SetSwapInterval(0);  // the frame cap is the only throttle
}

void Window::Show() {
    SDL_ShowWindow(impl_->window);
    SDL_RaiseWindow(impl_->window);
}

void Window::SetSize(int width, int height) {
    SDL_SetWindowSize(impl_->window, width, height);
    SDL_SetWindowPosition(impl_->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

int Window::ScreenWidth() const {
    SDL_DisplayMode m;
    int d = impl_->window ? SDL_GetWindowDisplayIndex(impl_->window) : 0;
    return SDL_GetDesktopDisplayMode(d < 0 ? 0 : d, &m) == 0 ? m.w : 0;
}

int Window::ScreenHeight() const {
    SDL_DisplayMode m;
    int d = impl_->window ? SDL_GetWindowDisplayIndex(impl_->window) : 0;
    return SDL_GetDesktopDisplayMode(d < 0 ? 0 : d, &m) == 0 ? m.h : 0;
}

int Window::ClientWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return w;
}

int Window::ClientHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return h;
}

bool Window::PollEvent(WindowEvent& ev) {
    if (impl_->Dequeue(ev)) return true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (impl_->Translate(e, ev)) return true;
        if (impl_->Dequeue(ev)) return true;
    }
    return false;
}

bool Window::WaitEvent(WindowEvent& ev, int timeoutMs) {
    if (PollEvent(ev)) return true;
    SDL_Event e;
    if (timeoutMs > 0 && SDL_WaitEventTimeout(&e, timeoutMs)) {
        if (impl_->Translate(e, ev)) return true;
        return PollEvent(ev);
    }
    return false;
}

void Window::SwapBuffers() { SDL_GL_SwapWindow(impl_->window); }

void Window::GetCursorPos(int& x, int& y) {
    if (impl_->relative) {
        x = impl_->cursorX;
        y = impl_->cursorY;
        return;
    }
    SDL_GetGlobalMouseState(&x, &y);
}

void Window::SetCursorPos(int x, int y) {
    if (impl_->relative) {
        impl_->cursorX = x;
        impl_->cursorY = y;
        return;
    }
    SDL_WarpMouseGlobal(x, y);
}

void Window::ShowCursor(bool show) {
    if (!impl_->window) return;
    if (!show && !impl_->cursorHidden) {
        SDL_GetGlobalMouseState(&impl_->cursorX, &impl_->cursorY);
        // Relative mode holds the pointer inside the window and reports
        // motion even where the window system refuses to move the pointer.
        impl_->relative = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
        SDL_ShowCursor(SDL_DISABLE);
        impl_->cursorHidden = true;
    } else if (show && impl_->cursorHidden) {
        if (impl_->relative) SDL_SetRelativeMouseMode(SDL_FALSE);
        impl_->relative = false;
        SDL_ShowCursor(SDL_ENABLE);
        impl_->cursorHidden = false;
    }
}

bool Window::CaptureImage(Bitmap& bmp) { return CaptureWindowImage(impl_->window, bmp); }

void* Window::GetProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

void Window::DestroyContext() {
    if (impl_->context) {
        SDL_GL_MakeCurrent(impl_->window, nullptr);
        SDL_GL_DeleteContext(impl_->context);
        impl_->context = nullptr;
    }
}

bool TerminationRequested() { return g_terminate.load(); }

void DeferTerminationSignals() { g_deferTermination.store(true); }

void InstallTerminationHandlers() {
    std::signal(SIGINT, OnTerminationSignal);
    std::signal(SIGTERM, OnTerminationSignal);
}

}  // namespace vx
