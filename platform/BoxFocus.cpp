#include "platform/BoxFocus.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <set>
#include <thread>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace vx {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// The box's window may go at any moment (the box closes): requests on it may
// fail, and such a failure must not end the program (Xlib's own handler
// exits).
int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

std::set<::Window> TopLevelWindows(::Display* dpy) {
    std::set<::Window> out;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
        out.insert(children, children + count);
        if (children) XFree(children);
    }
    return out;
}

// The title is compared byte for byte, whatever encoding the window gave its
// name in (SDL's box may use the locale's): the program's titles are ASCII,
// which every one of them spells alike.
bool IsShownWithTitle(::Display* dpy, ::Window w, const std::string& title) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, w, &attrs) || attrs.map_state != IsViewable) return false;
    XTextProperty name{};
    if (!XGetTextProperty(dpy, w, &name, XA_WM_NAME) || !name.value) return false;
    const bool same = name.format == 8 &&
                      std::string(reinterpret_cast<const char*>(name.value), name.nitems) == title;
    XFree(name.value);
    return same;
}

}  // namespace

struct BoxKeyboardFocus::Impl {
    ::Display* dpy = nullptr;
    int (*oldHandler)(::Display*, XErrorEvent*) = nullptr;
    ::Window previousFocus = 0;
    int previousRevert = RevertToPointerRoot;
    std::set<::Window> before;  // windows that are not the box
    std::atomic<bool> stop{false};
    std::atomic<bool> focused{false};
    std::thread watcher;

    // Runs on the watcher thread, which alone uses dpy until it is joined
    // (a connection of its own: Xlib 1.8 and later lock every connection,
    // and this one is never shared with SDL's).
    void Watch(const std::string& caption) {
        while (!stop.load()) {
            for (::Window w : TopLevelWindows(dpy)) {
                if (before.count(w) || !IsShownWithTitle(dpy, w, caption)) continue;
                XSetInputFocus(dpy, w, RevertToPointerRoot, CurrentTime);
                XSync(dpy, False);
                focused.store(true);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

BoxKeyboardFocus::BoxKeyboardFocus(const std::string& caption) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    ::Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return;
    // Without memory or a thread to spare (the box may be telling just
    // that) the box shows without this help rather than not at all.
    try {
        impl_ = std::make_unique<Impl>();
        impl_->dpy = dpy;
        impl_->oldHandler = XSetErrorHandler(IgnoreXError);
        XGetInputFocus(dpy, &impl_->previousFocus, &impl_->previousRevert);
        impl_->before = TopLevelWindows(dpy);
        impl_->watcher = std::thread([this, caption] { impl_->Watch(caption); });
    } catch (const std::exception&) {
        if (impl_) XSetErrorHandler(impl_->oldHandler);
        impl_.reset();
        XCloseDisplay(dpy);
    }
}

BoxKeyboardFocus::~BoxKeyboardFocus() {
    if (!impl_) return;
    impl_->stop.store(true);
    impl_->watcher.join();
    // The box is gone: the keyboard goes back to the window that had it.
    if (impl_->focused.load() && impl_->previousFocus != None) {
        XSetInputFocus(impl_->dpy, impl_->previousFocus, impl_->previousRevert, CurrentTime);
        XSync(impl_->dpy, False);
    }
    XCloseDisplay(impl_->dpy);
    XSetErrorHandler(impl_->oldHandler);
}

#else

struct BoxKeyboardFocus::Impl {};
BoxKeyboardFocus::BoxKeyboardFocus(const std::string&) {}
BoxKeyboardFocus::~BoxKeyboardFocus() = default;

#endif

}  // namespace vx
