#pragma once
// JSON output shared by the vxtool commands. Objects keep their keys in the
// order they are added, so the output reads like the structures it shows.
//
// Floats: a 32-bit float is printed as the double it converts to, in the
// shortest form that reads back as that double, so reading the text back as
// a 32-bit float gives the same value. NaN and the infinities have no JSON
// number: they become the strings "NaN", "Infinity" and "-Infinity".
#include <nlohmann/json.hpp>

#include "geometry/types.h"

class TGLMesh1;

namespace vxtool {

using Json = nlohmann::ordered_json;

Json FloatJson(double value);
Json Vec3Json(const TVector3f& v);          // [X, Y, Z]
Json TexCoordJson(const TTexCoord2f& t);    // [U, V]
Json ColorJson(const TColor4f& c);          // [R, G, B, A]
Json TriJson(const TTriIndex& t);           // [first, second, third], zero-based as stored

// Adds "MaxX" ... "MinZIndex" in the mesh's declaration order.
void AddBounds(Json& out, const TGLMesh1& mesh);

// One compact line on stdout, flushed. Strings that are not valid UTF-8
// (texture names are bytes as read) get replacement characters.
void PrintJson(const Json& value);

}  // namespace vxtool
