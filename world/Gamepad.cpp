#include "world/Gamepad.h"

namespace vx {

double StickTilt(int16_t raw) {
    const int v = raw;
    const int magnitude = v < 0 ? -v : v;  // 32768 at the negative end
    if (magnitude <= kStickDeadZone) return 0;
    double tilt = double(magnitude - kStickDeadZone) / double(32767 - kStickDeadZone);
    if (tilt > 1) tilt = 1;
    return v < 0 ? -tilt : tilt;
}

PadButtonUse UseOfButton(PadButton b) {
    using U = PadButtonUse;
    switch (b) {
        case PadButton::South: return {U::Held, kKeyJump};
        case PadButton::East: return {U::Held, kKeyStopVelocity};
        case PadButton::West: return {U::Held, kKeyStayInAir};
        case PadButton::North: return {U::Typed, kKeyReverseGravity};
        case PadButton::Back: return {U::Typed, kKeyScreenshot};
        case PadButton::Start: return {U::Typed, kKeyClose};
        case PadButton::LeftStick: return {U::Lightmaps, 0};
        case PadButton::LeftShoulder: return {U::Held, kKeyNoFriction};
        case PadButton::RightShoulder: return {U::Held, kKeyNoCollision};
        case PadButton::DpadUp: return {U::Typed, kKeyFovUp};
        case PadButton::DpadDown: return {U::Typed, kKeyFovDown};
        case PadButton::DpadLeft: return {U::Typed, kKeyFrameIntervalDown};
        case PadButton::DpadRight: return {U::Typed, kKeyFrameIntervalUp};
        case PadButton::Guide:
        case PadButton::RightStick: break;
    }
    return {};
}

HeldActions HeldFromPad(const PadState& pad) {
    HeldActions held{};
    held[kKeyStepForward] = pad.LeftY <= -kStickMoveThreshold;
    held[kKeyStepBack] = pad.LeftY >= kStickMoveThreshold;
    held[kKeyStepLeft] = pad.LeftX <= -kStickMoveThreshold;
    held[kKeyStepRight] = pad.LeftX >= kStickMoveThreshold;
    for (std::size_t i = 0; i < kPadButtonCount; ++i) {
        const PadButton b = PadButton(i);
        const PadButtonUse use = UseOfButton(b);
        if (use.Use == PadButtonUse::Held && (pad.Buttons & PadBit(b))) held[use.Action] = true;
    }
    return held;
}

}  // namespace vx
