/*
 * Wraps one SDL window with its OpenGL context, keyboard, mouse and game controllers, and turns
 * SDL's event stream into the program's own small events. PollEvent and WaitEvent pull SDL events
 * through Impl::Translate, which fills in one event, queues typed characters, or only updates
 * cursor and controller state. Queued characters are delivered before SDL is asked for more.
 * Create has to succeed before the calls that use the window or the context, and EnableGamepads
 * before a controller can be opened. The signal handler shares nothing with the window but two
 * atomic flags, which the frame loop reads through TerminationRequested.
 */
#include "platform/Window.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <csignal>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/DisplayLoss.h"
#include "platform/WindowCapture.h"
#include "platform/Platform.h"
#include "platform/base/error.h"

namespace vx {

namespace {

// Set by the signal handler and never cleared, so a termination request stays visible until the
// process ends.
std::atomic<bool> g_terminate{false};

// False until DeferTerminationSignals; it decides whether OnTerminationSignal ends the process or
// only records the request.
std::atomic<bool> g_deferTermination{false};
// A handler can interrupt a thread at any instruction, so an atomic built on a lock could deadlock
// against the very thread it interrupted.
static_assert(std::atomic<bool>::is_always_lock_free, "flags set from a signal handler");

// Until the frame loop can see the flag, a termination signal has its default
// effect: a long startup (a large level's baking) ends at once on Ctrl-C.
void OnTerminationSignal(int sig) {
    if (!g_deferTermination.load()) {
        // The default action must be back before raise, otherwise the raised signal would enter
        // this handler again instead of ending the process.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    g_terminate.store(true);
}

// Windows-style virtual-key code of an SDL key, 0 when there is none.
uint16_t VirtualKey(const SDL_Keysym& ks) {
    // Letters, digits, F1 to F12 and keypad 1 to 9 are consecutive in both numberings, so an
    // offset converts them: 'c' (99) becomes 67, F5 becomes 116, keypad 5 becomes 101. Keypad 0
    // follows 9 in SDL's order, not 1, so the switch handles it.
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
        // Left and right Shift, Ctrl and Alt each share one code, so the receiver cannot tell the
        // two sides apart.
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

// GamepadReading's buttons, bit by bit.
constexpr SDL_GameControllerButton kPadButtons[kGamepadButtonCount] = {
    SDL_CONTROLLER_BUTTON_A,             SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,             SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_BACK,          SDL_CONTROLLER_BUTTON_GUIDE,
    SDL_CONTROLLER_BUTTON_START,         SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,     SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
};

bool IsEnter(SDL_Keycode k) { return k == SDLK_RETURN || k == SDLK_KP_ENTER; }

}  // namespace

// Holds all SDL state out of the header. Window owns the handles here and releases them in its
// destructor.
struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // What the program last asked for through ShowCursor. It stays true while the pointer is let
    // go after a focus loss, which is how a later click knows there is a hold to restore.
    bool cursorHidden = false;
    // True only while SDL's relative mode is really on. When SDL refuses it, cursor calls fall
    // back to the real pointer position.
    bool relative = false;
    int cursorX = 0, cursorY = 0;  // virtual cursor while relative
    // Alt+Enter and the focus (EnableWindowToggle).
    bool toggleEnabled = false;
    bool windowed = false;
    bool released = false;  // the pointer let go after a focus loss
    // The placement is saved each time windowed mode is left, and restored on the next switch to
    // it.
    int windowedX = 0, windowedY = 0, windowedW = 0, windowedH = 0;  // 0 x 0: not yet windowed
    // Game controllers (EnableGamepads), in the order they were opened,
    // and the virtual one.
    bool padsEnabled = false;
    // The front entry is the controller ReadGamepad reads, so the order of opening decides which
    // one plays.
    std::vector<SDL_GameController*> pads;
    bool joystickStarted = false;
    // The instance id stays with the device while its index may shift as others come and go;
    // unplugging searches by it.
    SDL_JoystickID virtualId = -1;
    SDL_Joystick* virtualPad = nullptr;
    // Ends the program when the X display goes away (from Create on).
    std::unique_ptr<DisplayLossWatch> displayWatch;
    // Typed characters waiting to be delivered, in order.
    uint8_t pending[64] = {};
    // A ring buffer: the oldest character is at pendingHead and the next free slot lies
    // pendingCount places further, modulo 64.
    int pendingHead = 0, pendingCount = 0;

    void Queue(uint8_t c) {
        // A full queue drops the new character and keeps the older ones in order.
        if (pendingCount == int(sizeof pending)) return;
        // With head 62 and three characters waiting, the new one goes to (62 + 3) % 64 = 1.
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
        // A false result does not mean that nothing happened: characters may have been queued, so
        // callers check Dequeue after it.
        switch (e.type) {
            case SDL_QUIT:
                ev = WindowEvent{};
                ev.Type = WindowEvent::CloseRequest;
                return true;
            case SDL_WINDOWEVENT:
                // SDL by default follows the close of the last window with SDL_QUIT, so one click
                // on the close button can arrive as two CloseRequest events.
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    ev = WindowEvent{};
                    ev.Type = WindowEvent::CloseRequest;
                    return true;
                }
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && toggleEnabled) LetGo();
                return false;
            case SDL_MOUSEBUTTONDOWN:
                // Only a click in this window takes the pointer back; regaining the focus by
                // itself does not.
                if (toggleEnabled && released && e.button.windowID == SDL_GetWindowID(window))
                    HoldAgain();
                return false;
            case SDL_CONTROLLERDEVICEADDED:
                // SDL puts a device index in which for an added controller, but an instance id for
                // a removed one, hence the different parameters of OpenPad and ClosePad.
                if (padsEnabled) OpenPad(e.cdevice.which);
                return false;
            case SDL_CONTROLLERDEVICEREMOVED:
                ClosePad(e.cdevice.which);
                return false;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                // Alt+Enter switches the window mode; its key repeats are dropped.
                if (toggleEnabled && e.type == SDL_KEYDOWN && IsEnter(e.key.keysym.sym) &&
                    (e.key.keysym.mod & KMOD_ALT)) {
                    // Only the first press toggles, or holding the keys would flip the mode
                    // repeatedly. The release of Enter still arrives as an ordinary KeyUp without
                    // a matching KeyDown.
                    if (e.key.repeat) return false;
                    ev = WindowEvent{};
                    ev.Type = WindowEvent::ToggleWindowed;
                    return true;
                }
                // The character is queued while the KeyDown is returned, so the receiver gets
                // KeyDown first and KeyPress on its next poll. Auto-repeated key-downs pass here
                // too and queue the character again.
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
                    // The lead byte gives the length and the top bits. For C3 A9 the lead leaves
                    // 3, and (3 << 6) | 0x29 = 233, which is kept; E2 82 AC gives 0x20AC and is
                    // dropped.
                    if (*s < 0x80) { cp = *s; len = 1; }
                    else if ((*s & 0xE0) == 0xC0) { cp = *s & 0x1Fu; len = 2; }
                    else if ((*s & 0xF0) == 0xE0) { cp = *s & 0x0Fu; len = 3; }
                    else { cp = *s & 0x07u; len = 4; }
                    int i = 1;
                    // The terminating zero is not a continuation byte, so a sequence cut short
                    // stops here instead of reading past the end of the text.
                    for (; i < len && (s[i] & 0xC0) == 0x80; ++i) cp = (cp << 6) | (s[i] & 0x3Fu);
                    if (i == len && cp < 256) Queue(uint8_t(cp));
                    // Moves on by the bytes actually consumed, at least one, so the loop always
                    // advances.
                    s += i;
                }
                return false;
            }
            case SDL_MOUSEMOTION:
                // In relative mode the real pointer does not travel, so the position is summed
                // from the motion steps. Otherwise GetCursorPos asks SDL directly.
                if (relative) {
                    cursorX += e.motion.xrel;
                    cursorY += e.motion.yrel;
                }
                return false;
            default:
                return false;
        }
    }

    // The pointer as the window holds it: hidden, its motion read
    // relative to the screen centre (where the virtual cursor starts, so
    // that taking it again does not turn the view).
    void Hold() {
        // SDL returns 0 on success; any other result leaves relative false and selects the
        // fallback to the real pointer.
        relative = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
        SDL_ShowCursor(SDL_DISABLE);
    }
    // Does nothing unless the program has hidden the cursor and still holds it, so a second focus
    // loss has no effect. cursorHidden is left set for HoldAgain and ShowCursor.
    void LetGo() {
        if (!cursorHidden || released) return;
        if (relative) SDL_SetRelativeMouseMode(SDL_FALSE);
        relative = false;
        SDL_ShowCursor(SDL_ENABLE);
        released = true;
    }
    void HoldAgain() {
        SDL_DisplayMode m;
        const int d = SDL_GetWindowDisplayIndex(window);
        int cx = 0, cy = 0;
        // A 1920 x 1080 desktop gives 960, 540. If the mode cannot be read, the centre stays 0, 0.
        if (SDL_GetDesktopDisplayMode(d < 0 ? 0 : d, &m) == 0) cx = m.w / 2, cy = m.h / 2;
        Hold();
        cursorX = cx;
        cursorY = cy;
        // Without relative mode the virtual position is not consulted, so the real pointer has to
        // be moved to the centre.
        if (!relative) SDL_WarpMouseGlobal(cx, cy);
        released = false;
    }

    void OpenPad(int deviceIndex) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
        // A device that is already open must not be listed twice, because ClosePad removes only
        // the first match and would leave a closed controller behind.
        for (SDL_GameController* p : pads)
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) == id) return;
        // A controller that SDL cannot open is left out without an error.
        if (SDL_GameController* p = SDL_GameControllerOpen(deviceIndex)) pads.push_back(p);
    }
    void ClosePad(SDL_JoystickID id) {
        for (std::size_t i = 0; i < pads.size(); ++i) {
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads[i])) != id) continue;
            SDL_GameControllerClose(pads[i]);
            // The later controllers move down one place, so when the front one is pulled out the
            // next oldest takes over. Returning at once avoids going on with a shifted index.
            pads.erase(pads.begin() + std::ptrdiff_t(i));
            return;
        }
    }
};

Window::Window() : impl_(new Impl) {}

// Releases in dependency order: the cursor while the window still exists, open controllers before
// their subsystem, and the context before the window it draws to.
Window::~Window() {
    ShowCursor(true);
    for (SDL_GameController* p : impl_->pads) SDL_GameControllerClose(p);
    impl_->pads.clear();
    UnplugVirtualGamepad();
    // SDL counts subsystem starts, so each one is given back only if this object made it.
    if (impl_->padsEnabled) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (impl_->joystickStarted) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    DestroyContext();
    if (impl_->window) SDL_DestroyWindow(impl_->window);
    impl_->window = nullptr;
    impl_->displayWatch.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Brings up video, then the display watch and message boxes, then the window and its context. On a
// throw after the window is made, the handles stay in impl_ for the destructor to release.
void Window::Create(const std::string& caption, int clientWidth, int clientHeight) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw VxError(std::string("Cannot open the display: ") + SDL_GetError() +
                      " (is DISPLAY set? Without a screen, run under Xvfb: xvfb-run -s \"-screen 0 1280x720x24\" ./vxengine)");
    // SDL falls back to an off-screen driver when no display can be reached;
    // the program would then run unseen. Only a driver the user asked for
    // (SDL_VIDEODRIVER) or a real window system counts as a display.
    const char* driver = SDL_GetCurrentVideoDriver();
    // A missing driver name becomes an empty string, which matches neither window system and is
    // therefore treated as no display.
    const std::string name = driver ? driver : "";
    if (!std::getenv("SDL_VIDEODRIVER") && name != "x11" && name != "wayland") {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw VxError("Cannot open the display (is DISPLAY set? Without a screen, run under Xvfb: "
                      "xvfb-run -s \"-screen 0 1280x720x24\" ./vxengine)");
    }
    // From here on the program ends when the display goes away, in whatever
    // state, and no process it forks (a box) outlives it.
    TieChildProcessesToProgram();
    if (!impl_->displayWatch) impl_->displayWatch = std::make_unique<DisplayLossWatch>();
    // From here on errors can be shown in a box as well as on stderr.
    EnableMessageBoxes(true);
    // These attributes must be set before the window is created, because SDL chooses the window's
    // pixel format from them.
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
    // Centred after resizing, so that the position is worked out from the new size.
    SDL_SetWindowPosition(impl_->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void Window::EnableWindowToggle() { impl_->toggleEnabled = true; }

bool Window::Windowed() const { return impl_->windowed; }

void Window::SetWindowed(bool windowed) {
    Impl& m = *impl_;
    // Repeating the current mode must do nothing: a second switch to full screen would save the
    // full-screen placement as the windowed one.
    if (!m.window || windowed == m.windowed) return;
    if (windowed) {
        const bool first = m.windowedW <= 0 || m.windowedH <= 0;
        if (first) {
            // Multiplying before dividing rounds only once: 1920 x 1080 gives 1440 x 810, and a
            // width of 1366 gives 1024.
            m.windowedW = ScreenWidth() * 3 / 4;
            m.windowedH = ScreenHeight() * 3 / 4;
        }
#if SDL_VERSION_ATLEAST(2, 0, 16)
        // SDL has this call only from 2.0.16 on, hence the version check.
        SDL_SetWindowAlwaysOnTop(m.window, SDL_FALSE);
#endif
        SDL_SetWindowBordered(m.window, SDL_TRUE);
        SDL_SetWindowResizable(m.window, SDL_TRUE);
        SDL_SetWindowSize(m.window, m.windowedW, m.windowedH);
        if (first)
            SDL_SetWindowPosition(m.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        else
            SDL_SetWindowPosition(m.window, m.windowedX, m.windowedY);
    } else {
        // The placement is read before the border and size change, while it is still the one the
        // user chose.
        SDL_GetWindowPosition(m.window, &m.windowedX, &m.windowedY);
        SDL_GetWindowSize(m.window, &m.windowedW, &m.windowedH);
        SDL_SetWindowResizable(m.window, SDL_FALSE);
        SDL_SetWindowBordered(m.window, SDL_FALSE);
#if SDL_VERSION_ATLEAST(2, 0, 16)
        SDL_SetWindowAlwaysOnTop(m.window, SDL_TRUE);
#endif
        SetSize(ScreenWidth(), ScreenHeight());
    }
    m.windowed = windowed;
}

bool Window::Hidden() const {
    // Without a window nothing can be seen, so that counts as hidden.
    if (!impl_->window) return true;
    return (SDL_GetWindowFlags(impl_->window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
}

// Reports only whether a focus loss let the pointer go, so it is also true while the cursor is
// shown normally.
bool Window::MouseHeld() const { return !impl_->released; }

int Window::ScreenWidth() const {
    SDL_DisplayMode m;
    // Uses the display the window is on, or display 0 when there is no window yet or SDL cannot
    // tell. The result is 0 when the desktop mode cannot be read.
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
    // Asks for the drawable size, the pixels OpenGL renders to, which is the unit a viewport
    // needs.
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return w;
}

int Window::ClientHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return h;
}

bool Window::PollEvent(WindowEvent& ev) {
    // Characters left from an earlier SDL event go out before newer events, which keeps typing in
    // order with the keys.
    if (impl_->Dequeue(ev)) return true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (impl_->Translate(e, ev)) return true;
        // One text event can queue several characters; the first is returned here and the others
        // on the following calls.
        if (impl_->Dequeue(ev)) return true;
    }
    return false;
}

bool Window::WaitEvent(WindowEvent& ev, int timeoutMs) {
    if (PollEvent(ev)) return true;
    SDL_Event e;
    // A timeout of zero or less makes this a plain poll.
    if (timeoutMs > 0 && SDL_WaitEventTimeout(&e, timeoutMs)) {
        if (impl_->Translate(e, ev)) return true;
        // The wait is not resumed after an SDL event that yields nothing, such as mouse motion, so
        // false can come back before the timeout has passed.
        return PollEvent(ev);
    }
    return false;
}

void Window::SwapBuffers() { SDL_GL_SwapWindow(impl_->window); }

void Window::EnableGamepads() {
    if (impl_->padsEnabled) return;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        throw VxError(std::string("Cannot start the game controllers: ") + SDL_GetError());
    // The controllers present now come as device-added events too.
    impl_->padsEnabled = true;
}

bool Window::ReadGamepad(GamepadReading& reading) {
    reading = GamepadReading{};
    if (impl_->pads.empty()) return false;
    // Refreshes the controller state itself, so the reading does not depend on events having been
    // polled just before.
    SDL_GameControllerUpdate();
    SDL_GameController* p = impl_->pads.front();
    reading.LeftX = SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTX);
    reading.LeftY = SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTY);
    reading.RightX = SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_RIGHTX);
    reading.RightY = SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_RIGHTY);
    // Bit i follows kPadButtons: Start is entry 6, so holding it alone gives 1 << 6 = 64.
    for (int i = 0; i < kGamepadButtonCount; ++i)
        if (SDL_GameControllerGetButton(p, kPadButtons[i])) reading.Buttons |= uint32_t(1) << i;
    return true;
}

void Window::PlugVirtualGamepad() {
    Impl& m = *impl_;
    if (m.virtualPad) return;
    // Read whatever window has the focus: a test's bare X server has no
    // window manager to give it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Started separately from the controller layer, so the virtual device can be attached before
    // EnableGamepads. The flag outlives unplugging, so plugging in again does not start it twice.
    if (!m.joystickStarted) {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
            throw VxError(std::string("Cannot start the joysticks: ") + SDL_GetError());
        m.joystickStarted = true;
    }
    // The last argument asks for no hats: the d-pad is reported as four buttons.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                                SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) throw VxError(std::string("Cannot plug in a virtual gamepad: ") + SDL_GetError());
    m.virtualPad = SDL_JoystickOpen(index);
    if (!m.virtualPad) {
        // Detached again, so that a failed open leaves no device behind that nothing would remove.
        SDL_JoystickDetachVirtual(index);
        throw VxError(std::string("Cannot open the virtual gamepad: ") + SDL_GetError());
    }
    m.virtualId = SDL_JoystickInstanceID(m.virtualPad);
}

void Window::UnplugVirtualGamepad() {
    Impl& m = *impl_;
    if (!m.virtualPad) return;
    SDL_JoystickClose(m.virtualPad);
    m.virtualPad = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == m.virtualId) {
            SDL_JoystickDetachVirtual(i);
            // Detaching changes the device list, so the search must stop here.
            break;
        }
    }
    m.virtualId = -1;
}

void Window::SetVirtualGamepad(const GamepadReading& reading) {
    SDL_Joystick* j = impl_->virtualPad;
    if (!j) return;
    // The virtual controller's mapping: axis i and button i are the
    // controller's axis and button of that number.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, reading.LeftX);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, reading.LeftY);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTX, reading.RightX);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTY, reading.RightY);
    // Each bit is written, set or not, so buttons absent from the reading are released. A value of
    // 65 presses entries 0 and 6, A and Start.
    for (int i = 0; i < kGamepadButtonCount; ++i)
        SDL_JoystickSetVirtualButton(j, kPadButtons[i], (reading.Buttons >> i) & 1);
}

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
        // Starts the virtual cursor at the real pointer position, so that hiding the cursor does
        // not make the reported position jump.
        SDL_GetGlobalMouseState(&impl_->cursorX, &impl_->cursorY);
        // Relative mode holds the pointer inside the window and reports
        // motion even where the window system refuses to move the pointer.
        impl_->Hold();
        impl_->cursorHidden = true;
    } else if (show && impl_->cursorHidden) {
        // When a focus loss already let the pointer go, LetGo has done this and only the flags
        // remain to be reset.
        if (!impl_->released) {
            if (impl_->relative) SDL_SetRelativeMouseMode(SDL_FALSE);
            SDL_ShowCursor(SDL_ENABLE);
        }
        impl_->relative = false;
        impl_->released = false;
        impl_->cursorHidden = false;
    }
}

bool Window::CaptureImage(Bitmap& bmp) { return CaptureWindowImage(impl_->window, bmp); }

void* Window::GetProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

void Window::DestroyContext() {
    if (impl_->context) {
        // The context is unbound before it is deleted, and the null handle lets the destructor
        // call this again after an explicit call.
        SDL_GL_MakeCurrent(impl_->window, nullptr);
        SDL_GL_DeleteContext(impl_->context);
        impl_->context = nullptr;
    }
}

bool TerminationRequested() { return g_terminate.load(); }

void DeferTerminationSignals() { g_deferTermination.store(true); }

// Can be installed early: until DeferTerminationSignals is called, the handler still lets both
// signals end the process.
void InstallTerminationHandlers() {
    std::signal(SIGINT, OnTerminationSignal);
    std::signal(SIGTERM, OnTerminationSignal);
}

}  // namespace vx
