/*
 * Turns the tick counts of drawn frames into a histogram of whole-millisecond intervals, from
 * which the median is read when a line is printed. Start has to come first, because the startup,
 * first-frame and period-end times are measured from its tick. FrameDrawn then fills the counts,
 * the two print methods read them without changing them, and StartPeriod empties them while
 * keeping the start tick.
 */
#include "app/FrameStats.h"

#include <algorithm>
#include <cstdio>

#include "app/FrameClock.h"

namespace vx {

void FrameStats::StartupDone(uint32_t now) { startupMs_ = TicksSince(now, startTick_); }

void FrameStats::FrameDrawn(uint32_t frameTick, uint32_t now) {
    // The first frame has none before it, so it only sets the base tick: n frames give n - 1
    // intervals.
    if (frames_++ == 0) {
        firstFrameTick_ = frameTick;
        firstFrameMs_ = TicksSince(now, startTick_);
    } else {
        const uint32_t interval = TicksSince(frameTick, lastFrameTick_);
        if (interval > worstMs_) worstMs_ = interval;
        // Intervals of 1000 ms and more share the last slot; one of 2500 ms counts there, while
        // worstMs_ keeps the full 2500.
        ++intervals_[std::min<std::size_t>(interval, kLongestCounted)];
    }
    lastFrameTick_ = frameTick;
}

// The median interval: the (n+1)/2-th smallest of the n counted.
std::size_t FrameStats::MedianMs() const {
    unsigned long long counted = 0, seen = 0;
    for (uint32_t c : intervals_) counted += c;
    if (counted == 0) return 0;
    std::size_t medianMs = 0;
    for (; medianMs < intervals_.size(); ++medianMs) {
        seen += intervals_[medianMs];
        // For 16, 16, 17 and 40 ms, counted is 4 and the rank (4 + 1) / 2 = 2, reached at slot 16:
        // an even count gives the lower middle value.
        if (seen >= (counted + 1) / 2) break;
    }
    return medianMs;
}

void FrameStats::StartPeriod(uint32_t lastFrameTick) {
    intervals_.fill(0);
    worstMs_ = 0;
    chunksDrawn_ = chunks_ = 0;
    frames_ = 1;  // the frame the period goes on from
    firstFrameTick_ = lastFrameTick_ = lastFrameTick;
}

void FrameStats::PrintPeriod(uint32_t now, const char* extra) const {
    const double seconds = double(TicksSince(lastFrameTick_, firstFrameTick_)) / 1000.0;
    const long long frames = frames_ > 0 ? frames_ - 1 : 0;  // drawn in the period
    std::fprintf(stderr,
                 "vxengine: period ending at %.1f s: %lld frames in %.3f s: %.2f frames per second; "
                 "worst frame %u ms; median frame %u ms%s\n",
                 double(TicksSince(now, startTick_)) / 1000.0, frames, seconds,
                 frames > 0 && seconds > 0 ? double(frames) / seconds : 0.0, unsigned(worstMs_),
                 unsigned(MedianMs()), extra);
}

void FrameStats::Print(uint32_t lastFrameTick) const {
    const double seconds = double(TicksSince(lastFrameTick, firstFrameTick_)) / 1000.0;
    const std::size_t medianMs = MedianMs();
    // The rate divides by intervals, not frames: 61 frames over 1.000 s print as 60.00.
    std::fprintf(stderr,
                 "vxengine: startup %u ms, first frame shown at %u ms; %lld frames in %.3f s: "
                 "%.2f frames per second; worst frame %u ms; median frame %u ms",
                 unsigned(startupMs_), unsigned(firstFrameMs_), frames_, seconds,
                 frames_ > 1 && seconds > 0 ? double(frames_ - 1) / seconds : 0.0,
                 unsigned(worstMs_), unsigned(medianMs));
    if (chunks_ > 0)
        std::fprintf(stderr, "; %.1f%% of chunks drawn", 100.0 * double(chunksDrawn_) / double(chunks_));
    std::fprintf(stderr, "\n");
}

}  // namespace vx
