#include "tools/assetbuild/model.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "tools/assetbuild/texture.h"

namespace assets {
namespace {

// ---------------------------------------------------------------------------
// Textures: three pictures with clearly different dominant colours, so that a
// screenshot tells floor, walls and crate apart. Row 0 is the top.

void Put(Image& img, int x, int y, double r, double g, double b) {
    auto c = [](double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
    uint8_t* p = img.At(x, y);
    p[0] = c(r), p[1] = c(g), p[2] = c(b);
}

// Grey-blue checker, 2 x 2 squares a picture (half a metre each on the
// floor), dark joints along the squares' edges. Tiles seamlessly.
Image MakeFloorTiles(int size) {
    Image img(size, size);
    const int square = size / 2;
    const int joint = std::max(2, size / 64);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double n = 0.93 + 0.14 * Hash01(unsigned(x), unsigned(y), 31);
            if (x % square < joint || y % square < joint)
                Put(img, x, y, 56 * n, 64 * n, 84 * n);
            else if ((x / square + y / square) % 2 == 0)
                Put(img, x, y, 150 * n, 166 * n, 198 * n);
            else
                Put(img, x, y, 74 * n, 90 * n, 128 * n);
        }
    return img;
}

// Red-brown bricks in running bond, eight courses a picture, light mortar;
// each brick its own tone. Tiles seamlessly.
Image MakeWallBricks(int size) {
    Image img(size, size);
    const int course = size / 8, brick = size / 4;
    const int mortar = std::max(2, size / 64);
    for (int y = 0; y < size; ++y) {
        const int row = y / course;
        const int shift = row % 2 ? brick / 2 : 0;
        for (int x = 0; x < size; ++x) {
            const int sx = (x + shift) % size;
            const double n = 0.92 + 0.16 * Hash01(unsigned(x), unsigned(y), 41);
            if (y % course < mortar || sx % brick < mortar) {
                Put(img, x, y, 178 * n, 170 * n, 158 * n);
            } else {
                const double tone = 0.82 + 0.3 * Hash01(unsigned(row * 16 + sx / brick), 0, 42);
                Put(img, x, y, 160 * tone * n, 66 * tone * n, 46 * tone * n);
            }
        }
    }
    return img;
}

// Yellow-green crate side: a frame round the edge, four horizontal planks
// with dark gaps inside, and a diagonal brace from bottom left to top right.
// Streaky grain along the planks. Meant for one picture a face.
Image MakeCratePlanks(int size) {
    Image img(size, size);
    const int frame = size / 10;
    const int inner = size - 2 * frame;
    const int plank = inner / 4;
    const int gap = std::max(2, size / 64);
    const double brace = size / 18.0;  // half the brace's width
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double n = 0.94 + 0.12 * Hash01(unsigned(x), unsigned(y), 51);
            const bool inFrame = x < frame || y < frame || x >= size - frame || y >= size - frame;
            const bool onBrace =
                std::fabs(double(x) - double(size - 1 - y)) / std::sqrt(2.0) < brace;
            if (inFrame || onBrace) {
                const bool edge =
                    x == frame - 1 || y == frame - 1 || x == size - frame || y == size - frame;
                const double m = edge ? 0.7 : 1.0;
                Put(img, x, y, 128 * m * n, 150 * m * n, 36 * m * n);
            } else if ((y - frame) % plank < gap) {
                Put(img, x, y, 62 * n, 74 * n, 18 * n);
            } else {
                const int p = (y - frame) / plank;
                const double grain = 0.9 + 0.14 * Hash01(unsigned(y), unsigned(p), 52) +
                                     0.05 * Hash01(unsigned(x / 6), unsigned(y), 53);
                Put(img, x, y, 186 * grain * n, 206 * grain * n, 62 * grain * n);
            }
        }
    return img;
}

// ---------------------------------------------------------------------------
// Geometry.

Vec3 Add(const Vec3& a, const Vec3& b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
Vec3 Scale(const Vec3& a, double s) { return {a.X * s, a.Y * s, a.Z * s}; }

// Collects one part, sharing equal positions and equal texture coordinates
// (indices in the order of first use).
class PartBuilder {
public:
    PartBuilder(const std::string& name, const std::string& material, const Vec3& translation) {
        part_.Name = name;
        part_.Material = material;
        part_.Translation = translation;
    }

    // A polygon through points (counter-clockwise seen from its front) with
    // their texture coordinates.
    void Polygon(const std::vector<Vec3>& points, const std::vector<ModelUv>& uvs) {
        ModelPolygon poly;
        for (std::size_t i = 0; i < points.size(); ++i)
            poly.push_back({PositionIndex(points[i]), UvIndex(uvs[i])});
        part_.Polygons.push_back(poly);
    }

    // A flat rectangle from corner o, lu metres along the unit vector u and lv
    // along v, cut into nu x nv quads; its front is on the side u x v points
    // to. A point's texture coordinates are its distances from o along u and
    // v: one texture width per metre.
    void Grid(const Vec3& o, const Vec3& u, double lu, int nu, const Vec3& v, double lv, int nv) {
        auto at = [&](int i, int j) -> std::pair<Vec3, ModelUv> {
            const double s = lu * i / nu, t = lv * j / nv;
            return {Add(o, Add(Scale(u, s), Scale(v, t))), ModelUv{s, t}};
        };
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                const auto c00 = at(i, j), c10 = at(i + 1, j), c11 = at(i + 1, j + 1),
                           c01 = at(i, j + 1);
                Polygon({c00.first, c10.first, c11.first, c01.first},
                        {c00.second, c10.second, c11.second, c01.second});
            }
    }

    // A closed box between lo and hi, one quad a face, facing outward; each
    // face's texture coordinates as for Grid, upright on the side faces.
    void Box(const Vec3& lo, const Vec3& hi) {
        // Corners as (x, y, z) picks of lo (0) or hi (1), starting at the
        // face's texture origin; the first edge runs along the texture's u.
        static const int kFaces[6][4][3] = {
            {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}},  // -X
            {{1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}},  // +X
            {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}},  // -Z
            {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},  // +Z
            {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},  // -Y
            {{0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}},  // +Y
        };
        for (const auto& face : kFaces) {
            std::vector<Vec3> points;
            for (const auto& c : face)
                points.push_back({c[0] ? hi.X : lo.X, c[1] ? hi.Y : lo.Y, c[2] ? hi.Z : lo.Z});
            const double lu = Length(vx::levelgen::Sub(points[1], points[0]));
            const double lv = Length(vx::levelgen::Sub(points[3], points[0]));
            Polygon(points, {{0, 0}, {lu, 0}, {lu, lv}, {0, lv}});
        }
    }

    ModelPart Take() { return std::move(part_); }

private:
    static double Length(const Vec3& a) { return std::sqrt(vx::levelgen::Dot(a, a)); }

    int PositionIndex(const Vec3& p) {
        const auto [it, added] =
            positions_.emplace(std::array<double, 3>{p.X, p.Y, p.Z}, int(part_.Positions.size()));
        if (added) part_.Positions.push_back(p);
        return it->second;
    }
    int UvIndex(const ModelUv& t) {
        const auto [it, added] = uvs_.emplace(t, int(part_.Uvs.size()));
        if (added) part_.Uvs.push_back(t);
        return it->second;
    }

    ModelPart part_;
    std::map<std::array<double, 3>, int> positions_;
    std::map<ModelUv, int> uvs_;
};

// An octagonal prism standing on y = 0, height h, corners at radius r, two
// sides square to X and two to Z: eight side quads, the top and the bottom
// octagons. Sides take their u round the prism, v up; top and bottom take x
// and -z (top) or z (bottom).
void Octagon(PartBuilder& b, double r, double h) {
    // Corner k at angle 22.5 + 45k degrees counter-clockwise seen from
    // above (+Y): x = r cos, z = -r sin. sqrt only (correctly rounded), so
    // the numbers are the same to the last bit on any machine.
    const double c = r * std::sqrt(2 + std::sqrt(2.0)) / 2;  // r cos 22.5
    const double s = r * std::sqrt(2 - std::sqrt(2.0)) / 2;  // r sin 22.5
    const double ring[8][2] = {{c, -s}, {s, -c}, {-s, -c}, {-c, -s},
                               {-c, s}, {-s, c}, {s, c},   {c, s}};
    const double side = 2 * s;
    for (int k = 0; k < 8; ++k) {
        const double* p = ring[k];
        const double* q = ring[(k + 1) % 8];
        b.Polygon({{p[0], 0, p[1]}, {q[0], 0, q[1]}, {q[0], h, q[1]}, {p[0], h, p[1]}},
                  {{side * k, 0}, {side * (k + 1), 0}, {side * (k + 1), h}, {side * k, h}});
    }
    std::vector<Vec3> top, bottom;
    std::vector<ModelUv> topUv, bottomUv;
    for (int k = 0; k < 8; ++k) {
        top.push_back({ring[k][0], h, ring[k][1]});
        topUv.push_back({ring[k][0], -ring[k][1]});
        const double* q = ring[7 - k];  // clockwise seen from above
        bottom.push_back({q[0], 0, q[1]});
        bottomUv.push_back({q[0], q[1]});
    }
    b.Polygon(top, topUv);
    b.Polygon(bottom, bottomUv);
}

// ---------------------------------------------------------------------------
// Writing.

// A value as a 32-bit float, the precision both files keep.
float F(double v) { return float(v); }

// A coordinate's text: rounded to a float, with enough digits to give the
// same float back.
std::string Num(double v) { return vx::levelgen::Num(double(F(v)), 9); }

// A setting's text (colour, intensity): as written in the code.
std::string Setting(double v) { return vx::levelgen::Num(v, 9); }

std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + "\"";
}

// Unit normal of a planar polygon (Newell's method).
Vec3 PolygonNormal(const ModelPart& part, const ModelPolygon& poly) {
    Vec3 n;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Vec3& a = part.Positions[poly[i].Position];
        const Vec3& b = part.Positions[poly[(i + 1) % poly.size()].Position];
        n.X += (a.Y - b.Y) * (a.Z + b.Z);
        n.Y += (a.Z - b.Z) * (a.X + b.X);
        n.Z += (a.X - b.X) * (a.Y + b.Y);
    }
    const double len = std::sqrt(vx::levelgen::Dot(n, n));
    return Scale(n, 1 / len);
}

// The binary buffer of the glTF file: little-endian values, each block
// starting on a multiple of 4 bytes.
class BinWriter {
public:
    std::string Bytes;

    std::size_t Floats(const std::vector<float>& values) {
        const std::size_t at = Align();
        for (float v : values) {
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            for (int k = 0; k < 4; ++k) Bytes += char((bits >> (8 * k)) & 0xFF);
        }
        return at;
    }
    std::size_t Shorts(const std::vector<uint16_t>& values) {
        const std::size_t at = Align();
        for (uint16_t v : values) Bytes += char(v & 0xFF), Bytes += char(v >> 8);
        return at;
    }
    void Pad() { Align(); }

private:
    std::size_t Align() {
        while (Bytes.size() % 4) Bytes += '\0';
        return Bytes.size();
    }
};

// A part as glTF wants it: one vertex per distinct (position, texture
// coordinate, face normal), triangles as fans.
struct GltfMesh {
    std::vector<float> Positions, Normals, Uvs;  // 3, 3 and 2 a vertex
    std::vector<uint16_t> Indices;
    std::array<float, 3> Min{}, Max{};
};

GltfMesh ToGltf(const ModelPart& part) {
    GltfMesh m;
    std::map<std::tuple<int, int, float, float, float>, uint16_t> vertices;
    for (const ModelPolygon& poly : part.Polygons) {
        const Vec3 n = PolygonNormal(part, poly);
        std::vector<uint16_t> corners;
        for (const ModelCorner& c : poly) {
            const auto key = std::make_tuple(c.Position, c.Uv, F(n.X), F(n.Y), F(n.Z));
            const auto found = vertices.find(key);
            if (found != vertices.end()) {
                corners.push_back(found->second);
                continue;
            }
            if (m.Positions.size() / 3 > 0xFFFF)
                throw std::runtime_error(part.Name + " has too many vertices for 16-bit indices");
            const uint16_t index = uint16_t(m.Positions.size() / 3);
            const Vec3& p = part.Positions[c.Position];
            const ModelUv& t = part.Uvs[c.Uv];
            m.Positions.insert(m.Positions.end(), {F(p.X), F(p.Y), F(p.Z)});
            m.Normals.insert(m.Normals.end(), {F(n.X), F(n.Y), F(n.Z)});
            m.Uvs.insert(m.Uvs.end(), {F(t[0]), F(1 - t[1])});  // glTF: v from the top
            vertices.emplace(key, index);
            corners.push_back(index);
        }
        for (std::size_t i = 1; i + 1 < corners.size(); ++i)
            m.Indices.insert(m.Indices.end(), {corners[0], corners[i], corners[i + 1]});
    }
    for (int k = 0; k < 3; ++k) {
        m.Min[k] = m.Max[k] = m.Positions[k];
        for (std::size_t i = k; i < m.Positions.size(); i += 3) {
            m.Min[k] = std::min(m.Min[k], m.Positions[i]);
            m.Max[k] = std::max(m.Max[k], m.Positions[i]);
        }
    }
    return m;
}

std::string Join(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? separator : "") + items[i];
    return out;
}

std::string NumList(std::initializer_list<double> values, std::string (*text)(double) = Num) {
    std::vector<std::string> items;
    for (double v : values) items.push_back(text(v));
    return "[" + Join(items, ", ") + "]";
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
    if (!f) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

std::size_t ModelPart::TriangleCount() const {
    std::size_t n = 0;
    for (const ModelPolygon& p : Polygons) n += p.size() - 2;
    return n;
}

Model BuildSampleRoom(int textureSize) {
    Model model;
    model.Materials = {
        {"floor", "floor.png", MakeFloorTiles(textureSize)},
        {"wall", "wall.png", MakeWallBricks(textureSize)},
        {"crate", "crate.png", MakeCratePlanks(textureSize)},
    };

    const double half = 4, height = 3;  // interior from -4 to 4 on x and z
    const Vec3 X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1}, negX{-1, 0, 0}, negZ{0, 0, -1};

    PartBuilder floor("Floor", "floor", {});
    floor.Grid({-half, 0, half}, X, 2 * half, 4, negZ, 2 * half, 4);  // X x -Z = +Y
    model.Parts.push_back(floor.Take());

    // Each wall runs from its bottom-left corner, seen from inside, to the
    // right (u) and up (v): u x Y points into the room.
    struct WallSide {
        const char* name;
        Vec3 corner, right;
    };
    const WallSide walls[] = {
        {"WallNorth", {-half, 0, -half}, X},
        {"WallEast", {half, 0, -half}, Z},
        {"WallSouth", {half, 0, half}, negX},
        {"WallWest", {-half, 0, half}, negZ},
    };
    for (const WallSide& w : walls) {
        PartBuilder wall(w.name, "wall", {});
        wall.Grid(w.corner, w.right, 2 * half, 4, Y, height, 1);
        model.Parts.push_back(wall.Take());
    }

    PartBuilder plinth("Plinth", "wall", {-2, 0, 1.5});
    Octagon(plinth, 0.6, 0.5);
    model.Parts.push_back(plinth.Take());

    PartBuilder crate("Crate", "crate", {1.5, 0, -2});
    crate.Box({-0.5, 0, -0.5}, {0.5, 1, 0.5});
    model.Parts.push_back(crate.Take());

    model.Light = {"Lamp", {0, 2.5, 0}, {1, 0.95, 0.85}, 80, 12};
    return model;
}

std::string ObjText(const Model& model, const std::string& mtlFile) {
    std::ostringstream out;
    out << "# vxassets sample model: a room in metres, Y up, open to the sky\n";
    out << "mtllib " << mtlFile << "\n";
    std::size_t positionBase = 1, uvBase = 1;  // OBJ indices count from 1 over the whole file
    for (const ModelPart& part : model.Parts) {
        out << "o " << part.Name << "\n";
        for (const Vec3& p : part.Positions) {
            const Vec3 w = Add(p, part.Translation);
            out << "v " << Num(w.X) << ' ' << Num(w.Y) << ' ' << Num(w.Z) << "\n";
        }
        for (const ModelUv& t : part.Uvs) out << "vt " << Num(t[0]) << ' ' << Num(t[1]) << "\n";
        out << "usemtl " << part.Material << "\ns off\n";
        for (const ModelPolygon& poly : part.Polygons) {
            out << 'f';
            for (const ModelCorner& c : poly)
                out << ' ' << positionBase + c.Position << '/' << uvBase + c.Uv;
            out << "\n";
        }
        positionBase += part.Positions.size();
        uvBase += part.Uvs.size();
    }
    return out.str();
}

std::string MtlText(const Model& model) {
    std::ostringstream out;
    out << "# vxassets sample model materials\n";
    for (const ModelMaterial& m : model.Materials)
        out << "\nnewmtl " << m.Name
            << "\nNs 10\nKa 1 1 1\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\nmap_Kd " << m.Texture << "\n";
    return out.str();
}

GltfFiles GltfText(const Model& model, const std::string& binFile) {
    constexpr int kFloat = 5126, kUnsignedShort = 5123;
    constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;
    BinWriter bin;
    std::vector<std::string> views, accessors, meshes, nodes;
    // One buffer view per accessor, each its own block of the buffer.
    auto accessor = [&](std::size_t offset, std::size_t bytes, int target, int componentType,
                        std::size_t count, const char* type, const std::string& extra) {
        views.push_back("{\"buffer\": 0, \"byteOffset\": " + std::to_string(offset) +
                        ", \"byteLength\": " + std::to_string(bytes) +
                        ", \"target\": " + std::to_string(target) + "}");
        accessors.push_back("{\"bufferView\": " + std::to_string(views.size() - 1) +
                            ", \"componentType\": " + std::to_string(componentType) +
                            ", \"count\": " + std::to_string(count) + ", \"type\": \"" + type +
                            "\"" + extra + "}");
        return accessors.size() - 1;
    };
    auto materialIndex = [&](const std::string& name) {
        for (std::size_t i = 0; i < model.Materials.size(); ++i)
            if (model.Materials[i].Name == name) return i;
        throw std::runtime_error("part material " + name + " is not defined");
    };

    std::vector<std::string> children;
    for (std::size_t i = 0; i < model.Parts.size(); ++i) {
        const ModelPart& part = model.Parts[i];
        const GltfMesh m = ToGltf(part);
        const std::size_t vertices = m.Positions.size() / 3;
        const std::size_t position = accessor(
            bin.Floats(m.Positions), m.Positions.size() * 4, kArrayBuffer, kFloat, vertices, "VEC3",
            ", \"min\": " + NumList({m.Min[0], m.Min[1], m.Min[2]}) +
                ", \"max\": " + NumList({m.Max[0], m.Max[1], m.Max[2]}));
        const std::size_t normal = accessor(bin.Floats(m.Normals), m.Normals.size() * 4,
                                            kArrayBuffer, kFloat, vertices, "VEC3", "");
        const std::size_t uv = accessor(bin.Floats(m.Uvs), m.Uvs.size() * 4, kArrayBuffer, kFloat,
                                        vertices, "VEC2", "");
        const std::size_t indices =
            accessor(bin.Shorts(m.Indices), m.Indices.size() * 2, kElementArrayBuffer,
                     kUnsignedShort, m.Indices.size(), "SCALAR", "");
        meshes.push_back(
            "{\"name\": " + Quote(part.Name) +
            ", \"primitives\": [{\"attributes\": {\"POSITION\": " + std::to_string(position) +
            ", \"NORMAL\": " + std::to_string(normal) + ", \"TEXCOORD_0\": " + std::to_string(uv) +
            "}, \"indices\": " + std::to_string(indices) +
            ", \"material\": " + std::to_string(materialIndex(part.Material)) + ", \"mode\": 4}]}");
        const Vec3& t = part.Translation;
        const bool moved = t.X != 0 || t.Y != 0 || t.Z != 0;
        nodes.push_back("{\"name\": " + Quote(part.Name) + ", \"mesh\": " + std::to_string(i) +
                        (moved ? ", \"translation\": " + NumList({t.X, t.Y, t.Z}) : "") + "}");
        children.push_back(std::to_string(nodes.size()));  // node 0 is the room
    }
    bin.Pad();
    const ModelLight& light = model.Light;
    nodes.push_back("{\"name\": " + Quote(light.Name) + ", \"translation\": " +
                    NumList({light.Position.X, light.Position.Y, light.Position.Z}) +
                    ", \"extensions\": {\"KHR_lights_punctual\": {\"light\": 0}}}");
    children.push_back(std::to_string(nodes.size()));
    nodes.insert(nodes.begin(),
                 "{\"name\": \"Room\", \"children\": [" + Join(children, ", ") + "]}");

    std::vector<std::string> materials, textures, images;
    for (std::size_t i = 0; i < model.Materials.size(); ++i) {
        const ModelMaterial& m = model.Materials[i];
        materials.push_back(
            "{\"name\": " + Quote(m.Name) +
            ", \"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": " + std::to_string(i) +
            "}, \"metallicFactor\": 0, \"roughnessFactor\": " + Setting(0.9) + "}}");
        textures.push_back("{\"sampler\": 0, \"source\": " + std::to_string(i) + "}");
        images.push_back("{\"name\": " + Quote(m.Name) + ", \"uri\": " + Quote(m.Texture) + "}");
    }

    const std::string sep = ",\n    ";
    std::ostringstream json;
    json << "{\n"
         << "  \"asset\": {\"version\": \"2.0\", \"generator\": \"vxassets sample model\"},\n"
         << "  \"extensionsUsed\": [\"KHR_lights_punctual\"],\n"
         << "  \"extensions\": {\"KHR_lights_punctual\": {\"lights\": [\n"
         << "    {\"name\": " << Quote(light.Name) << ", \"type\": \"point\", \"color\": "
         << NumList({light.Color[0], light.Color[1], light.Color[2]}, Setting)
         << ", \"intensity\": " << Setting(light.Intensity)
         << ", \"range\": " << Setting(light.Range) << "}\n  ]}},\n"
         << "  \"scene\": 0,\n"
         << "  \"scenes\": [{\"name\": \"Scene\", \"nodes\": [0]}],\n"
         << "  \"nodes\": [\n    " << Join(nodes, sep) << "\n  ],\n"
         << "  \"meshes\": [\n    " << Join(meshes, sep) << "\n  ],\n"
         << "  \"materials\": [\n    " << Join(materials, sep) << "\n  ],\n"
         << "  \"textures\": [\n    " << Join(textures, sep) << "\n  ],\n"
         << "  \"images\": [\n    " << Join(images, sep) << "\n  ],\n"
         << "  \"samplers\": [{\"magFilter\": 9729, \"minFilter\": 9987, \"wrapS\": 10497, "
            "\"wrapT\": 10497}],\n"
         << "  \"accessors\": [\n    " << Join(accessors, sep) << "\n  ],\n"
         << "  \"bufferViews\": [\n    " << Join(views, sep) << "\n  ],\n"
         << "  \"buffers\": [{\"uri\": " << Quote(binFile)
         << ", \"byteLength\": " << bin.Bytes.size() << "}]\n"
         << "}\n";
    return {json.str(), bin.Bytes};
}

void WriteSampleModel(const std::filesystem::path& dir, const Model& model) {
    std::filesystem::create_directories(dir);
    WriteFile(dir / "room.obj", ObjText(model, "room.mtl"));
    WriteFile(dir / "room.mtl", MtlText(model));
    const GltfFiles gltf = GltfText(model, "room.bin");
    WriteFile(dir / "room.gltf", gltf.Json);
    WriteFile(dir / "room.bin", gltf.Bin);
    for (const ModelMaterial& m : model.Materials) {
        const Image& img = m.Picture;
        const std::string path = (dir / m.Texture).string();
        if (!stbi_write_png(path.c_str(), img.Width, img.Height, 3, img.Rgb.data(), img.Width * 3))
            throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace assets
