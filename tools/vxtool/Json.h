#pragma once
// JSON output shared by the vxtool commands. Objects keep their keys in the
// order they are added, so the output reads like the structures it shows.
//
// Floats: a 32-bit float is printed as the double it converts to, in the
// shortest form that reads back as that double, so reading the text back as
// a 32-bit float gives the same value. NaN and the infinities have no JSON
// number: they become the strings "NaN", "Infinity" and "-Infinity".
#include <nlohmann/json.hpp>

#include "geometry/Types.h"

namespace vx {

class Mesh;

namespace tool {

using Json = nlohmann::ordered_json;

Json FloatJson(double value);
Json Vec3Json(const Vec3f& v);          // [X, Y, Z]
Json TexCoordJson(const TexCoord& t);    // [U, V]
Json ColorJson(const Color4f& c);          // [R, G, B, A]
Json TriJson(const TriangleIndices& t);           // [first, second, third], zero-based as stored

// Adds "MaxX" ... "MinZIndex" in the mesh's declaration order.
void AddBounds(Json& out, const Mesh& mesh);

// One compact line on stdout, flushed. Strings that are not valid UTF-8
// (texture names are bytes as read) get replacement characters.
void PrintJson(const Json& value);

}  // namespace tool

}  // namespace vx
