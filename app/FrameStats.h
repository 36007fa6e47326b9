#pragma once
// Startup time and frame rate of one run, printed on stderr at the end when
// VX_FRAME_STATS is set (the benchmark scripts read the line).
#include <array>
#include <cstddef>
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
    // A frame sent drawn of the level's chunks chunks (vertex arrays in
    // chunks; 0 of 0 otherwise).
    void ChunksDrawn(std::size_t drawn, std::size_t chunks) {
        chunksDrawn_ += drawn;
        chunks_ += chunks;
    }
    // "vxengine: startup N ms, first frame shown at N ms; N frames in S s:
    // R frames per second; worst frame N ms", lastFrameTick the last drawn
    // frame's tick count; the worst frame is the longest time between two
    // frames drawn one after the other (0 with fewer than two frames), and
    // "; median frame N ms" the middle one of those times. When frames were
    // drawn in chunks, "; P% of chunks drawn" follows: the share over all
    // frames.
    void Print(uint32_t lastFrameTick) const;

    // Periods of a long run (VX_FRAME_STATS_EVERY): the counts cleared for
    // a new period that goes on from the frame drawn at lastFrameTick (the
    // first interval of the period is the one after it).
    void StartPeriod(uint32_t lastFrameTick);
    // "vxengine: period ending at T s: N frames in S s: R frames per second;
    // worst frame N ms; median frame N ms", then extra, then a line end:
    // the frames since StartPeriod (T: seconds since Start, at now).
    void PrintPeriod(uint32_t now, const char* extra = "") const;

private:
    std::size_t MedianMs() const;

    uint32_t startTick_ = 0, startupMs_ = 0;
    uint32_t firstFrameTick_ = 0, firstFrameMs_ = 0;
    uint32_t lastFrameTick_ = 0, worstMs_ = 0;
    long long frames_ = 0;
    unsigned long long chunksDrawn_ = 0, chunks_ = 0;
    // How many times between frames took each whole number of milliseconds
    // (the last counts that and longer): a fixed size however long the run.
    static constexpr std::size_t kLongestCounted = 1000;
    std::array<uint32_t, kLongestCounted + 1> intervals_{};
};

}  // namespace vx
