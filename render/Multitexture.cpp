/*
 * Checks which of three optional OpenGL extensions the driver offers and fetches their functions
 * into the GL table. Each Init function searches the string from GetString, gives up before any
 * lookup when its extension is absent, and otherwise asks the caller's lookup for one address per
 * function name. GetString needs a current context, so these must run after one is made.
 */
#include "render/Multitexture.h"

#include <cstring>
#include <string>

namespace vx {

namespace {

std::string EntryName(int i) {
    static const char* const kSuffix[8] = {"d", "dv", "f", "fv", "i", "iv", "s", "sv"};
    // Entries 0 to 31 form a 4 by 8 table: i / 8 + 1 is the number of coordinates, i % 8 picks the
    // type suffix. Entry 11 gives 2 and suffix 3, so glMultiTexCoord2fvARB.
    if (i < 32) return "glMultiTexCoord" + std::to_string(i / 8 + 1) + kSuffix[i % 8] + "ARB";
    return i == 32 ? "glActiveTextureARB" : "glClientActiveTextureARB";
}

}  // namespace

const char* MultitextureEntryPoints::Name(int i) {
    static std::string names[kCount];
    // The first call fills the whole table; the strings never change afterwards, so returned
    // pointers stay valid. i is unchecked and must lie in 0 to kCount - 1.
    if (names[0].empty())
        for (int k = 0; k < kCount; ++k) names[k] = EntryName(k);
    return names[i].c_str();
}

bool ExtensionSupported(const char* extensions, const std::string& name) {
    // A non-empty name also makes each round below move start forward, so the search ends.
    if (name.empty() || name.find(' ') != std::string::npos) return false;
    if (!extensions) return false;
    const char* start = extensions;
    for (;;) {
        const char* hit = std::strstr(start, name.c_str());
        if (!hit) return false;
        const char* term = hit + name.size();
        bool wordStart = hit == start || hit[-1] == ' ';
        if (wordStart && (*term == ' ' || *term == '\0')) return true;
        start = term;
    }
}

bool ExtensionSupported(const GlApi& gl, const std::string& name) {
    if (name.empty() || name.find(' ') != std::string::npos) return false;
    return ExtensionSupported(gl.GetString(gl::EXTENSIONS), name);
}

bool InitMultitexture(GlApi& gl, ProcLookup lookup, MultitextureEntryPoints& table) {
    if (!ExtensionSupported(gl, "GL_ARB_multitexture")) return false;
    for (int i = 0; i < MultitextureEntryPoints::kCount; ++i)
        table.Address[i] = lookup(MultitextureEntryPoints::Name(i));
    // Entry 3 is glMultiTexCoord1fvARB; 2fv is entry 8 + 3.
    gl.MultiTexCoord2fvARB = reinterpret_cast<void (*)(gl::Enum, const float*)>(table.Address[11]);
    gl.ActiveTextureARB = reinterpret_cast<void (*)(gl::Enum)>(table.Address[32]);
    gl.ClientActiveTextureARB = reinterpret_cast<void (*)(gl::Enum)>(table.Address[33]);
    // The two functions drawing calls must exist; a driver that names the
    // extension but gives no address for them cannot draw the level.
    return gl.MultiTexCoord2fvARB != nullptr && gl.ActiveTextureARB != nullptr;
}

bool InitVertexBuffers(GlApi& gl, ProcLookup lookup) {
    if (!ExtensionSupported(gl, "GL_ARB_vertex_buffer_object")) return false;
    auto gen = reinterpret_cast<void (*)(int, uint32_t*)>(lookup("glGenBuffersARB"));
    auto bind = reinterpret_cast<void (*)(gl::Enum, uint32_t)>(lookup("glBindBufferARB"));
    auto data = reinterpret_cast<void (*)(gl::Enum, std::ptrdiff_t, const void*, gl::Enum)>(
        lookup("glBufferDataARB"));
    auto del = reinterpret_cast<void (*)(int, const uint32_t*)>(lookup("glDeleteBuffersARB"));
    // All four or none: the addresses wait in locals until this test, so a false return leaves gl
    // as it was.
    if (!gen || !bind || !data || !del) return false;
    gl.GenBuffersARB = gen;
    gl.BindBufferARB = bind;
    gl.BufferDataARB = data;
    gl.DeleteBuffersARB = del;
    // Not part of the test above, so it can be null although the function returns true; check it
    // before calling.
    gl.BufferSubDataARB = reinterpret_cast<void (*)(gl::Enum, std::ptrdiff_t, std::ptrdiff_t,
                                                    const void*)>(lookup("glBufferSubDataARB"));
    return true;
}

bool InitOcclusionQueries(GlApi& gl, ProcLookup lookup) {
    if (!ExtensionSupported(gl, "GL_ARB_occlusion_query")) return false;
    auto gen = reinterpret_cast<void (*)(int, uint32_t*)>(lookup("glGenQueriesARB"));
    auto del = reinterpret_cast<void (*)(int, const uint32_t*)>(lookup("glDeleteQueriesARB"));
    auto begin = reinterpret_cast<void (*)(gl::Enum, uint32_t)>(lookup("glBeginQueryARB"));
    auto end = reinterpret_cast<void (*)(gl::Enum)>(lookup("glEndQueryARB"));
    auto get = reinterpret_cast<void (*)(uint32_t, gl::Enum, uint32_t*)>(
        lookup("glGetQueryObjectuivARB"));
    // As with the buffers, gl is written only once all five are present.
    if (!gen || !del || !begin || !end || !get) return false;
    gl.GenQueriesARB = gen;
    gl.DeleteQueriesARB = del;
    gl.BeginQueryARB = begin;
    gl.EndQueryARB = end;
    gl.GetQueryObjectuivARB = get;
    return true;
}

}  // namespace vx
