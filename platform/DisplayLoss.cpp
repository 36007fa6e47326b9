#include "platform/DisplayLoss.h"

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace vx {

namespace {

// --- child processes -------------------------------------------------------

// The process about to fork, noted before each fork: the child compares its
// parent with it.
std::atomic<pid_t> g_forkingPid{0};

void NoteForkingProcess() { g_forkingPid.store(getpid()); }

// In the child, straight after the fork. SDL's box process, for one, would
// otherwise stay (blocked on its display, or in exit()) after the program
// had gone.
void DieWithParent() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != g_forkingPid.load()) _exit(kDisplayLostStatus);  // the parent is already gone
}

#if defined(SDL_VIDEO_DRIVER_X11)

// --- the lost display ------------------------------------------------------

pid_t g_programPid = 0;
std::atomic<bool> g_ending{false};

void WriteAll(int fd, const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        left -= std::size_t(n);
    }
}

// Ends the process: Xlib's I/O error handler must not return, and exit()
// would run the static destructors under threads that are still at work
// (and, in a forked process, under locks that no thread will let go). Only
// the program itself says why; a forked process (a box) ends quietly.
[[noreturn]] void EndForLostDisplay(const char* name) {
    if (getpid() == g_programPid) {
        // The first thread to find the loss speaks; the others wait for the end.
        if (g_ending.exchange(true)) {
            for (;;) pause();
        }
        if (!name || !*name) name = std::getenv("DISPLAY");
        WriteAll(STDERR_FILENO, "vxengine: Lost the connection to the X display ");
        WriteAll(STDERR_FILENO, name ? name : "(unnamed)");
        WriteAll(STDERR_FILENO, "; the program ends.\n");
    }
    _exit(kDisplayLostStatus);
}

int OnXConnectionLost(::Display* dpy) { EndForLostDisplay(dpy ? DisplayString(dpy) : nullptr); }

// The watched connection and its display's name, for the SIGPIPE handler.
std::atomic<int> g_watchedFd{-1};
char g_displayName[256] = "";

// Whether the other end of the connection has gone: hung up, or at the end
// of its data. It may go a moment after another connection to the same
// server did, so the hang-up is waited for a little.
bool ConnectionEnded(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR)) return true;
    char c;
    return recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// Xlib writes to its socket without guarding against SIGPIPE: a write after
// the server has gone, before any read found the end, would kill the
// program without a word. Such a write ends it as a lost display; any
// other broken pipe has the signal's default effect, as before.
void OnBrokenPipe(int sig) {
    const int saved = errno;
    const int fd = g_watchedFd.load();
    if (fd >= 0 && ConnectionEnded(fd)) EndForLostDisplay(g_displayName);
    errno = saved;
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}
#endif

}  // namespace

void TieChildProcessesToProgram() {
    static bool tied = false;
    if (tied) return;
    tied = true;
    pthread_atfork(NoteForkingProcess, nullptr, DieWithParent);
}

#if defined(SDL_VIDEO_DRIVER_X11)

struct DisplayLossWatch::Impl {
    ::Display* dpy = nullptr;
    int wake[2] = {-1, -1};  // written to when the watch ends
    std::thread watcher;

    // Sleeps until the connection has something to read (nothing is asked
    // of the server; only its end, or an event sent to every client, comes)
    // or the watch ends. Reading the end of the connection makes Xlib call
    // the I/O error handler.
    void Watch() {
        pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {wake[0], POLLIN, 0}};
        for (;;) {
            fds[0].revents = fds[1].revents = 0;
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            if (!fds[0].revents) continue;
            while (XPending(dpy) > 0) {
                XEvent e;
                XNextEvent(dpy, &e);
            }
            // A connection hung up that Xlib did not see as lost would wake
            // this loop for ever.
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) EndForLostDisplay(DisplayString(dpy));
        }
    }
};

DisplayLossWatch::DisplayLossWatch() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    g_programPid = getpid();
    XSetIOErrorHandler(OnXConnectionLost);
    ::Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return;  // SDL's own connection still ends the program through the handler
    auto impl = std::make_unique<Impl>();
    if (pipe2(impl->wake, O_CLOEXEC) != 0) {
        XCloseDisplay(dpy);
        return;
    }
    impl->dpy = dpy;
    impl_ = std::move(impl);
    std::strncpy(g_displayName, DisplayString(dpy), sizeof g_displayName - 1);
    g_watchedFd = ConnectionNumber(dpy);
    struct sigaction old {};
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
        struct sigaction onPipe {};
        onPipe.sa_handler = OnBrokenPipe;
        sigemptyset(&onPipe.sa_mask);
        sigaction(SIGPIPE, &onPipe, nullptr);
    }
    impl_->watcher = std::thread([this] { impl_->Watch(); });
}

DisplayLossWatch::~DisplayLossWatch() {
    if (!impl_) return;
    const char stop = 1;
    while (::write(impl_->wake[1], &stop, 1) < 0 && errno == EINTR) {
    }
    impl_->watcher.join();
    g_watchedFd = -1;
    close(impl_->wake[0]);
    close(impl_->wake[1]);
    XCloseDisplay(impl_->dpy);
}

#else

struct DisplayLossWatch::Impl {};
DisplayLossWatch::DisplayLossWatch() {}
DisplayLossWatch::~DisplayLossWatch() = default;

#endif

}  // namespace vx
