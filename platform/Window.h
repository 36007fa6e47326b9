#pragma once
// The main window with its OpenGL context, its input and its cursor: the only
// window-system services the program uses. Nothing here exposes SDL.
#include <cstdint>
#include <memory>
#include <string>

namespace vx {

struct WindowEvent {
    enum Kind { KeyDown, KeyUp, KeyPress, CloseRequest } Type = CloseRequest;
    uint16_t Key = 0;  // KeyDown/KeyUp: Windows-style virtual-key code
    uint8_t Char = 0;  // KeyPress: the character typed (8-bit, auto-repeat included)
};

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

    int ScreenWidth() const;
    int ScreenHeight() const;
    int ClientWidth() const;
    int ClientHeight() const;

    // Next event, if any; WaitEvent waits at most timeoutMs milliseconds.
    bool PollEvent(WindowEvent& ev);
    bool WaitEvent(WindowEvent& ev, int timeoutMs);

    void SwapBuffers();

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
