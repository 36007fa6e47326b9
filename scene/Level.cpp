#include "scene/Level.h"

#include <sys/stat.h>

#include <filesystem>
#include <unordered_map>

#include "config/TextReader.h"
#include "platform/base/error.h"
#include "platform/base/files.h"

namespace vx {

namespace {

// Bytes that the surface texture files of a level may take together, each
// listing counted.
constexpr std::size_t kMaxLevelTextureBytes = std::size_t(1) << 30;

// The same file named twice (also by another spelling of its path) is one
// texture: the name as the file system resolves it, or as mapped when it
// cannot.
std::string ResolvedName(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
    return ec ? path : resolved.string();
}

// Everything up to and including the last '\', '/' or ':'; empty without one.
std::string DirectoryPart(const std::string& fileName) {
    const std::size_t p = fileName.find_last_of("\\/:");
    return p == std::string::npos ? std::string() : fileName.substr(0, p + 1);
}

}  // namespace

void Level::LoadFromFile(const std::string& fileName,
                         const InvalidTextureHandler& onInvalidTexture) {
    // Pass 1: count the mesh blocks by their opening lines ("{" alone, lone
    // CRs aside). An empty file has one empty line. Pass 2 reads the content
    // from the same text.
    vx::TextReader reader(fileName);
    try {
        ReadScene(reader, fileName, onInvalidTexture);
    } catch (vx::VxError& e) {
        reader.AddPlace(e);  // where in the scene file the load stopped
        throw;
    }
    reader.Close();
}

void Level::ReadScene(vx::TextReader& reader, const std::string& fileName,
                      const InvalidTextureHandler& onInvalidTexture) {
    // Both counts are 16-bit: a count beyond is refused, not cut to its low
    // bits (which would load another level than the file describes).
    const std::size_t meshes = reader.CountLines("{");
    vx::CheckLevelCount(static_cast<long long>(meshes), "meshes", fileName);
    MeshCount = static_cast<uint16_t>(meshes);

    const int32_t textures = reader.ReadInteger();
    vx::CheckLevelCount(textures, "textures", fileName);
    TextureCount = static_cast<uint16_t>(textures);
    reader.ReadLn();

    TextureImages.assign(TextureCount, Bmp24{});
    TextureSources.assign(TextureCount, 0);
    TextureNames.assign(TextureCount, std::string());
    const std::string folder = DirectoryPart(fileName);
    std::size_t textureBytes = 0;
    // What the different textures hold once decoded and uploaded
    // (TextureHeldBytes), checked before each is decoded.
    std::size_t heldBytes = 0;
    std::unordered_map<std::string, int32_t> firstOfFile;
    // Each name takes one line (ReadLn goes past its line end): name i
    // stands on line firstNameLine + i, counted once here for the messages.
    const long long firstNameLine = reader.Line();
    for (std::size_t i = 0; i < TextureCount; ++i) {
        const long long nameLine = firstNameLine + static_cast<long long>(i);
        TextureSources[i] = int32_t(i);
        TextureNames[i] = reader.ReadString(100);
        reader.ReadLn();
        struct stat st {};
        const std::string path = vx::MapPath(folder + TextureNames[i]);
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            textureBytes += static_cast<std::size_t>(st.st_size);
            if (textureBytes > kMaxLevelTextureBytes)
                throw vx::VxError("Out of memory: the textures of " + fileName +
                                  " take more than the " +
                                  std::to_string(kMaxLevelTextureBytes >> 20) +
                                  " MiB they may take together (at " + TextureNames[i] + ")");
        }
        if (!DecodeTextures) continue;
        const auto first = firstOfFile.emplace(ResolvedName(path), int32_t(i));
        if (!first.second) {
            // Listed before: the same image, decoded once.
            const Bmp24& shared = TextureImages[std::size_t(first.first->second)];
            TextureSources[i] = first.first->second;
            TextureImages[i].Valid = shared.Valid;
            TextureImages[i].Problem = shared.Problem;
            TextureImages[i].Width = shared.Width;
            TextureImages[i].Height = shared.Height;
            if (!TextureImages[i].Valid && onInvalidTexture)
                onInvalidTexture(folder + TextureNames[i]);
            continue;
        }
        const auto checkHeld = [&](int32_t width, int32_t height) {
            heldBytes += TextureHeldBytes(width, height);
            if (heldBytes > kMaxLevelTextureHeldBytes)
                throw vx::VxError("Out of memory: the textures of " + fileName + " need more than the " +
                                  std::to_string(kMaxLevelTextureHeldBytes >> 20) +
                                  " MiB they may take together decoded and in OpenGL (at " +
                                  TextureNames[i] + ", " + std::to_string(width) + " x " +
                                  std::to_string(height) + ")");
        };
        try {
            TextureImages[i] = LoadBMP24(folder + TextureNames[i], checkHeld);
        } catch (vx::VxError& e) {
            // The texture's own fault, and where the scene names it.
            vx::ErrorContext& c = e.context();
            const std::string namedAt = "line " + std::to_string(nameLine) + " of " +
                                        vx::MapPath(fileName);
            if (c.File.empty()) {
                c.File = vx::MapPath(fileName);
                c.Line = nameLine;
                c.Note = "the texture " + path + " named on this line";
            } else {
                c.Note += (c.Note.empty() ? "" : "; ") + std::string("the texture named on ") +
                          namedAt;
            }
            throw;
        }
        if (!TextureImages[i].Valid && onInvalidTexture) onInvalidTexture(folder + TextureNames[i]);
    }

    vx::MeshMemoryBudget budget{MeshMemoryLimit};
    Meshes.assign(MeshCount, Mesh{});
    MeshTextureIndexes.assign(MeshCount, 0);
    for (std::size_t i = 0; i < MeshCount; ++i) {
        MeshTextureIndexes[i] = reader.ReadInteger();
        reader.ReadLn();
        Meshes[i] = Mesh{};
        Meshes[i].ReadFromText(reader, budget);
    }
}

void Level::FreeMeshes() {
    for (Mesh& m : Meshes) m.Clear();
    MeshCount = 0;
    TextureCount = 0;
    std::vector<int32_t>().swap(MeshTextureIndexes);
    std::vector<Bmp24>().swap(TextureImages);
    std::vector<int32_t>().swap(TextureSources);
    std::vector<Mesh>().swap(Meshes);
}

}  // namespace vx

namespace vx {

void Level::ReleaseTextureImages() {
    for (Bmp24& image : TextureImages) std::vector<uint8_t>().swap(image.Data);
}

int64_t Level::TriangleTotal() const {
    int64_t total = 0;
    for (const Mesh& mesh : Meshes) total += mesh.TriangleCount;
    return total;
}

void Level::ScaleTexCoords(float factor) {
    for (Mesh& mesh : Meshes) mesh.ScaleTexCoords(factor, factor);
}

}  // namespace vx
