/*
 * Turns a model's meshes into level blocks with their textures, bounds and light positions.
 * ConvertModel sends each position through ToWorld and AsStored, drops unusable triangles, and
 * gathers the rest into blocks with vertex lists of their own. A texture is looked up only once a
 * mesh has kept a triangle, so unused materials add none. Meshes and MeshTextures grow together
 * and must stay the same length. Pictures are moved out of the model, so the same model cannot be
 * converted twice with its images intact.
 */
#include "tools/import/Convert.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace vx::import {

namespace {

bool Finite(const levelgen::Vec3& v) {
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

// The coordinates as the program will hold them (32-bit floats).
levelgen::Vec3 AsStored(const levelgen::Vec3& v) {
    // Rounding comes before the area test, so a triangle that collapses only in 32 bits is caught
    // too: near 100000 neighbouring floats are about 0.008 apart, and corners 0.001 apart there
    // can become one point.
    return {double(float(v.X)), double(float(v.Y)), double(float(v.Z))};
}

// A file name from a material name: letters, digits, '-' and '_' kept, the
// rest '_', at most 40 characters.
std::string FileStem(const std::string& name) {
    // Different names can give the same stem ("a b" and "a.b" both become "a_b"); the index
    // TextureFor puts in front keeps the file names apart. The cast matters because isalnum is
    // undefined for negative char values.
    std::string s;
    for (char c : name) {
        if (s.size() == 40) break;
        s += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    }
    return s.empty() ? "material" : s;
}

ModelImage FlatImage(const std::array<uint8_t, 3>& color) {
    ModelImage image;
    image.Width = image.Height = 8;
    image.Rgb.resize(8 * 8 * 3);
    for (std::size_t i = 0; i < 64; ++i)
        for (std::size_t c = 0; c < 3; ++c) image.Rgb[i * 3 + c] = color[c];
    return image;
}

}  // namespace

std::size_t ConvertedLevel::TriangleCount() const {
    std::size_t n = 0;
    for (const levelgen::Mesh& m : Meshes) n += m.Faces.size();
    return n;
}

levelgen::Vec3 ToWorld(const std::array<float, 3>& p, const UpAxis& up, double scale) {
    const double x = p[0], y = p[1], z = p[2];
    levelgen::Vec3 r;
    // Axis times Sign tells Y and Z up from down, but is 0 for X either way, so that case reads
    // Sign itself. With Y up, (1, 2, 3) becomes (1, -3, 2): the old height 2 is now Z.
    switch (up.Axis * up.Sign) {
        case 2: r = {x, y, z}; break;     // Z up already
        case -2: r = {x, -y, -z}; break;  // half a turn about X
        case 1: r = {x, -z, y}; break;    // Y up: a quarter turn about X
        case -1: r = {x, z, -y}; break;
        case 0:                           // X up (Axis 0): a quarter turn about Y
        default:
            r = up.Sign > 0 ? levelgen::Vec3{-z, y, x} : levelgen::Vec3{z, y, -x};
            break;
    }
    return {r.X * scale, r.Y * scale, r.Z * scale};
}

ConvertedLevel ConvertModel(Model& model, const UpAxis& up, double scale) {
    ConvertedLevel level;
    level.Min = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                 std::numeric_limits<double>::infinity()};
    // The bounds start inside out, so the first kept corner sets both.
    level.Max = {-level.Min.X, -level.Min.Y, -level.Min.Z};

    // One texture per picture (materials may share one), one flat texture per
    // colour of the materials without a picture; only those meshes use.
    std::unordered_map<int64_t, int> textureOf;  // picture index, or -1 - colour
    auto TextureFor = [&](const ModelMaterial& material) {
        // Pictures take keys from 0 up and colours those below, so they cannot collide: black is
        // -1, white -16777216.
        const int64_t key = material.Image >= 0
                                ? int64_t(material.Image)
                                : -1 - ((int64_t(material.Color[0]) << 16) | (material.Color[1] << 8) | material.Color[2]);
        const auto found = textureOf.find(key);
        if (found != textureOf.end()) return found->second;
        const int index = int(level.Textures.size());
        LevelTexture t;
        t.FileName = std::to_string(index) + "-" + FileStem(material.Name) + ".bmp";
        // The move empties the model's picture, which is why a second material with the same image
        // must be answered by the lookup above.
        t.Image = material.Image >= 0 ? std::move(model.Images[std::size_t(material.Image)])
                                      : FlatImage(material.Color);
        level.Textures.push_back(std::move(t));
        textureOf.emplace(key, index);
        return index;
    };

    for (const ModelMesh& source : model.Meshes) {
        std::vector<levelgen::Vec3> world(source.Positions.size());
        for (std::size_t v = 0; v < world.size(); ++v)
            world[v] = AsStored(ToWorld(source.Positions[v], up, scale));

        // Blocks of at most kMaxMeshTriangles, each with only the corners it uses.
        std::vector<levelgen::Mesh> blocks;
        // Maps a source vertex to its index in the current block. It is cleared with each new
        // block, so a vertex used by two blocks is stored in both.
        std::unordered_map<uint32_t, int> local;
        for (const auto& tri : source.Triangles) {
            const levelgen::Vec3& a = world[tri[0]];
            const levelgen::Vec3& b = world[tri[1]];
            const levelgen::Vec3& c = world[tri[2]];
            if (!Finite(a) || !Finite(b) || !Finite(c)) {
                ++level.NonFiniteTriangles;
                continue;
            }
            const levelgen::Vec3 n = levelgen::Cross(levelgen::Sub(b, a), levelgen::Sub(c, a));
            // The squared length of the cross product, that is (2 x area) squared: legs of 3 and 4
            // give 144. The negated comparison below refuses NaN along with zero.
            const double area2 = levelgen::Dot(n, n);
            if (!(area2 > 0) || !std::isfinite(area2)) {
                ++level.FlatTriangles;
                continue;
            }
            // A block is opened only for a triangle that is kept, so none stays empty: 65537 kept
            // triangles give blocks of 65536 and 1.
            if (blocks.empty() || blocks.back().Faces.size() == kMaxMeshTriangles) {
                blocks.emplace_back();
                local.clear();
            }
            levelgen::Mesh& block = blocks.back();
            levelgen::Corners corners{};
            for (int k = 0; k < 3; ++k) {
                const uint32_t v = tri[std::size_t(k)];
                // The emplace changes nothing when the vertex is already there; otherwise the new
                // slot holds the index that the push_back below will fill.
                auto [slot, fresh] = local.emplace(v, int(block.Vertices.size()));
                if (fresh) {
                    block.Vertices.push_back(world[v]);
                    const auto& t = source.TexCoords.empty() ? std::array<float, 2>{0, 0} : source.TexCoords[v];
                    // A coordinate of 0.25 becomes 16. A value that is not finite is replaced by 0
                    // and the triangle stays.
                    const double u = double(t[0]) * 64, w = double(t[1]) * 64;
                    block.TexCoords.push_back({std::isfinite(u) ? u : 0, std::isfinite(w) ? w : 0});
                    const levelgen::Vec3& p = world[v];
                    level.Min = {std::min(level.Min.X, p.X), std::min(level.Min.Y, p.Y), std::min(level.Min.Z, p.Z)};
                    level.Max = {std::max(level.Max.X, p.X), std::max(level.Max.Y, p.Y), std::max(level.Max.Z, p.Z)};
                }
                corners[std::size_t(k)] = slot->second;
            }
            block.Faces.push_back(corners);
            // Texture coordinates are pushed together with vertices, so the same indices serve
            // both lists.
            block.FaceTex.push_back(corners);
        }
        if (blocks.size() > 1) ++level.SplitMeshes;
        if (blocks.empty()) continue;
        const int texture = TextureFor(model.Materials[source.Material]);
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            blocks[b].Name = source.Name + (blocks.size() > 1 ? " #" + std::to_string(b + 1) : "");
            level.Meshes.push_back(std::move(blocks[b]));
            level.MeshTextures.push_back(texture);
        }
    }
    if (level.Meshes.empty())
        throw std::runtime_error("no triangle left (" + std::to_string(level.NonFiniteTriangles) +
                                 " with corners that are not finite numbers, " +
                                 std::to_string(level.FlatTriangles) + " without area)");
    for (const ModelLight& light : model.Lights) {
        const levelgen::Vec3 p = AsStored(ToWorld(light.Position, up, scale));
        // Lights that do not end up at a finite point are left out without being counted.
        if (Finite(p)) level.ModelLights.push_back(p);
    }
    return level;
}

}  // namespace vx::import
