/*
 * Reads a model file through Assimp and copies what is needed into a Model that no longer depends
 * on the importer. ReadModelWithAssimp first settles axes and units, then the materials with their
 * pictures, then walks the node tree to place the meshes, and last the lights, which need the node
 * transforms gathered on that walk. A picture that cannot be used becomes grey with a warning,
 * while broken geometry or a file without triangles throws.
 */
#include "tools/import/AssimpReader.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/metadata.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <utility>

#include "tools/import/TextureFiles.h"

namespace vx::import {

namespace fs = std::filesystem;

namespace {

// Lets Assimp open only files inside the model's folder: the model itself and
// what it names (material libraries, buffers) are outside input, and a buffer
// path such as "../../secret" would otherwise be read into the geometry.
class FolderIOSystem : public Assimp::DefaultIOSystem {
public:
    explicit FolderIOSystem(std::string modelFile) : modelFile_(std::move(modelFile)) {
        // A bare file name has no parent path, so the current folder stands in for it.
        folder_ = fs::path(modelFile_).parent_path().string();
        if (folder_.empty()) folder_ = ".";
    }
    // A file that is not allowed looks to Assimp as if it did not exist.
    bool Exists(const char* file) const override { return Allowed(file) && DefaultIOSystem::Exists(file); }
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        // Refuses any mode that could write, so importing cannot change files.
        if (!Allowed(file) || std::string(mode).find_first_of("wa+") != std::string::npos) return nullptr;
        return DefaultIOSystem::Open(file, mode);
    }

private:
    bool Allowed(const char* file) const {
        // The model itself is matched by its exact text, so the path given to ReadFile must be the
        // same string that the constructor got. Anything else must pass FileInsideFolder.
        return file == modelFile_ || FileInsideFolder(folder_, file);
    }
    std::string modelFile_, folder_;
};

std::string Lower(std::string s) {
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char can hold for non-ASCII letters.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Affine transform: three rows, with the translation in column 3 and an implied last row of 0 0 0
// 1. Starts as the identity.
struct Transform {
    double M[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

    static Transform Of(const aiMatrix4x4& a) {
        Transform t;
        // Indexing an aiMatrix4x4 gives a row; the fourth row is not copied.
        const ai_real* r[3] = {a[0], a[1], a[2]};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) t.M[i][j] = double(r[i][j]);
        return t;
    }
    // The child's transform acts first, then this one. If this scales by 2 and moves by 10, a
    // child that moves by 3 ends up at 2 * 3 + 10 = 16.
    Transform Then(const Transform& child) const {  // this * child
        Transform t;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) {
                double v = M[i][0] * child.M[0][j] + M[i][1] * child.M[1][j] + M[i][2] * child.M[2][j];
                if (j == 3) v += M[i][3];
                t.M[i][j] = v;
            }
        return t;
    }
    std::array<float, 3> Apply(const aiVector3D& p) const {
        std::array<float, 3> out{};
        for (int i = 0; i < 3; ++i)
            out[std::size_t(i)] = float(M[i][0] * p.x + M[i][1] * p.y + M[i][2] * p.z + M[i][3]);
        return out;
    }
};

// What a material shows whose texture cannot be used.
constexpr std::array<uint8_t, 3> kMissingTextureGrey = {128, 128, 128};

uint8_t ColorByte(float c) {
    // Written as a negation so that NaN also becomes 0 and never reaches lround. For ordinary
    // values, 0.5 becomes 128.
    if (!(c > 0)) return 0;
    return c >= 1 ? 255 : uint8_t(std::lround(c * 255));
}

// The picture of a material's diffuse (or base-colour) texture, if it has one
// that can be used; problems become warnings.
void ReadMaterial(const aiScene& scene, const aiMaterial& material, const std::string& folder,
                  std::map<std::string, int32_t>& imageByPath, Model& model, ModelMaterial& out) {
    // The base colour is preferred and the diffuse colour is the fallback; with neither, out.Color
    // keeps its earlier value.
    aiColor4D color;
    if (aiGetMaterialColor(&material, AI_MATKEY_BASE_COLOR, &color) == AI_SUCCESS ||
        aiGetMaterialColor(&material, AI_MATKEY_COLOR_DIFFUSE, &color) == AI_SUCCESS)
        out.Color = {ColorByte(color.r), ColorByte(color.g), ColorByte(color.b)};
    aiString path;
    if (material.GetTexture(aiTextureType_DIFFUSE, 0, &path) != AI_SUCCESS &&
        material.GetTexture(aiTextureType_BASE_COLOR, 0, &path) != AI_SUCCESS)
        return;
    out.TexturePath = path.C_Str();
    // Pictures are remembered by the path as the material writes it, so materials that share a
    // texture share one image. A stored -1 marks a failure, which then turns later materials grey
    // without repeating the warning.
    const auto known = imageByPath.find(out.TexturePath);
    if (known != imageByPath.end()) {
        out.Image = known->second;
        if (out.Image < 0) out.Color = kMissingTextureGrey;
        return;
    }
    const std::string where = "texture \"" + out.TexturePath + "\" of material \"" + out.Name + "\"";
    // Failures in here are turned into a warning, so one bad picture does not stop the import.
    try {
        ModelImage image;
        const auto embedded = scene.GetEmbeddedTextureAndIndex(path.C_Str());
        if (embedded.first) {
            const aiTexture& t = *embedded.first;
            // Assimp marks a compressed embedded picture with height 0; mWidth is then its size in
            // bytes, not pixels.
            if (t.mHeight == 0) {
                image = DecodeImage(reinterpret_cast<const uint8_t*>(t.pcData), t.mWidth);
            } else {
                if (t.mWidth > kMaxTextureSide || t.mHeight > kMaxTextureSide ||
                    uint64_t(t.mWidth) * t.mHeight > kMaxTexturePixels)
                    throw std::runtime_error("embedded picture too large");
                // The size limits were checked first, in 64 bits, because a 32-bit product can
                // wrap: 65536 * 65536 would come out as 0.
                image.Width = t.mWidth;
                image.Height = t.mHeight;
                image.Rgb.resize(std::size_t(t.mWidth) * t.mHeight * 3);
                for (std::size_t i = 0; i < std::size_t(t.mWidth) * t.mHeight; ++i) {
                    image.Rgb[i * 3] = t.pcData[i].r;
                    image.Rgb[i * 3 + 1] = t.pcData[i].g;
                    image.Rgb[i * 3 + 2] = t.pcData[i].b;
                }
            }
        } else if (out.TexturePath[0] == '*') {
            // A leading * is Assimp's way of naming an embedded picture, so no file is looked for
            // under that name.
            throw std::runtime_error("names an embedded picture the file does not hold");
        } else {
            const ResolvedTexture file = ResolveTexturePath(folder, out.TexturePath);
            if (!file.Problem.empty()) {
                model.Warnings.push_back(file.Problem == "missing"
                                             ? where + " is missing; grey instead"
                                             : where + " leaves the model's folder and is refused; grey instead");
                out.Color = kMissingTextureGrey;
                // This branch returns early and skips the store at the end of the function, so the
                // failure is recorded here.
                imageByPath[out.TexturePath] = -1;
                return;
            }
            image = DecodeImageFile(file.Path);
        }
        // Reached only after the picture has been obtained, so a failed one leaves no entry in
        // Images.
        out.Image = int32_t(model.Images.size());
        model.Images.push_back(std::move(image));
    } catch (const std::exception& e) {
        model.Warnings.push_back(where + ": " + e.what() + "; grey instead");
        out.Image = -1;
        out.Color = kMissingTextureGrey;
    }
    imageByPath[out.TexturePath] = out.Image;
}

void ReadUnitsAndAxes(const aiScene& scene, const std::string& extension, Model& model) {
    // Default up axis: index 2 (Z) for STL, index 1 (Y) for the rest. The extension must arrive in
    // lower case with its dot.
    model.Up = extension == ".stl" ? UpAxis{2, 1} : UpAxis{1, 1};
    const aiMetadata* meta = scene.mMetaData;
    if (!meta || extension != ".fbx") return;
    int32_t axis = 0, sign = 1;
    // An axis outside 0..2 is ignored, which leaves the default and UpFromFile as they were.
    if (meta->Get("UpAxis", axis) && axis >= 0 && axis <= 2) {
        if (!meta->Get("UpAxisSign", sign)) sign = 1;
        model.Up = UpAxis{axis, sign < 0 ? -1 : 1};
        model.UpFromFile = true;
    }
    // FBX: centimetres per unit.
    double scale = 0;
    float scalef = 0;
    // Get succeeds only when the stored type matches, so the factor is tried as double and then as
    // float; the comma expression copies the float into scale.
    if (meta->Get("UnitScaleFactor", scale) || (meta->Get("UnitScaleFactor", scalef) && (scale = scalef, true))) {
        if (std::isfinite(scale) && scale > 0) {
            // A factor of 100 gives 1 metre per unit, and 2.54 gives 0.0254.
            model.MetresPerUnit = scale / 100;
            model.UnitsFromFile = true;
        }
    }
}

}  // namespace

// Throws std::runtime_error when Assimp cannot read the file, when an index or the triangle limit
// is broken, or when no triangles remain.
Model ReadModelWithAssimp(const std::string& path) {
    Assimp::Importer importer;
    importer.SetIOHandler(new FolderIOSystem(path));  // the importer owns and deletes it
    // Works together with aiProcess_SortByPType below, which splits meshes by primitive type and
    // then drops the points and lines named here.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // The scene belongs to the importer and dies with it at the end of this function, so the Model
    // must hold copies and no pointers into it.
    const aiScene* scene = importer.ReadFile(
        path, aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_JoinIdenticalVertices |
                  aiProcess_ValidateDataStructure);
    if (!scene) throw std::runtime_error(importer.GetErrorString());
    if (!scene->mRootNode) throw std::runtime_error("the file holds no scene");

    Model model;
    const std::string folder = fs::path(path).parent_path().empty() ? "." : fs::path(path).parent_path().string();
    ReadUnitsAndAxes(*scene, Lower(fs::path(path).extension().string()), model);

    std::map<std::string, int32_t> imageByPath;
    // At least one material always exists, so index 0 is a valid fallback for meshes with a bad
    // material index.
    model.Materials.resize(std::max(1u, scene->mNumMaterials));
    for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
        const aiMaterial& material = *scene->mMaterials[i];
        model.Materials[i].Name = material.GetName().C_Str();
        if (model.Materials[i].Name.empty()) model.Materials[i].Name = "material" + std::to_string(i);
        ReadMaterial(*scene, material, folder, imageByPath, model, model.Materials[i]);
    }

    // Nodes, depth first with an explicit stack (a crafted file can nest deeply).
    uint64_t triangles = 0;
    std::map<std::string, Transform> nodeTransforms;
    // Each entry carries the node's transform already combined with those of its ancestors.
    std::vector<std::pair<const aiNode*, Transform>> stack{{scene->mRootNode, Transform::Of(scene->mRootNode->mTransformation)}};
    while (!stack.empty()) {
        // Taken by value, because pop_back destroys the stack entry.
        const auto [node, transform] = stack.back();
        stack.pop_back();
        // emplace keeps the first node when several share a name.
        if (scene->mNumLights > 0) nodeTransforms.emplace(node->mName.C_Str(), transform);  // lights name their node
        // Pushed last to first, so that the first child is popped first and the file's order is
        // kept.
        for (unsigned c = node->mNumChildren; c-- > 0;)
            if (node->mChildren[c])
                stack.emplace_back(node->mChildren[c], transform.Then(Transform::Of(node->mChildren[c]->mTransformation)));

        // The node's meshes, grouped by material, in order of first use.
        std::map<unsigned, std::size_t> byMaterial;
        // Meshes of one node with the same material are merged: materials 0, 1, 0 give two output
        // meshes.
        for (unsigned k = 0; k < node->mNumMeshes; ++k) {
            const unsigned meshIndex = node->mMeshes[k];
            if (meshIndex >= scene->mNumMeshes) throw std::runtime_error("a node names a mesh that does not exist");
            const aiMesh& mesh = *scene->mMeshes[meshIndex];
            if (!(mesh.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) || mesh.mNumFaces == 0) continue;
            // Vertices are copied for every node that uses a mesh, so each use counts: 1000 faces
            // under 50 nodes add 50000.
            triangles += mesh.mNumFaces;
            if (triangles > kMaxModelTriangles)
                throw std::runtime_error("more than " + std::to_string(kMaxModelTriangles) +
                                         " triangles (with every instance counted)");
            const unsigned material = mesh.mMaterialIndex < model.Materials.size() ? mesh.mMaterialIndex : 0;
            auto slot = byMaterial.find(material);
            if (slot == byMaterial.end()) {
                // Stores an index rather than a pointer, because growing model.Meshes can move its
                // elements.
                slot = byMaterial.emplace(material, model.Meshes.size()).first;
                ModelMesh out;
                out.Name = node->mName.C_Str();
                out.Material = material;
                model.Meshes.push_back(std::move(out));
            }
            ModelMesh& out = model.Meshes[slot->second];
            const bool textured = mesh.HasTextureCoords(0);
            // Keeps TexCoords either empty or as long as Positions. Earlier vertices are filled in
            // here when coordinates first appear; later vertices without them get zeros in the
            // loop below.
            if (!out.Positions.empty() && textured != !out.TexCoords.empty()) {
                // Mixed: give the untextured part coordinates 0.
                if (textured) out.TexCoords.assign(out.Positions.size(), {0, 0});
            }
            // Face indices count from the start of their own mesh, so they are shifted when meshes
            // are merged: after 100 vertices, index 5 becomes 105.
            const uint32_t base = uint32_t(out.Positions.size());
            for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
                out.Positions.push_back(transform.Apply(mesh.mVertices[v]));
                if (textured)
                    out.TexCoords.push_back({mesh.mTextureCoords[0][v].x, mesh.mTextureCoords[0][v].y});
                else if (!out.TexCoords.empty())
                    out.TexCoords.push_back({0, 0});
            }
            for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
                const aiFace& face = mesh.mFaces[f];
                if (face.mNumIndices != 3) continue;
                std::array<uint32_t, 3> t{};
                for (int c = 0; c < 3; ++c) {
                    // Checked before the shift, since a bad index could otherwise land on a vertex
                    // of another merged mesh.
                    if (face.mIndices[c] >= mesh.mNumVertices)
                        throw std::runtime_error("mesh \"" + std::string(mesh.mName.C_Str()) + "\" face " +
                                                 std::to_string(f) + " names vertex " +
                                                 std::to_string(face.mIndices[c]) + " of " +
                                                 std::to_string(mesh.mNumVertices));
                    t[std::size_t(c)] = base + face.mIndices[c];
                }
                out.Triangles.push_back(t);
            }
        }
    }
    // Names for meshes that share a node name.
    for (ModelMesh& m : model.Meshes) {
        if (m.Name.empty()) m.Name = "node";
        // The material index was limited when the mesh was created, so this lookup stays in range.
        m.Name += " / " + model.Materials[m.Material].Name;
    }

    for (unsigned i = 0; i < scene->mNumLights; ++i) {
        const aiLight& light = *scene->mLights[i];
        // Only a position is kept for a light, so kinds other than point and spot lights are
        // passed over.
        if (light.mType != aiLightSource_POINT && light.mType != aiLightSource_SPOT) continue;
        const auto node = nodeTransforms.find(light.mName.C_Str());
        // A light is placed by the node that bears its name; without such a node its position is
        // used unchanged.
        const Transform t = node == nodeTransforms.end() ? Transform{} : node->second;
        model.Lights.push_back({light.mName.C_Str(), t.Apply(light.mPosition)});
    }
    if (model.Meshes.empty()) throw std::runtime_error("the file holds no triangles");
    return model;
}

}  // namespace vx::import
