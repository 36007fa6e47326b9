/*
 * Filters and formats the progress reports: off a terminal, a call that repeats the previous
 * call's stage and tenth prints nothing.
 */
#include "app/StartupProgress.h"

#include <cstdio>
#include <unistd.h>

#include "app/FrameClock.h"
#include "platform/Platform.h"

namespace vx {

StartupProgress::StartupProgress() : start_(TickCount()), tty_(isatty(2) != 0) {}

void StartupProgress::operator()(const char* stage, long long done, long long total) {
    if (TicksSince(TickCount(), start_) < 500) return;
    // 37 of 120 gives 370 / 120, tenth 3; a total of 0 gives 0 instead of dividing by zero.
    const int tenth = total > 0 ? int(done * 10 / total) : 0;
    if (tty_) {
        std::fprintf(stderr, "\r%s: %lld of %lld   ", stage, done, total);
        if (done >= total) std::fprintf(stderr, "\n");
    } else if (stage != lastStage_ || tenth != lastTenth_) {
        std::fprintf(stderr, "%s: %lld of %lld\n", stage, done, total);
    }
    lastStage_ = stage;
    lastTenth_ = tenth;
    std::fflush(stderr);
}

}  // namespace vx
