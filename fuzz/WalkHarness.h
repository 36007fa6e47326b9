#pragma once
// Random walks on the bundled level: a sequence of frames of key, mouse and
// gamepad input driven through the world's frame step (the calls vxtool
// replay and the program make each frame), with the body's state checked
// after every frame. Shared by the fuzz target fuzz_walk (libFuzzer bytes,
// decoded by DecodeWalk) and the long randomised unit test
// (tests/unit/player/test_random_walk.cpp).
//
// A frame, in the program's order: the typed key (KeyPress: gravity,
// respawn, field of view, frame interval, lightmaps), the held keys
// (KeyDown/KeyUp), the mouse look (World::MouseLook), the gamepad reading
// (World::GamepadInput: its held actions, typed buttons and the right
// stick's look, as with ENB_GPAD), then World::Step (CommandFromHeld,
// StepPlayer with the bundled set_stp). A close command (the Escape key or
// the pad's Start) ends the walk, as it ends the program.
//
// Checked after every frame (CheckFrame):
//   - position, velocity, gravity, heading, pitch and field of view finite;
//   - gravity only ever reversed: each component the start one or its
//     negation;
//   - each angle moved at most what the frame's mouse offset and right stick
//     can turn it, or is back at its start angle after a respawn;
//   - with no collision held, no contact reported; with no collision and
//     freeze held, the position unchanged; with no collision and stop held
//     (no freeze), the position unchanged and the velocity exactly minus
//     gravity.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <climits>
#include <unistd.h>

#include "world/Gamepad.h"
#include "platform/base/error.h"
#include "world/World.h"

namespace vx {

namespace fuzz {

// Held keys of a walk frame, as bits of WalkFrame::Held.
enum WalkKey : uint16_t {
    kWalkForward = 1 << 0,
    kWalkBack = 1 << 1,
    kWalkLeft = 1 << 2,
    kWalkRight = 1 << 3,
    kWalkJump = 1 << 4,
    kWalkNoCollision = 1 << 5,
    kWalkFreeze = 1 << 6,
    kWalkStop = 1 << 7,
    kWalkNoFriction = 1 << 8,
};
constexpr int kWalkKeyCount = 9;

// The bundled configuration's keys of those actions, in bit order.
constexpr std::array<uint8_t, kWalkKeyCount> kWalkKeyCodes = {'W', 'S', 'A', 'D', 32,
                                                             'C', 'F', 'X', 'T'};
// Typed characters a frame may start with (0: none).
constexpr std::array<uint8_t, 16> kWalkTyped = {0,   0,   0,   0,   'G', 'R', ']', '[',
                                               '=', '-', '0', 'P', 'H', 'g', 'r', 27};

// One record of a walk: its input held for Repeat frames (typed key and
// the pad's button presses on the first of them only).
struct WalkFrame {
    uint16_t Held = 0;      // WalkKey bits
    uint8_t Typed = 0;      // a character, 0 for none
    int16_t MouseDX = 0;    // cursor offset from the centre, pixels
    int16_t MouseDY = 0;
    PadState Pad;           // sticks and buttons
    uint16_t Repeat = 1;    // frames, from 1
};

// Eight bytes a record (a shorter tail is dropped):
//   0: held keys W S A D Space C F X (bit 0 first); 1: bit 0 T held, bits 4-7
//   the typed key (kWalkTyped); 2, 3: mouse offsets, signed, times 4;
//   4: left stick, 5: right stick (low nibble X, high nibble Y, 0..15 from
//   one end to the other); 6: pad buttons 0-7, 7: bits 0-6 pad buttons 8-14,
//   then: 7 bit 7 set and the repeat taken from byte 1 bits 1-3 as
//   1 << (2 * n) frames (1 to 16384), else one frame.
inline std::vector<WalkFrame> DecodeWalk(const uint8_t* data, std::size_t size) {
    std::vector<WalkFrame> frames;
    auto stick = [](unsigned nibble) { return int16_t(int(nibble) * 4369 - 32768); };
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const uint8_t* b = data + i;
        WalkFrame f;
        f.Held = uint16_t(b[0] | ((b[1] & 1) << 8));
        f.Typed = kWalkTyped[b[1] >> 4];
        f.MouseDX = int16_t(int8_t(b[2]) * 4);
        f.MouseDY = int16_t(int8_t(b[3]) * 4);
        f.Pad.LeftX = stick(b[4] & 15);
        f.Pad.LeftY = stick(b[4] >> 4);
        f.Pad.RightX = stick(b[5] & 15);
        f.Pad.RightY = stick(b[5] >> 4);
        f.Pad.Buttons = uint32_t(b[6]) | (uint32_t(b[7] & 0x7F) << 8);
        f.Repeat = (b[7] & 0x80) ? uint16_t(1u << (2 * ((b[1] >> 1) & 7))) : 1;
        frames.push_back(f);
    }
    return frames;
}

// The bundled level's world as startup leaves it (no textures decoded), read
// from dataDir as the program reads it from its working directory.
inline void LoadWalkWorld(World& w, const std::string& dataDir) {
    char previous[PATH_MAX];
    if (!::getcwd(previous, sizeof previous)) previous[0] = 0;
    if (::chdir(dataDir.c_str()) != 0) throw VxError("cannot enter the level folder " + dataDir);
    try {
        w.Scene.DecodeTextures = false;
        LoadConfig(w);
        LoadLevel(w, {}, {});
        w.Fov = 90;
        LoadBody(w);
    } catch (...) {
        if (previous[0]) (void)!::chdir(previous);
        throw;
    }
    if (previous[0]) (void)!::chdir(previous);
}

// The parts of a world a walk changes, to start the next walk from the
// same state without loading the level again.
struct WalkStart {
    PlayerBody Player;
    bool Collided = false;
    std::array<bool, 256> KeyState{};
    HeldActions PadHeld{};
    PadState PadLast;
    float Heading = 0, Pitch = 0, Fov = 0;
    int32_t FrameInterval = 0;
    bool LightmapsEnabled = false;

    explicit WalkStart(const World& w)
        : Player(w.Player), Collided(w.Collided), KeyState(w.KeyState), PadHeld(w.PadHeld),
          PadLast(w.PadLast), Heading(w.Heading), Pitch(w.Pitch), Fov(w.Fov),
          FrameInterval(w.FrameInterval), LightmapsEnabled(w.Video.LightmapsEnabled) {}
    void Restore(World& w) const {
        w.Player = Player;
        w.Collided = Collided;
        w.KeyState = KeyState;
        w.PadHeld = PadHeld;
        w.PadLast = PadLast;
        w.Heading = Heading;
        w.Pitch = Pitch;
        w.Fov = Fov;
        w.FrameInterval = FrameInterval;
        w.Video.LightmapsEnabled = LightmapsEnabled;
    }
};

// What a walk did, beside its faults.
struct WalkOutcome {
    std::string Fault;          // the first check that failed, empty if none
    long long Frames = 0;       // frames run
    long long FramesOutside = 0;  // frames ending with the centre outside the level's box
    // The first frame that ended outside the level's box although no
    // collision had not been held (by key or pad) since the start or the
    // last respawn; -1 if none.
    long long EscapedFrame = -1;
    long long LongestWalk = 0;  // frames between respawns, the most
    float HighestSpeed = 0;     // largest velocity component seen
};

// The level's box, grown by a margin the ball may stand in (its size).
struct WalkBox {
    float MinX = 0, MinY = 0, MinZ = 0, MaxX = 0, MaxY = 0, MaxZ = 0;
    bool Contains(const Vec3f& p) const {
        return p.X >= MinX && p.X <= MaxX && p.Y >= MinY && p.Y <= MaxY && p.Z >= MinZ && p.Z <= MaxZ;
    }
};

inline WalkBox LevelBox(const World& w) {
    WalkBox b{INFINITY, INFINITY, INFINITY, -INFINITY, -INFINITY, -INFINITY};
    for (const Mesh& m : w.Scene.Meshes) {
        if (m.VertexCount == 0) continue;
        b.MinX = std::fmin(b.MinX, m.MinX), b.MinY = std::fmin(b.MinY, m.MinY);
        b.MinZ = std::fmin(b.MinZ, m.MinZ), b.MaxX = std::fmax(b.MaxX, m.MaxX);
        b.MaxY = std::fmax(b.MaxY, m.MaxY), b.MaxZ = std::fmax(b.MaxZ, m.MaxZ);
    }
    const float margin = std::fmax(std::fmax(w.Player.MaxX - w.Player.MinX,
                                             w.Player.MaxY - w.Player.MinY),
                                   w.Player.MaxZ - w.Player.MinZ);
    b.MinX -= margin, b.MinY -= margin, b.MinZ -= margin;
    b.MaxX += margin, b.MaxY += margin, b.MaxZ += margin;
    return b;
}

namespace walk_detail {

inline bool Finite(const Vec3f& v) {
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

inline std::string Describe(long long frame, const std::string& what, const World& w) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "frame %lld: %s (position %g %g %g, velocity %g %g %g, heading %g, pitch %g)",
                  frame, what.c_str(), double(w.Player.Position.X), double(w.Player.Position.Y),
                  double(w.Player.Position.Z), double(w.Player.Velocity.X),
                  double(w.Player.Velocity.Y), double(w.Player.Velocity.Z), double(w.Heading),
                  double(w.Pitch));
    return buf;
}

// |a - b| <= limit, with room for the rounding of float angles.
inline bool TurnWithin(float before, float after, double limit) {
    const double slack = 1e-3 + std::fabs(double(before)) * 1e-6;
    return std::fabs(double(after) - double(before)) <= limit + slack;
}

}  // namespace walk_detail

// Runs the frames on w (a world loaded by LoadWalkWorld, changed by the
// walk), checking after every frame. Stops at the first fault, at a close
// command, or after maxFrames frames (0: no limit).
inline WalkOutcome RunWalk(World& w, const std::vector<WalkFrame>& frames, long long maxFrames = 0) {
    using walk_detail::Describe;
    using walk_detail::Finite;
    WalkOutcome out;
    const WalkBox box = LevelBox(w);
    const Vec3f gravity0 = w.Player.Gravity;
    const double perPixel = std::fabs(double(w.Input.MouseDegreesPerPixel));
    const double padLimit = std::fabs(double(w.Input.GamepadDegreesPerFrame));
    bool passedThrough = false;  // no collision held since the start or a respawn
    long long sinceRespawn = 0;
    for (const WalkFrame& f : frames) {
        for (uint16_t r = 0; r < f.Repeat; ++r) {
            if (maxFrames > 0 && out.Frames >= maxFrames) return out;
            const long long frame = ++out.Frames;
            ++sinceRespawn;
            const float heading0 = w.Heading, pitch0 = w.Pitch;

            bool respawned = false;
            if (r == 0 && f.Typed != 0) {
                const uint8_t upper = f.Typed >= 'a' && f.Typed <= 'z' ? uint8_t(f.Typed - 32) : f.Typed;
                respawned = w.MoreBindings[kKeyRespawn] != 0 && upper == w.MoreBindings[kKeyRespawn];
                if (w.KeyPress(f.Typed) & kCloseCommand) return out;
            }
            for (int k = 0; k < kWalkKeyCount; ++k) {
                if (f.Held & (1u << k)) w.KeyDown(kWalkKeyCodes[std::size_t(k)]);
                else w.KeyUp(kWalkKeyCodes[std::size_t(k)]);
            }
            w.MouseLook(f.MouseDX, f.MouseDY, 0, 0);
            PadState pad = f.Pad;
            if (r > 0) pad.Buttons = w.PadLast.Buttons;  // held, not pressed again
            if (w.GamepadInput(pad) & kCloseCommand) return out;
            const PlayerCommand command = CommandFromHeld(w.KeyState, w.Bindings, w.PadHeld);
            const Vec3f posBefore = w.Player.Position;
            w.Step();

            if (respawned) {
                passedThrough = false;
                sinceRespawn = 0;
            }
            if (command.NoCollision) passedThrough = true;

            // Finite state.
            const PlayerBody& p = w.Player;
            if (!Finite(p.Position)) out.Fault = "position not finite";
            else if (!Finite(p.Velocity)) out.Fault = "velocity not finite";
            else if (!Finite(p.Gravity)) out.Fault = "gravity not finite";
            else if (!std::isfinite(w.Heading) || !std::isfinite(w.Pitch)) out.Fault = "view angle not finite";
            else if (!std::isfinite(w.Fov)) out.Fault = "field of view not finite";
            // Gravity only reversed.
            else if (std::fabs(p.Gravity.X) != std::fabs(gravity0.X) ||
                     std::fabs(p.Gravity.Y) != std::fabs(gravity0.Y) ||
                     std::fabs(p.Gravity.Z) != std::fabs(gravity0.Z))
                out.Fault = "gravity changed other than reversed";
            // Angles turn at most what the frame's input turns them.
            else if (!(walk_detail::TurnWithin(respawned ? w.StartHeading : heading0, w.Heading,
                                               perPixel * std::abs(f.MouseDX) + padLimit) &&
                       walk_detail::TurnWithin(respawned ? w.StartPitch : pitch0, w.Pitch,
                                               perPixel * std::abs(f.MouseDY) + padLimit)))
                out.Fault = "view turned further than the frame's input turns it";
            else if (command.NoCollision && w.Collided)
                out.Fault = "contact reported with no collision held";
            else if (command.NoCollision && command.Freeze &&
                     (p.Position.X != posBefore.X || p.Position.Y != posBefore.Y ||
                      p.Position.Z != posBefore.Z))
                out.Fault = "frozen body without collisions moved";
            else if (command.NoCollision && command.Stop && !command.Freeze &&
                     (p.Position.X != posBefore.X || p.Position.Y != posBefore.Y ||
                      p.Position.Z != posBefore.Z || p.Velocity.X != -p.Gravity.X ||
                      p.Velocity.Y != -p.Gravity.Y || p.Velocity.Z != -p.Gravity.Z))
                out.Fault = "stopped body without collisions moved, or kept a velocity";
            if (!out.Fault.empty()) {
                out.Fault = Describe(frame, out.Fault, w);
                return out;
            }

            if (!box.Contains(p.Position)) {
                ++out.FramesOutside;
                if (!passedThrough && out.EscapedFrame < 0) out.EscapedFrame = frame;
            }
            if (sinceRespawn > out.LongestWalk) out.LongestWalk = sinceRespawn;
            const float speed = std::fmax(std::fmax(std::fabs(p.Velocity.X), std::fabs(p.Velocity.Y)),
                                          std::fabs(p.Velocity.Z));
            if (speed > out.HighestSpeed) out.HighestSpeed = speed;
        }
    }
    return out;
}

}  // namespace fuzz

}  // namespace vx
