#include "scene/Multimesh.h"

#include <sys/stat.h>

#include "config/TextReader.h"
#include "platform/base/error.h"
#include "platform/base/files.h"

namespace {

// Bytes that the surface texture files of a level may take together. Each is
// uploaded whole (OpenGL keeps a copy with its mipmaps), and a file holds at
// least the pixels it is read for, so file sizes bound what the textures take.
constexpr std::size_t kMaxLevelTextureBytes = std::size_t(1) << 30;

// Everything up to and including the last '\', '/' or ':'; empty without one.
std::string DirectoryPart(const std::string& FileName) {
    const std::size_t p = FileName.find_last_of("\\/:");
    return p == std::string::npos ? std::string() : FileName.substr(0, p + 1);
}

}  // namespace

void TGLMultiMesh1::LoadFromFile(const std::string& FileName, int32_t MagFilter,
                                 int32_t MinFilter, const TextureLoader& LoadTexture) {
    // Pass 1: count the mesh blocks by their opening lines. The body runs at
    // least once, so an empty file reads one empty line.
    {
        vx::TextReader Reader(FileName);
        MeshCount = 0;
        do {
            const std::string Line = Reader.ReadLineString();
            Reader.ReadLn();
            if (Line == "{") ++MeshCount;
        } while (!Reader.Eof());
        Reader.Close();
    }

    // Pass 2: the content.
    vx::TextReader Reader(FileName);
    TextureCount = static_cast<uint16_t>(static_cast<uint32_t>(Reader.ReadInteger()));
    Reader.ReadLn();

    Textures.assign(TextureCount, TTextureGL{});
    TextureNames.assign(TextureCount, std::string());
    const std::string Folder = DirectoryPart(FileName);
    std::size_t TextureBytes = 0;
    for (std::size_t i = 0; i < TextureCount; ++i) {
        TextureNames[i] = Reader.ReadString(100);
        Reader.ReadLn();
        Textures[i] = TTextureGL{};
        struct stat St {};
        const std::string Path = vx::MapPath(Folder + TextureNames[i]);
        if (::stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode)) {
            TextureBytes += static_cast<std::size_t>(St.st_size);
            if (TextureBytes > kMaxLevelTextureBytes)
                throw vx::VxError("Out of memory: the textures of " + FileName +
                                  " take more than the " +
                                  std::to_string(kMaxLevelTextureBytes >> 20) +
                                  " MiB they may take together (at " + TextureNames[i] + ")");
        }
        if (LoadTexture) LoadTexture(Textures[i], Folder + TextureNames[i], MagFilter, MinFilter);
    }

    vx::MeshMemoryBudget Budget{MeshMemoryLimit};
    Meshes.assign(MeshCount, TGLMesh1{});
    MeshTextureIndexes.assign(MeshCount, 0);
    for (std::size_t i = 0; i < MeshCount; ++i) {
        MeshTextureIndexes[i] = Reader.ReadInteger();
        Reader.ReadLn();
        Meshes[i] = TGLMesh1{};
        Meshes[i].ReadFromText(Reader, Budget);
    }
    Reader.Close();
}

void TGLMultiMesh1::FreeMeshes() {
    for (TGLMesh1& M : Meshes) M.Clear();
    MeshCount = 0;
    TextureCount = 0;
    std::vector<int32_t>().swap(MeshTextureIndexes);
    std::vector<TTextureGL>().swap(Textures);
    std::vector<TGLMesh1>().swap(Meshes);
}
