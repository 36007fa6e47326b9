/*
 * Copies a window's contents out of the X server into a Bitmap, pixel by pixel, with each colour
 * scaled to 8 bits. Builds without X11 support, and windows of another system, get false.
 */
#include "platform/WindowCapture.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/Bitmap.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace vx {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {
// Scales one colour field to 0..255. With mask 0xF800 the shift is 11 and the maximum 31, so a
// field of 16 gives 16 * 255 / 31 = 131. An empty mask returns early, as the shift loop would
// never end.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long max = mask >> shift;
    return uint8_t(((pixel & mask) >> shift) * 255 / max);
}
}  // namespace
#endif

bool CaptureWindowImage(SDL_Window* window, Bitmap& bmp) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL requires the version to be filled in before the query.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    ::Display* dpy = info.info.x11.display;
    ::Window xwin = info.info.x11.window;
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, xwin, &attrs)) return false;
    XImage* img = XGetImage(dpy, xwin, 0, 0, unsigned(attrs.width), unsigned(attrs.height),
                            AllPlanes, ZPixmap);
    if (!img) return false;
    // Resized only once the image is in hand, so the earlier failures leave bmp unchanged.
    bmp.SetSize(attrs.width, attrs.height);
    for (int y = 0; y < attrs.height; ++y) {
        for (int x = 0; x < attrs.width; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            uint8_t* out = bmp.PixelAt(x, y);
            out[0] = Channel(p, img->red_mask);
            out[1] = Channel(p, img->green_mask);
            out[2] = Channel(p, img->blue_mask);
        }
    }
    XDestroyImage(img);
    return true;
#else
    (void)window;
    (void)bmp;
    return false;
#endif
}

}  // namespace vx
