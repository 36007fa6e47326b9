#pragma once
// The OpenGL error check of VX_GL_CHECK=1: after every frame (and once after
// startup) the error flags OpenGL has set since the last look are read and
// each is reported on stderr with the frame it showed in.
#include <cstdio>
#include <string>

#include "render/GlApi.h"

namespace vx {

// The name of an OpenGL error code ("GL_INVALID_ENUM"), or "0x...." for one
// OpenGL 1.x does not name.
std::string GlErrorName(gl::Enum code);

class GlErrorCheck {
public:
    // Reads every error flag set (glGetError until GL_NO_ERROR, at most
    // kMaxFlags at a time: a context that is gone may answer an error for
    // ever) and prints each as "vxengine: OpenGL error GL_... after frame N"
    // ("after startup" for frame 0) on out. Returns how many it read.
    int Check(const GlApi& gl, long long frame, std::FILE* out = stderr);
    long long Errors() const { return errors_; }
    // "vxengine: OpenGL check: N errors in F frames" on out.
    void PrintSummary(long long frames, std::FILE* out = stderr) const;

    static constexpr int kMaxFlags = 16;

private:
    long long errors_ = 0;
};

}  // namespace vx
