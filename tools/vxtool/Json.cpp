/*
 * Builds the JSON values for the geometry types and writes the finished document to stdout. The
 * vector, texture coordinate, colour and bounds helpers pass their floats through FloatJson, so
 * non-finite values look the same wherever they occur. Triangle and bounds indices are stored as
 * plain integers. PrintJson is the last step, taking the complete value.
 */
#include "tools/vxtool/Json.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "scene/Mesh.h"

namespace vx {

namespace tool {

Json FloatJson(double value) {
    if (std::isnan(value)) return "NaN";
    // Left as numbers, NaN and the infinities would be dumped by the library as null, losing which
    // one it was.
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    return value;
}

Json Vec3Json(const Vec3f& v) { return Json::array({FloatJson(v.X), FloatJson(v.Y), FloatJson(v.Z)}); }

Json TexCoordJson(const TexCoord& t) { return Json::array({FloatJson(t.U), FloatJson(t.V)}); }

Json ColorJson(const Color4f& c) {
    return Json::array({FloatJson(c.R), FloatJson(c.G), FloatJson(c.B), FloatJson(c.A)});
}

Json TriJson(const TriangleIndices& t) { return Json::array({t[0], t[1], t[2]}); }

void AddBounds(Json& out, const Mesh& mesh) {
    out["MaxX"] = FloatJson(mesh.MaxX);
    out["MaxY"] = FloatJson(mesh.MaxY);
    out["MaxZ"] = FloatJson(mesh.MaxZ);
    out["MaxXIndex"] = mesh.MaxXIndex;
    out["MaxYIndex"] = mesh.MaxYIndex;
    out["MaxZIndex"] = mesh.MaxZIndex;
    out["MinX"] = FloatJson(mesh.MinX);
    out["MinY"] = FloatJson(mesh.MinY);
    out["MinZ"] = FloatJson(mesh.MinZ);
    out["MinXIndex"] = mesh.MinXIndex;
    out["MinYIndex"] = mesh.MinYIndex;
    out["MinZIndex"] = mesh.MinZIndex;
}

void PrintJson(const Json& value) {
    // Indent -1 keeps everything on one line. The library's default error handler would throw on
    // invalid UTF-8.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace tool

}  // namespace vx
