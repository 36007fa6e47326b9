// The GlApi table bound to the system's OpenGL 1.1 and GLU. This is the only
// file of the program that includes the OpenGL headers.
#include <GL/gl.h>
#include <GL/glu.h>

#include "render/GlApi.h"

namespace vx {

namespace {

// The table is filled with these wrappers rather than the gl functions themselves, since the
// library's entry points can have a calling convention of their own (APIENTRY on Windows) and take
// the GL's typedefs instead of gl::Enum and the fixed-width types.
void Enable(gl::Enum cap) { glEnable(cap); }
void Disable(gl::Enum cap) { glDisable(cap); }
void BlendFunc(gl::Enum s, gl::Enum d) { glBlendFunc(s, d); }
void ClearColor(float r, float g, float b, float a) { glClearColor(r, g, b, a); }
void Clear(uint32_t mask) { glClear(mask); }
void Viewport(int x, int y, int w, int h) { glViewport(x, y, w, h); }
void MatrixMode(gl::Enum mode) { glMatrixMode(mode); }
void LoadIdentity() { glLoadIdentity(); }
void PushMatrix() { glPushMatrix(); }
void PopMatrix() { glPopMatrix(); }
void Rotatef(float a, float x, float y, float z) { glRotatef(a, x, y, z); }
void Translatef(float x, float y, float z) { glTranslatef(x, y, z); }
// Multiplies the current matrix rather than replacing it, so without a LoadIdentity first the
// projections pile up. The same holds for Perspective.
void Ortho(double l, double r, double b, double t, double n, double f) { glOrtho(l, r, b, t, n, f); }
// fovy is the vertical angle in degrees; n and f are distances from the eye and must both be
// positive.
void Perspective(double fovy, double aspect, double n, double f) { gluPerspective(fovy, aspect, n, f); }
void Color4f(float r, float g, float b, float a) { glColor4f(r, g, b, a); }
// glGetString gives null on an error or without a current context. The empty string returned then
// lets a caller build a std::string from the result without a test.
const char* GetString(gl::Enum name) {
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
}
void Finish() { glFinish(); }
// Reading a flag also clears it, so a caller loops until NO_ERROR, as GlErrorCheck::Check does.
gl::Enum GetError() { return glGetError(); }
void Begin(gl::Enum mode) { glBegin(mode); }
void End() { glEnd(); }
void Vertex3f(float x, float y, float z) { glVertex3f(x, y, z); }
void Vertex3fv(const float* v) { glVertex3fv(v); }
void Normal3fv(const float* v) { glNormal3fv(v); }
void TexCoord2f(float s, float t) { glTexCoord2f(s, t); }
void ColorMask(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { glColorMask(r, g, b, a); }
void DepthMask(uint8_t flag) { glDepthMask(flag); }
void PolygonOffset(float factor, float units) { glPolygonOffset(factor, units); }
uint8_t IsEnabled(gl::Enum cap) { return glIsEnabled(cap); }
void EnableClientState(gl::Enum a) { glEnableClientState(a); }
void DisableClientState(gl::Enum a) { glDisableClientState(a); }
// With a buffer bound to ARRAY_BUFFER_ARB, p is a byte offset into it: LevelRenderer's normals
// start at 3 floats, offset 12. With none bound it is an address, and that memory must stay valid
// until the draw calls are done.
void VertexPointer(int size, gl::Enum type, int stride, const void* p) { glVertexPointer(size, type, stride, p); }
void NormalPointer(gl::Enum type, int stride, const void* p) { glNormalPointer(type, stride, p); }
void TexCoordPointer(int size, gl::Enum type, int stride, const void* p) { glTexCoordPointer(size, type, stride, p); }
// first and count are in vertices, not triangles: box i of LevelRenderer::AskBoxes starts at 24 *
// i and takes 24, six quads of four corners.
void DrawArrays(gl::Enum mode, int first, int count) { glDrawArrays(mode, first, count); }
void GenTextures(int n, uint32_t* names) { glGenTextures(n, names); }
void BindTexture(gl::Enum target, uint32_t name) { glBindTexture(target, name); }
// The GL silently ignores the name 0, so a GlTexture that was never uploaded can be passed too.
void DeleteTextures(int n, const uint32_t* names) { glDeleteTextures(n, names); }
void TexParameteri(gl::Enum target, gl::Enum pname, int32_t param) { glTexParameteri(target, pname, param); }
// The setting lasts beyond the next upload, which is why UploadCore puts 4 back after using 1.
void PixelStorei(gl::Enum pname, int32_t param) { glPixelStorei(pname, param); }
// Returns 0 on success, else a GLU error code.
int Build2DMipmaps(gl::Enum target, int components, int w, int h, gl::Enum format, gl::Enum type,
                   const void* data) {
    return gluBuild2DMipmaps(target, components, w, h, format, type, data);
}
void ReadBuffer(gl::Enum mode) { glReadBuffer(mode); }
// Rows are written padded to the pack alignment, 4 by default: 5 RGB pixels are 15 bytes but take
// 16, and data must have room for that.
void ReadPixels(int x, int y, int w, int h, gl::Enum format, gl::Enum type, void* data) {
    glReadPixels(x, y, w, h, format, type, data);
}

void TexImage2D(gl::Enum target, int level, int internalFormat, int w, int h, int border,
                gl::Enum format, gl::Enum type, const void* data) {
    glTexImage2D(target, level, internalFormat, w, h, border, format, type, data);
}
// Writes as many values as pname has: four for VIEWPORT, one for MAX_TEXTURE_SIZE. The caller's
// array must hold them.
void GetIntegerv(gl::Enum pname, int32_t* data) { glGetIntegerv(pname, data); }
void GetTexImage(gl::Enum target, int level, gl::Enum format, gl::Enum type, void* data) {
    glGetTexImage(target, level, format, type, data);
}
void GetTexLevelParameteriv(gl::Enum target, int level, gl::Enum pname, int32_t* data) {
    glGetTexLevelParameteriv(target, level, pname, data);
}
void GetTexParameteriv(gl::Enum target, gl::Enum pname, int32_t* data) {
    glGetTexParameteriv(target, pname, data);
}

}  // namespace

// Makes no GL call, so it needs no current context. The ARB members that LevelRenderer uses, such
// as GenBuffersARB, are not set here.
GlApi RealGlApi() {
    GlApi g;
    g.Enable = Enable;
    g.Disable = Disable;
    g.BlendFunc = BlendFunc;
    g.ClearColor = ClearColor;
    g.Clear = Clear;
    g.Viewport = Viewport;
    g.MatrixMode = MatrixMode;
    g.LoadIdentity = LoadIdentity;
    g.PushMatrix = PushMatrix;
    g.PopMatrix = PopMatrix;
    g.Rotatef = Rotatef;
    g.Translatef = Translatef;
    g.Ortho = Ortho;
    g.Perspective = Perspective;
    g.Color4f = Color4f;
    g.GetString = GetString;
    g.Finish = Finish;
    g.GetError = GetError;
    g.Begin = Begin;
    g.End = End;
    g.Vertex3f = Vertex3f;
    g.Vertex3fv = Vertex3fv;
    g.Normal3fv = Normal3fv;
    g.TexCoord2f = TexCoord2f;
    g.GenTextures = GenTextures;
    g.BindTexture = BindTexture;
    g.DeleteTextures = DeleteTextures;
    g.TexParameteri = TexParameteri;
    g.PixelStorei = PixelStorei;
    g.Build2DMipmaps = Build2DMipmaps;
    g.ReadBuffer = ReadBuffer;
    g.ReadPixels = ReadPixels;
    g.TexImage2D = TexImage2D;
    g.GetIntegerv = GetIntegerv;
    g.GetTexImage = GetTexImage;
    g.GetTexLevelParameteriv = GetTexLevelParameteriv;
    g.GetTexParameteriv = GetTexParameteriv;
    g.EnableClientState = EnableClientState;
    g.DisableClientState = DisableClientState;
    g.VertexPointer = VertexPointer;
    g.NormalPointer = NormalPointer;
    g.TexCoordPointer = TexCoordPointer;
    g.DrawArrays = DrawArrays;
    // LevelRenderer::Occluding tests these four along with GenQueriesARB before it uses occlusion
    // queries.
    g.ColorMask = ColorMask;
    g.DepthMask = DepthMask;
    g.PolygonOffset = PolygonOffset;
    g.IsEnabled = IsEnabled;
    return g;
}

}  // namespace vx
