#pragma once
// Reading a window's image back from the window system (kept apart from
// Window.cpp because the X11 headers define macros such as KeyPress).

struct SDL_Window;

namespace vx {

struct Bitmap;

// The window's image as the window system shows it, row 0 at the top. False
// where the window system gives no copy (then nothing is changed).
bool CaptureWindowImage(SDL_Window* window, Bitmap& bmp);

}  // namespace vx
