#pragma once
// The one seam between the program and OpenGL. Everything that draws or
// uploads calls through a GlApi table, so the same code runs against the real
// driver (RealGlApi) or against a recorder in tests. No OpenGL header is
// needed to use it: the few enumerations the program uses are listed here
// with their OpenGL values.
#include <cstddef>
#include <cstdint>

namespace vx {

namespace gl {
using Enum = uint32_t;
constexpr Enum TEXTURE_2D = 0x0DE1;
constexpr Enum TRIANGLES = 0x0004;
constexpr Enum QUADS = 0x0007;
constexpr Enum PROJECTION = 0x1701;
constexpr Enum MODELVIEW = 0x1700;
constexpr Enum COLOR_BUFFER_BIT = 0x00004000;
constexpr Enum DEPTH_BUFFER_BIT = 0x00000100;
constexpr Enum BLEND = 0x0BE2;
constexpr Enum DEPTH_TEST = 0x0B71;
constexpr Enum CULL_FACE = 0x0B44;
constexpr Enum COLOR_MATERIAL = 0x0B57;
constexpr Enum NORMALIZE = 0x0BA1;
constexpr Enum SRC_ALPHA = 0x0302;
constexpr Enum ONE_MINUS_SRC_ALPHA = 0x0303;
constexpr Enum TEXTURE_MAG_FILTER = 0x2800;
constexpr Enum TEXTURE_MIN_FILTER = 0x2801;
constexpr Enum NEAREST = 0x2600;
constexpr Enum LINEAR = 0x2601;
constexpr Enum LINEAR_MIPMAP_LINEAR = 0x2703;
constexpr Enum RGB = 0x1907;
constexpr Enum RGBA = 0x1908;
constexpr Enum LUMINANCE = 0x1909;
constexpr Enum LUMINANCE8 = 0x8040;
constexpr Enum UNSIGNED_BYTE = 0x1401;
constexpr Enum UNSIGNED_INT = 0x1405;
constexpr Enum DEPTH_COMPONENT = 0x1902;
constexpr Enum VIEWPORT = 0x0BA2;
constexpr Enum UNPACK_ALIGNMENT = 0x0CF5;
constexpr Enum RENDERER = 0x1F01;
constexpr Enum EXTENSIONS = 0x1F03;
constexpr Enum FRONT = 0x0404;
constexpr Enum MAX_TEXTURE_SIZE = 0x0D33;
constexpr Enum PACK_ALIGNMENT = 0x0D05;
constexpr Enum TEXTURE_WIDTH = 0x1000;
constexpr Enum TEXTURE_HEIGHT = 0x1001;
constexpr Enum TEXTURE_INTERNAL_FORMAT = 0x1003;
constexpr Enum TEXTURE_WRAP_S = 0x2802;
constexpr Enum TEXTURE_WRAP_T = 0x2803;
constexpr Enum TEXTURE_BASE_LEVEL = 0x813C;
constexpr Enum TEXTURE_MAX_LEVEL = 0x813D;
constexpr Enum TEXTURE0_ARB = 0x84C0;
constexpr Enum TEXTURE1_ARB = 0x84C1;
constexpr Enum VERTEX_ARRAY = 0x8074;
constexpr Enum NORMAL_ARRAY = 0x8075;
constexpr Enum TEXTURE_COORD_ARRAY = 0x8078;
constexpr Enum FLOAT = 0x1406;
constexpr Enum ARRAY_BUFFER_ARB = 0x8892;
constexpr Enum STATIC_DRAW_ARB = 0x88E4;
constexpr Enum POLYGON_OFFSET_FILL = 0x8037;
constexpr Enum SAMPLES_PASSED_ARB = 0x8914;
constexpr Enum QUERY_RESULT_ARB = 0x8866;
constexpr Enum QUERY_RESULT_AVAILABLE_ARB = 0x8867;
constexpr Enum NO_ERROR = 0;
}  // namespace gl

// Function table. Signatures follow OpenGL 1.1, GLU, GL_ARB_multitexture and
// GL_ARB_vertex_buffer_object. The multitexture entries stay null until
// InitMultitexture fills them, the buffer entries until InitVertexBuffers
// does (and stay null where the driver lacks the extension).
struct GlApi {
    // State and matrices
    void (*Enable)(gl::Enum cap) = nullptr;
    void (*Disable)(gl::Enum cap) = nullptr;
    void (*BlendFunc)(gl::Enum sfactor, gl::Enum dfactor) = nullptr;
    void (*ClearColor)(float r, float g, float b, float a) = nullptr;
    void (*Clear)(uint32_t mask) = nullptr;
    void (*Viewport)(int x, int y, int w, int h) = nullptr;
    void (*MatrixMode)(gl::Enum mode) = nullptr;
    void (*LoadIdentity)() = nullptr;
    void (*PushMatrix)() = nullptr;
    void (*PopMatrix)() = nullptr;
    void (*Rotatef)(float angle, float x, float y, float z) = nullptr;
    void (*Translatef)(float x, float y, float z) = nullptr;
    void (*Ortho)(double l, double r, double b, double t, double n, double f) = nullptr;
    void (*Perspective)(double fovy, double aspect, double zNear, double zFar) = nullptr;  // gluPerspective
    void (*Color4f)(float r, float g, float b, float a) = nullptr;
    const char* (*GetString)(gl::Enum name) = nullptr;  // never null: "" when GL gives none
    void (*Finish)() = nullptr;
    gl::Enum (*GetError)() = nullptr;  // glGetError: the oldest error flag set, and clears it
    // Immediate mode
    void (*Begin)(gl::Enum mode) = nullptr;
    void (*End)() = nullptr;
    void (*Vertex3f)(float x, float y, float z) = nullptr;
    void (*Vertex3fv)(const float* v) = nullptr;
    void (*Normal3fv)(const float* v) = nullptr;
    void (*TexCoord2f)(float s, float t) = nullptr;
    // Textures
    void (*GenTextures)(int n, uint32_t* names) = nullptr;
    void (*BindTexture)(gl::Enum target, uint32_t name) = nullptr;
    void (*DeleteTextures)(int n, const uint32_t* names) = nullptr;
    void (*TexParameteri)(gl::Enum target, gl::Enum pname, int32_t param) = nullptr;
    void (*PixelStorei)(gl::Enum pname, int32_t param) = nullptr;
    // gluBuild2DMipmaps; result returned, callers ignore it
    int (*Build2DMipmaps)(gl::Enum target, int components, int width, int height, gl::Enum format,
                          gl::Enum type, const void* data) = nullptr;
    // Frame read-back (screenshots): rows bottom-up
    void (*ReadBuffer)(gl::Enum mode) = nullptr;
    void (*ReadPixels)(int x, int y, int w, int h, gl::Enum format, gl::Enum type, void* data) = nullptr;
    // GL_ARB_multitexture, filled by InitMultitexture
    void (*ActiveTextureARB)(gl::Enum unit) = nullptr;
    void (*MultiTexCoord2fvARB)(gl::Enum unit, const float* v) = nullptr;
    // One mipmap level at a time (the lightmap upload builds its own chain),
    // and the queries that check it
    void (*TexImage2D)(gl::Enum target, int level, int internalFormat, int width, int height,
                       int border, gl::Enum format, gl::Enum type, const void* data) = nullptr;
    void (*GetIntegerv)(gl::Enum pname, int32_t* data) = nullptr;
    void (*GetTexImage)(gl::Enum target, int level, gl::Enum format, gl::Enum type,
                        void* data) = nullptr;
    void (*GetTexLevelParameteriv)(gl::Enum target, int level, gl::Enum pname,
                                   int32_t* data) = nullptr;
    void (*GetTexParameteriv)(gl::Enum target, gl::Enum pname, int32_t* data) = nullptr;
    // Vertex arrays (OpenGL 1.1)
    void (*EnableClientState)(gl::Enum array) = nullptr;
    void (*DisableClientState)(gl::Enum array) = nullptr;
    void (*VertexPointer)(int size, gl::Enum type, int stride, const void* pointer) = nullptr;
    void (*NormalPointer)(gl::Enum type, int stride, const void* pointer) = nullptr;
    void (*TexCoordPointer)(int size, gl::Enum type, int stride, const void* pointer) = nullptr;
    void (*DrawArrays)(gl::Enum mode, int first, int count) = nullptr;
    // GL_ARB_multitexture: the unit that TexCoordPointer and the texture
    // coordinate array switch apply to
    void (*ClientActiveTextureARB)(gl::Enum unit) = nullptr;
    // GL_ARB_vertex_buffer_object, filled by InitVertexBuffers
    void (*GenBuffersARB)(int n, uint32_t* names) = nullptr;
    void (*BindBufferARB)(gl::Enum target, uint32_t name) = nullptr;
    void (*BufferDataARB)(gl::Enum target, std::ptrdiff_t size, const void* data,
                          gl::Enum usage) = nullptr;
    void (*DeleteBuffersARB)(int n, const uint32_t* names) = nullptr;
    void (*BufferSubDataARB)(gl::Enum target, std::ptrdiff_t offset, std::ptrdiff_t size,
                             const void* data) = nullptr;
    // Writes and depth offset (OpenGL 1.1), for drawing boxes only to count them
    void (*ColorMask)(uint8_t r, uint8_t g, uint8_t b, uint8_t a) = nullptr;
    void (*DepthMask)(uint8_t flag) = nullptr;
    void (*PolygonOffset)(float factor, float units) = nullptr;
    uint8_t (*IsEnabled)(gl::Enum cap) = nullptr;
    // GL_ARB_occlusion_query, filled by InitOcclusionQueries
    void (*GenQueriesARB)(int n, uint32_t* ids) = nullptr;
    void (*DeleteQueriesARB)(int n, const uint32_t* ids) = nullptr;
    void (*BeginQueryARB)(gl::Enum target, uint32_t id) = nullptr;
    void (*EndQueryARB)(gl::Enum target) = nullptr;
    void (*GetQueryObjectuivARB)(uint32_t id, gl::Enum pname, uint32_t* params) = nullptr;
};

// The table bound to the system's OpenGL and GLU libraries (multitexture
// entries still null). Needs a current context only when called.
GlApi RealGlApi();

}  // namespace vx
