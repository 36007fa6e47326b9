#pragma once
// Startup time and frame rate of one run, printed on stderr at the end when
// VX_FRAME_STATS is set (the benchmark scripts read the line).
#include <cstdint>

namespace vx {

class FrameStats {
public:
    // startTick: the tick count when the program began its startup.
    void Start(uint32_t startTick) { startTick_ = startTick; }
    // Startup is over: the window is about to be shown.
    void StartupDone(uint32_t now);
    // A frame was drawn; frameTick is its tick count.
    void FrameDrawn(uint32_t frameTick, uint32_t now);
    // "vxengine: startup N ms, first frame shown at N ms; N frames in S s:
    // R frames per second; worst frame N ms", lastFrameTick the last drawn
    // frame's tick count; the worst frame is the longest time between two
    // frames drawn one after the other (0 with fewer than two frames).
    void Print(uint32_t lastFrameTick) const;

private:
    uint32_t startTick_ = 0, startupMs_ = 0;
    uint32_t firstFrameTick_ = 0, firstFrameMs_ = 0;
    uint32_t lastFrameTick_ = 0, worstMs_ = 0;
    long long frames_ = 0;
};

}  // namespace vx
