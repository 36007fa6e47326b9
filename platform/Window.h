#pragma once
// The main window with its OpenGL context, its input and its cursor: the only
// window-system services the program uses. Nothing here exposes SDL.
#include <cstdint>
#include <memory>
#include <string>

namespace vx {

struct WindowEvent {
    // ToggleWindowed: Alt+Enter, once EnableWindowToggle was called.
    enum Kind { KeyDown, KeyUp, KeyPress, CloseRequest, ToggleWindowed } Type = CloseRequest;
    uint16_t Key = 0;  // KeyDown/KeyUp: Windows-style virtual-key code
    uint8_t Char = 0;  // KeyPress: the character typed (8-bit, auto-repeat included)
};

// One reading of a game controller. Axes from -32768 to 32767, X to the
// right, Y downwards; Buttons: bit i for button i in the order South (A),
// East (B), West (X), North (Y), Back, Guide, Start, left stick, right
// stick, left shoulder, right shoulder, d-pad up, down, left, right.
struct GamepadReading {
    int16_t LeftX = 0, LeftY = 0, RightX = 0, RightY = 0;
    uint32_t Buttons = 0;
};
constexpr int kGamepadButtonCount = 15;

class Window {
public:
    Window();
    ~Window();  // shows the cursor again and releases the context and window
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Creates the hidden, borderless, stay-on-top window of the given client
    // size, centred on the screen, with a double-buffered RGBA OpenGL context
    // (compatibility profile, depth buffer, swap interval 0) made current.
    // Throws VxError when there is no display or no context can be had.
    void Create(const std::string& caption, int clientWidth, int clientHeight);
    void Show();
    void SetSize(int width, int height);  // keeps the window centred on the screen

    // From now on Alt+Enter comes as a ToggleWindowed event (not as keys),
    // the pointer is let go when the window loses the focus and held again
    // by a click in the window.
    void EnableWindowToggle();
    // Windowed: a bordered, resizable window of the size it last had
    // (three quarters of the screen the first time), centred the first
    // time. Otherwise the borderless, stay-on-top window covering the
    // screen, as the program starts.
    void SetWindowed(bool windowed);
    bool Windowed() const;
    // Hidden or minimised: nothing drawn would be seen.
    bool Hidden() const;
    // The pointer is held by the window (hidden, its motion looks around);
    // false while it is let go after a focus loss.
    bool MouseHeld() const;

    int ScreenWidth() const;
    int ScreenHeight() const;
    int ClientWidth() const;
    int ClientHeight() const;

    // Next event, if any; WaitEvent waits at most timeoutMs milliseconds.
    bool PollEvent(WindowEvent& ev);
    bool WaitEvent(WindowEvent& ev, int timeoutMs);

    void SwapBuffers();

    // Game controllers: from this call on, those plugged in (now or later)
    // are opened and those pulled out closed. Throws VxError when the
    // game-controller layer cannot start.
    void EnableGamepads();
    // The first open controller's state now (false and a centred reading
    // when none is open).
    bool ReadGamepad(GamepadReading& reading);
    // A virtual controller for tests, plugged in at once and read even
    // while the window has no focus; SetVirtualGamepad sets what it
    // reports from the next ReadGamepad. Unplugging and plugging it again
    // (a new device) goes through the same hot-plug events as a real one.
    void PlugVirtualGamepad();
    void UnplugVirtualGamepad();
    void SetVirtualGamepad(const GamepadReading& reading);

    // Cursor in screen pixels. While the cursor is hidden the pointer is held
    // by the window (relative mode) and the position is the last one set plus
    // the motion since; setting it to the centre makes the next read return the
    // centre unless the mouse moved.
    void GetCursorPos(int& x, int& y);
    void SetCursorPos(int x, int y);
    void ShowCursor(bool show);

    // Copies the window's image as the window system shows it (the last
    // frame swapped) into bmp, row 0 at the top. False where the window
    // system offers no such copy.
    bool CaptureImage(struct Bitmap& bmp);

    // Address of an OpenGL entry point in the current context, or null.
    static void* GetProcAddress(const char* name);

    void DestroyContext();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// SIGINT and SIGTERM end the process at once (their default effect) until
// DeferTerminationSignals is called; from then on they set a flag, and the
// frame loop closes the program like a close request when it sees it.
bool TerminationRequested();
void InstallTerminationHandlers();
void DeferTerminationSignals();

}  // namespace vx
