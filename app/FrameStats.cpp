#include "app/FrameStats.h"

#include <algorithm>
#include <cstdio>

#include "app/FrameClock.h"

namespace vx {

void FrameStats::StartupDone(uint32_t now) { startupMs_ = TicksSince(now, startTick_); }

void FrameStats::FrameDrawn(uint32_t frameTick, uint32_t now) {
    if (frames_++ == 0) {
        firstFrameTick_ = frameTick;
        firstFrameMs_ = TicksSince(now, startTick_);
    } else {
        const uint32_t interval = TicksSince(frameTick, lastFrameTick_);
        if (interval > worstMs_) worstMs_ = interval;
        ++intervals_[std::min<std::size_t>(interval, kLongestCounted)];
    }
    lastFrameTick_ = frameTick;
}

void FrameStats::Print(uint32_t lastFrameTick) const {
    const double seconds = double(TicksSince(lastFrameTick, firstFrameTick_)) / 1000.0;
    // The median interval: the (n+1)/2-th smallest of the n counted.
    unsigned long long counted = 0, seen = 0;
    for (uint32_t c : intervals_) counted += c;
    std::size_t medianMs = 0;
    for (; medianMs < intervals_.size(); ++medianMs) {
        seen += intervals_[medianMs];
        if (counted > 0 && seen >= (counted + 1) / 2) break;
    }
    if (counted == 0) medianMs = 0;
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
