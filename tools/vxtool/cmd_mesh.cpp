// vxtool mesh FILE [--recenter]: one mesh block file, every field.
#include "player/PlayerBody.h"
#include "scene/Mesh.h"
#include "tools/vxtool/Commands.h"
#include "tools/vxtool/Json.h"

namespace vx {

namespace tool {
namespace {

// Reads one mesh file and prints its fields as a single JSON object. RunMesh loads the file either
// as a plain mesh or, with --recenter, as the player body. Both go through MeshJson, which uses
// ArrayJson to turn each vector into a JSON array with a converter per element type.
template <class T, class F>
Json ArrayJson(const std::vector<T>& items, F toJson) {
    Json a = Json::array();
    for (const T& item : items) a.push_back(toJson(item));
    return a;
}

Json MeshJson(const Mesh& m) {
    Json out;
    out["PerVertexNormals"] = m.PerVertexNormals;
    out["Textured"] = m.Textured;
    out["PrimitiveMode"] = m.PrimitiveMode;
    // The counts come from the mesh's own fields, not from the sizes of the arrays below, so the
    // output shows both and they can be compared.
    out["VertexCount"] = m.VertexCount;
    out["TriangleCount"] = m.TriangleCount;
    out["TexCoordCount"] = m.TexCoordCount;
    out["ColorCount"] = m.ColorCount;
    out["Vertices"] = ArrayJson(m.Vertices, Vec3Json);
    out["TexCoords"] = ArrayJson(m.TexCoords, TexCoordJson);
    out["Colors"] = ArrayJson(m.Colors, ColorJson);
    out["Faces"] = ArrayJson(m.Faces, TriJson);
    out["FaceTexCoords"] = ArrayJson(m.FaceTexCoords, TriJson);
    out["FaceColors"] = ArrayJson(m.FaceColors, TriJson);
    out["FaceNormals"] = ArrayJson(m.FaceNormals, Vec3Json);
    out["VertexNormals"] = ArrayJson(m.VertexNormals, Vec3Json);
    out["VertexMarks"] = ArrayJson(m.VertexMarks, [](uint8_t v) { return Json(v); });
    AddBounds(out, m);
    return out;
}

}  // namespace

int RunMesh(const Args& args) {
    const ParsedArgs p = ParseArgs(args, {}, {"--recenter"});
    if (p.Positional.size() != 1) throw UsageError("needs exactly one FILE");
    const std::string& file = p.Positional[0];

    if (p.Flags.count("--recenter")) {
        PlayerBody body;
        body.LoadBody(file);  // rejects a body without vertices
        // The body is passed as a Mesh, so its output has the same fields as a plain mesh, with
        // Position added.
        Json out = MeshJson(body);
        out["Position"] = Vec3Json(body.Position);
        PrintJson(out);
    } else {
        Mesh mesh;
        mesh.LoadFromFile(file);
        PrintJson(MeshJson(mesh));
    }
    return 0;
}

}  // namespace tool

}  // namespace vx
