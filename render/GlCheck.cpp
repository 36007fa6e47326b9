/*
 * Drains the GL's error flags through the GlApi table, prints a line for each and adds their
 * number to a running total, which PrintSummary reports. Codes without a name are printed in
 * hexadecimal.
 */
#include "render/GlCheck.h"

namespace vx {

std::string GlErrorName(gl::Enum code) {
    switch (code) {
        case 0x0500: return "GL_INVALID_ENUM";
        case 0x0501: return "GL_INVALID_VALUE";
        case 0x0502: return "GL_INVALID_OPERATION";
        case 0x0503: return "GL_STACK_OVERFLOW";
        case 0x0504: return "GL_STACK_UNDERFLOW";
        case 0x0505: return "GL_OUT_OF_MEMORY";
        case 0x0506: return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case 0x0507: return "GL_CONTEXT_LOST";
        default: break;
    }
    // The longest result, 0x and eight digits with the terminator, takes 11 bytes; 0x0508 gives
    // "0x0508".
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", unsigned(code));
    return buf;
}

int GlErrorCheck::Check(const GlApi& gl, long long frame, std::FILE* out) {
    if (!gl.GetError) return 0;
    int read = 0;
    for (; read < kMaxFlags; ++read) {
        const gl::Enum code = gl.GetError();
        // Leaves before the increment, so read counts only real errors: two flags set give 2 after
        // three calls.
        if (code == gl::NO_ERROR) break;
        if (frame > 0)
            std::fprintf(out, "vxengine: OpenGL error %s after frame %lld\n", GlErrorName(code).c_str(),
                         frame);
        else
            std::fprintf(out, "vxengine: OpenGL error %s after startup\n", GlErrorName(code).c_str());
    }
    errors_ += read;
    return read;
}

void GlErrorCheck::PrintSummary(long long frames, std::FILE* out) const {
    std::fprintf(out, "vxengine: OpenGL check: %lld errors in %lld frames\n", errors_, frames);
}

}  // namespace vx
