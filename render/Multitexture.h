#pragma once
// The GL_ARB_multitexture extension: its presence test and its 34 entry
// points, looked up by name once at startup.
#include <string>

#include "render/GlApi.h"

namespace vx {

// The extension's entry points in the order they are fetched: the 32
// glMultiTexCoord{1,2,3,4}{d,dv,f,fv,i,iv,s,sv}ARB, then glActiveTextureARB and
// glClientActiveTextureARB. Addresses are kept as looked up (null included).
struct MultitextureEntryPoints {
    static constexpr int kCount = 34;
    void* Address[kCount] = {};
    static const char* Name(int i);  // the function name of entry i
};

// True when Name is one whole word of the space-separated extension string.
// A name with a space in it, or an empty one, is never supported (the string
// is not even looked at).
bool ExtensionSupported(const char* extensions, const std::string& name);
bool ExtensionSupported(const GlApi& gl, const std::string& name);

using ProcLookup = void* (*)(const char* name);

// When GL_ARB_multitexture is in the current context's extension string,
// fetches the 34 entry points into table, fills the two that drawing uses into
// gl (glActiveTextureARB, glMultiTexCoord2fvARB) and returns true (false when
// either of those two has no address). Otherwise fetches nothing and returns
// false.
// glClientActiveTextureARB goes into gl too (it may stay null: then the
// level is drawn without vertex arrays).
bool InitMultitexture(GlApi& gl, ProcLookup lookup, MultitextureEntryPoints& table);

// When GL_ARB_vertex_buffer_object is in the extension string and all four
// of glGenBuffersARB, glBindBufferARB, glBufferDataARB and
// glDeleteBuffersARB have an address, fills them into gl and returns true;
// otherwise leaves them null and returns false (vertex arrays then stay in
// the program's memory).
bool InitVertexBuffers(GlApi& gl, ProcLookup lookup);

// Fills gl's occlusion-query entries when the driver has
// GL_ARB_occlusion_query and gives all five; returns whether it did (the
// entries stay null otherwise).
bool InitOcclusionQueries(GlApi& gl, ProcLookup lookup);

}  // namespace vx
