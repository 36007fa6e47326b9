#include "app/FrameStats.h"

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
    }
    lastFrameTick_ = frameTick;
}

void FrameStats::Print(uint32_t lastFrameTick) const {
    const double seconds = double(TicksSince(lastFrameTick, firstFrameTick_)) / 1000.0;
    std::fprintf(stderr,
                 "vxengine: startup %u ms, first frame shown at %u ms; %lld frames in %.3f s: "
                 "%.2f frames per second; worst frame %u ms\n",
                 unsigned(startupMs_), unsigned(firstFrameMs_), frames_, seconds,
                 frames_ > 1 && seconds > 0 ? double(frames_ - 1) / seconds : 0.0,
                 unsigned(worstMs_));
}

}  // namespace vx
