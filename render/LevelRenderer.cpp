#include "render/LevelRenderer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <string>
#include <tuple>

#include "lighting/Lightmap.h"
#include "lighting/LightmapLayout.h"
#include "render/GlApi.h"
#include "scene/Level.h"
#include "scene/Mesh.h"
#include "scene/Workers.h"

namespace vx {

namespace {

// One triangle's normal and corners as both drawing paths send them: per
// corner the surface texture coordinate (when texCoords0), the lightmap
// coordinate (when one is given), the vertex normal (per-vertex normals) and
// the vertex.
void SendTriangle(const GlApi& gl, const Mesh& m, std::size_t i, bool texCoords0,
                  const TriangleTexCoords* lightmap) {
    gl.Normal3fv(&m.FaceNormals[i].X);
    for (int k = 0; k < 3; ++k) {
        const std::size_t v = std::size_t(m.Faces[i][k]);
        if (texCoords0)
            gl.MultiTexCoord2fvARB(gl::TEXTURE0_ARB, &m.TexCoords[std::size_t(m.FaceTexCoords[i][k])].U);
        if (lightmap) gl.MultiTexCoord2fvARB(gl::TEXTURE1_ARB, &(*lightmap)[k].U);
        if (m.PerVertexNormals) gl.Normal3fv(&m.VertexNormals[v].X);
        gl.Vertex3fv(&m.Vertices[v].X);
    }
}

}  // namespace

bool LevelRenderer::AtlasDraws(const Mesh& mesh) {
    return mesh.PrimitiveMode == gl::TRIANGLES && mesh.Textured;
}

// --- Startup: uploads ------------------------------------------------------------

void LevelRenderer::UploadSurfaceTextures(const GlApi& gl, const Level& level, int32_t magFilter,
                                          int32_t minFilter) {
    surfaceTextures_.assign(level.TextureImages.size(), GlTexture{});
    for (std::size_t i = 0; i < level.TextureImages.size(); ++i) {
        const std::size_t source = level.TextureSource(i);
        if (source < i)  // the same file as an earlier entry: its texture
            surfaceTextures_[i] = surfaceTextures_[source];
        else
            surfaceTextures_[i].UploadBmp24(gl, level.TextureImages[i], magFilter, minFilter);
    }
}

void LevelRenderer::BeginLightmaps(const Level& level, bool useAtlas) {
    useAtlas_ = useAtlas;
    lightmapTextures_.assign(level.Meshes.size(), {});
    lightmapCoords_.assign(level.Meshes.size(), {});
    for (std::size_t m = 0; m < level.Meshes.size(); ++m) {
        const int32_t n = level.Meshes[m].TriangleCount;
        lightmapTextures_[m].assign(n > 0 ? std::size_t(n) : 0, GlTexture{});
        lightmapCoords_[m].assign(n > 0 ? std::size_t(n) : 0, TriangleTexCoords{});
    }
    batches_.assign(level.Meshes.size(), {});
    atlasAllowed_.assign(level.Meshes.size(), false);
    for (std::size_t m = 0; m < level.Meshes.size(); ++m)
        atlasAllowed_[m] = useAtlas && AtlasDraws(level.Meshes[m]);
}

void LevelRenderer::AddLightmap(const GlApi& gl, std::size_t meshIndex, std::size_t triangle,
                                const LightmapImage& image, int32_t magFilter, int32_t minFilter,
                                LightmapUpload upload) {
    TriangleTexCoords& coords = lightmapCoords_[meshIndex][triangle];
    for (int k = 0; k < 3; ++k) coords[k] = image.Coords[k];
    GlTexture& texture = lightmapTextures_[meshIndex][triangle];
    texture.Width = image.Width;
    texture.Height = image.Height;
    if (atlasAllowed_[meshIndex] && planned_) {
        const std::size_t n = firstImage_[meshIndex] + triangle;
        const AtlasSlot& slot = plannedSlots_[n];
        if (image.Width != slot.Width || image.Height != slot.Height ||
            image.Texels.size() < std::size_t(slot.Width) * slot.Height * 3)
            throw std::logic_error("lightmap of triangle " + std::to_string(triangle) +
                                   " of mesh " + std::to_string(meshIndex) +
                                   " is not the size planned for it");
        if (!CopyIntoPage(image.Texels.data(), slot, pages_[std::size_t(slot.Page)]))
            throw std::logic_error("lightmap of triangle " + std::to_string(triangle) +
                                   " of mesh " + std::to_string(meshIndex) + " is not grey");
        atlasEntries_[n] = AtlasEntry{int32_t(meshIndex), int32_t(triangle), coords};
        return;
    }
    if (atlasAllowed_[meshIndex] && !packed_) {
        const std::size_t n = atlasBuilder_.Add(image);
        atlasEntries_.resize(n + 1);
        atlasEntries_[n] = AtlasEntry{int32_t(meshIndex), int32_t(triangle), coords};
        return;
    }
    if (upload == LightmapUpload::Glu)
        texture.UploadRGBReference(gl, image.Texels.data(), image.Width, image.Height, magFilter,
                                   minFilter);
    // Lightmaps are grey: as luminance where the level-by-level upload applies
    // (the same texture to draw with, in a quarter of the memory).
    else if (!texture.UploadGreyFast(gl, image.Texels.data(), image.Width, image.Height,
                                     magFilter, minFilter, 3, /*anyTexelCount*/ true))
        texture.UploadRGB(gl, image.Texels.data(), image.Width, image.Height, magFilter, minFilter);
}

void LevelRenderer::PlanAtlas(const Level& level, float texelSize) {
    if (!useAtlas_ || packed_) return;
    firstImage_.assign(level.Meshes.size(), 0);
    std::size_t images = 0;
    for (std::size_t m = 0; m < level.Meshes.size(); ++m) {
        firstImage_[m] = images;
        if (atlasAllowed_[m] && level.Meshes[m].TriangleCount > 0)
            images += std::size_t(level.Meshes[m].TriangleCount);
    }
    // The sizes, on every core: each worker takes every n-th mesh.
    std::vector<std::pair<uint32_t, uint32_t>> sizes(images);
    RunOnAllCores([&](unsigned worker, unsigned workers) {
        for (std::size_t m = worker; m < level.Meshes.size(); m += workers) {
            if (!atlasAllowed_[m]) continue;
            const Mesh& mesh = level.Meshes[m];
            for (int32_t t = 0; t < mesh.TriangleCount; ++t) {
                const TriangleIndices& f = mesh.Faces[std::size_t(t)];
                const lightmap::Layout lay = lightmap::PlanLayout(
                    mesh.Vertices[f[0]], mesh.Vertices[f[1]], mesh.Vertices[f[2]], texelSize);
                sizes[firstImage_[m] + std::size_t(t)] = {lay.Width, lay.Height};
            }
        }
    });
    PackAtlasSlots(sizes, atlasBuilder_.PageSize(), plannedSlots_, pages_, 1);  // lightmaps are grey
    atlasEntries_.assign(sizes.size(), AtlasEntry{});
    planned_ = true;
}

void LevelRenderer::FinishLightmaps(const GlApi& gl, const Level& level, int32_t magFilter,
                                    int32_t minFilter) {
    if (!useAtlas_) return;
    PackAtlas(level);
    UploadAtlasPages(gl, magFilter, minFilter);
}

void LevelRenderer::PackAtlas(const Level& level) {
    std::vector<AtlasSlot> slots;
    if (planned_)
        slots.swap(plannedSlots_);  // and the pages hold every image already
    else
        atlasBuilder_.Pack(slots, pages_);
    pageSizes_.clear();
    for (const AtlasPage& p : pages_) pageSizes_.emplace_back(p.Width, p.Height);
    batches_.assign(level.Meshes.size(), {});
    // Per mesh: its triangles ordered by page, then by triangle.
    std::vector<std::size_t> order(atlasEntries_.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::make_tuple(atlasEntries_[a].Mesh, slots[a].Page, atlasEntries_[a].Triangle) <
               std::make_tuple(atlasEntries_[b].Mesh, slots[b].Page, atlasEntries_[b].Triangle);
    });
    for (std::size_t i : order) {
        const AtlasEntry& e = atlasEntries_[i];
        const AtlasSlot& slot = slots[i];
        std::vector<Batch>& mesh = batches_[std::size_t(e.Mesh)];
        if (mesh.empty() || mesh.back().Page != slot.Page) {
            mesh.emplace_back();
            mesh.back().Page = slot.Page;
        }
        const AtlasPage& page = pages_[std::size_t(slot.Page)];
        TriangleTexCoords c;
        for (int k = 0; k < 3; ++k) c[k] = RemapToPage(e.Coords[k], slot, page.Width, page.Height);
        mesh.back().Triangles.push_back(e.Triangle);
        mesh.back().Coords.push_back(c);
    }
    std::vector<AtlasEntry>().swap(atlasEntries_);
    packed_ = true;
}

namespace {

std::vector<uint8_t> GreyToRGB(const AtlasPage& page) {
    std::vector<uint8_t> rgb(page.Texels.size() * 3);
    for (std::size_t i = 0; i < page.Texels.size(); ++i)
        rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = page.Texels[i];
    return rgb;
}

}  // namespace

void LevelRenderer::UploadAtlasPages(const GlApi& gl, int32_t magFilter, int32_t minFilter) {
    pageTextures_.assign(pages_.size(), GlTexture{});
    for (std::size_t p = 0; p < pages_.size(); ++p) {
        // Page sides are powers of two up to 32768 (lightmap sides are 16-bit).
        GlTexture& t = pageTextures_[p];
        t.Width = static_cast<uint16_t>(pages_[p].Width);
        t.Height = static_cast<uint16_t>(pages_[p].Height);
        // Lightmaps are grey: a page goes up as a luminance texture where it
        // can, which the driver keeps in a quarter of the memory.
        AtlasPage& page = pages_[p];
        const int channels = int(page.Channels);
        const bool grey = t.UploadGreyFast(gl, page.Texels.data(), t.Width, t.Height, magFilter,
                                           minFilter, channels, /*anyTexelCount*/ true);
        if (!grey && channels == 3)
            t.UploadRGB(gl, page.Texels.data(), t.Width, t.Height, magFilter, minFilter);
        if (!grey && channels == 1)  // a page too large for the grey upload
            t.UploadRGB(gl, GreyToRGB(page).data(), t.Width, t.Height, magFilter, minFilter);
        std::vector<uint8_t>().swap(pages_[p].Texels);
    }
}

// --- Every frame: drawing --------------------------------------------------------

uint32_t LevelRenderer::MeshSurfaceTexture(const Level& level, std::size_t meshIndex) const {
    if (meshIndex >= level.MeshTextureIndexes.size()) return 0;
    const int32_t t = level.MeshTextureIndexes[meshIndex];
    if (t < 0 || t >= int32_t(surfaceTextures_.size())) return 0;
    return surfaceTextures_[std::size_t(t)].TexName;  // 0 when the texture did not load
}

void LevelRenderer::Draw(const GlApi& gl, const Level& level, bool lightmaps, bool textures,
                         bool perMeshTextures, const CullView* cull) const {
    lastCounts_ = {};
    occluding_ = Occluding(gl, lightmaps, cull);
    if (occluding_) {
        if (!cull->OcclusionByDepth) ReadQueryAnswers(gl);
        putOff_.clear();
        drawnFirst_.clear();
    }
    // Without perMeshTextures the texture named by the first mesh serves the
    // whole level. With no mesh, or an index outside the texture list, no
    // surface texture is bound.
    if (textures && !perMeshTextures && level.MeshCount > 0 && !level.MeshTextureIndexes.empty()) {
        const int32_t t = level.MeshTextureIndexes[0];
        if (t >= 0 && t < int32_t(surfaceTextures_.size())) {
            gl.ActiveTextureARB(gl::TEXTURE0_ARB);
            surfaceTextures_[std::size_t(t)].Bind(gl);
        }
    }
    const bool ownTextures = textures && perMeshTextures;
    bool anyBound = false;
    uint32_t bound = 0;  // on unit 0, once anyBound
    const bool pagesReady = packed_ && pageTextures_.size() == pageSizes_.size();
    for (std::size_t m = 0; m < level.Meshes.size(); ++m) {
        if (ownTextures && level.Meshes[m].TriangleCount > 0) {
            // Between meshes only: the lightmap binds leave unit 1 active.
            const uint32_t name = MeshSurfaceTexture(level, m);
            if (!anyBound || name != bound) {
                gl.ActiveTextureARB(gl::TEXTURE0_ARB);
                gl.BindTexture(gl::TEXTURE_2D, name);
                anyBound = true;
                bound = name;
            }
        }
        if (pagesReady && m < batches_.size() && !batches_[m].empty()) {
            if (arraysReady_ && lightmaps)
                DrawFromArrays(gl, level.Meshes[m], m, textures, cull);
            else
                DrawBatched(gl, level.Meshes[m], m, lightmaps, textures);
        }
        else
            DrawPerTriangle(gl, level.Meshes[m], m, lightmaps, textures);
    }
    if (occluding_ && cull->OcclusionByDepth) {
        DrawHiddenByDepth(gl, level, *cull, textures, perMeshTextures);
        RecheckByDepth(gl, *cull);
    } else if (occluding_) {
        DrawHiddenChunks(gl, level, *cull, textures, perMeshTextures);
        AskAgain(gl);
    }
    if (occluding_) {
        LeaveCurrentAsLastMesh(gl, level, lightmaps, textures);
        ++frames_;
    }
}

void LevelRenderer::DrawPerTriangle(const GlApi& gl, const Mesh& mesh, std::size_t meshIndex,
                                    bool lightmaps, bool textures) const {
    const bool texCoords0 = mesh.Textured && textures;
    const bool texCoords1 = mesh.Textured && lightmaps;
    for (int32_t i = 0; i < mesh.TriangleCount; ++i) {
        const std::size_t t = std::size_t(i);
        if (lightmaps) {
            gl.ActiveTextureARB(gl::TEXTURE1_ARB);
            lightmapTextures_[meshIndex][t].Bind(gl);
        }
        gl.Begin(mesh.PrimitiveMode);
        SendTriangle(gl, mesh, t, texCoords0, texCoords1 ? &lightmapCoords_[meshIndex][t] : nullptr);
        gl.End();
    }
}

void LevelRenderer::DrawBatched(const GlApi& gl, const Mesh& mesh, std::size_t meshIndex,
                                bool lightmaps, bool textures) const {
    const bool texCoords0 = mesh.Textured && textures;
    if (!lightmaps) {
        // Nothing to bind: the triangles in their own order, in one pass.
        gl.Begin(gl::TRIANGLES);
        for (int32_t i = 0; i < mesh.TriangleCount; ++i)
            SendTriangle(gl, mesh, std::size_t(i), texCoords0, nullptr);
        gl.End();
        return;
    }
    for (const Batch& batch : batches_[meshIndex]) {
        gl.ActiveTextureARB(gl::TEXTURE1_ARB);
        pageTextures_[std::size_t(batch.Page)].Bind(gl);
        gl.Begin(gl::TRIANGLES);
        for (std::size_t j = 0; j < batch.Triangles.size(); ++j)
            SendTriangle(gl, mesh, std::size_t(batch.Triangles[j]), texCoords0, &batch.Coords[j]);
        gl.End();
    }
    LeaveCurrentCoords(gl, mesh, meshIndex, texCoords0);
}

// Leave the current coordinates where the per-triangle drawing leaves them
// (its last triangle's last corner, in the map's own coordinates): a
// following untextured mesh draws with them.
void LevelRenderer::LeaveCurrentCoords(const GlApi& gl, const Mesh& mesh, std::size_t meshIndex,
                                       bool texCoords0) const {
    const std::size_t last = std::size_t(mesh.TriangleCount - 1);
    if (texCoords0)
        gl.MultiTexCoord2fvARB(gl::TEXTURE0_ARB, &mesh.TexCoords[std::size_t(mesh.FaceTexCoords[last][2])].U);
    gl.MultiTexCoord2fvARB(gl::TEXTURE1_ARB, &lightmapCoords_[meshIndex][last][2].U);
}

// --- Vertex arrays ---------------------------------------------------------------

namespace {

constexpr int kVertexFloats = 10;  // position 3, normal 3, unit 0 (s, t), unit 1 (s, t)
constexpr int kVertexStride = kVertexFloats * int(sizeof(float));
constexpr std::size_t kStreamBlock = std::size_t(1) << 16;  // vertices sent to a buffer at once

}  // namespace

void LevelRenderer::AppendTriangleVertices(const Mesh& mesh, std::size_t i,
                                           const TriangleTexCoords& lightmap) {
    for (int k = 0; k < 3; ++k) {
        const std::size_t v = std::size_t(mesh.Faces[i][k]);
        const Vec3f& p = mesh.Vertices[v];
        const Vec3f& n = mesh.PerVertexNormals ? mesh.VertexNormals[v] : mesh.FaceNormals[i];
        const TexCoord& t0 = mesh.TexCoords[std::size_t(mesh.FaceTexCoords[i][k])];
        const TexCoord& t1 = lightmap[k];
        vertexData_.insert(vertexData_.end(), {p.X, p.Y, p.Z, n.X, n.Y, n.Z, t0.U, t0.V, t1.U, t1.V});
    }
}

bool LevelRenderer::BuildVertexArrays(const GlApi& gl, const Level& level, bool chunks) {
    arraysReady_ = false;
    chunks_.clear();
    meshBounds_.clear();
    const bool pagesReady = packed_ && pageTextures_.size() == pageSizes_.size();
    if (!pagesReady || !gl.ClientActiveTextureARB || !gl.DrawArrays || !gl.EnableClientState)
        return false;
    std::size_t corners = 0;
    for (const auto& meshBatches : batches_)
        for (const Batch& b : meshBatches) corners += 3 * b.Triangles.size();
    if (corners > std::size_t(INT32_MAX)) return false;
    vertexData_.clear();
    // With buffer objects the vertices go up a block at a time into a buffer
    // made at its full size, so that the program never holds all of them.
    const bool streaming = gl.GenBuffersARB && gl.BindBufferARB && gl.BufferDataARB &&
                           gl.BufferSubDataARB;
    std::size_t sent = 0;  // vertices already in the buffer
    if (streaming) {
        gl.GenBuffersARB(1, &vertexBuffer_);
        gl.BindBufferARB(gl::ARRAY_BUFFER_ARB, vertexBuffer_);
        gl.BufferDataARB(gl::ARRAY_BUFFER_ARB, std::ptrdiff_t(corners * kVertexStride), nullptr,
                         gl::STATIC_DRAW_ARB);
        vertexData_.reserve(kStreamBlock * kVertexFloats + 3 * kVertexFloats);
    } else {
        vertexData_.reserve(corners * kVertexFloats);
    }
    auto send = [&] {
        gl.BufferSubDataARB(gl::ARRAY_BUFFER_ARB, std::ptrdiff_t(sent * kVertexStride),
                            std::ptrdiff_t(vertexData_.size() * sizeof(float)), vertexData_.data());
        sent += vertexData_.size() / kVertexFloats;
        vertexData_.clear();
    };
    auto vertexCount = [&] { return sent + vertexData_.size() / kVertexFloats; };
    auto append = [&](const Mesh& mesh, std::size_t i, const TriangleTexCoords& lightmap) {
        AppendTriangleVertices(mesh, i, lightmap);
        if (streaming && vertexData_.size() >= kStreamBlock * kVertexFloats) send();
    };

    // With chunks: the box of everything drawn, which the Morton codes divide.
    auto centre = [](const Mesh& mesh, std::size_t i) {
        double c[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            const Vec3f& p = mesh.Vertices[std::size_t(mesh.Faces[i][k])];
            c[0] += double(p.X), c[1] += double(p.Y), c[2] += double(p.Z);
        }
        return Vec3f{float(c[0] / 3), float(c[1] / 3), float(c[2] / 3)};
    };
    Box3 all;
    if (chunks) {
        meshBounds_.assign(batches_.size(), Box3{});
        for (std::size_t m = 0; m < batches_.size() && m < level.Meshes.size(); ++m)
            for (const Batch& b : batches_[m])
                for (int32_t i : b.Triangles) all.Add(centre(level.Meshes[m], std::size_t(i)));
    }
    std::vector<std::pair<uint32_t, uint32_t>> order;  // (Morton code, entry in the batch)
    for (std::size_t m = 0; m < batches_.size() && m < level.Meshes.size(); ++m) {
        const Mesh& mesh = level.Meshes[m];
        for (Batch& b : batches_[m]) {
            b.First = int32_t(vertexCount());
            if (!chunks) {
                for (std::size_t j = 0; j < b.Triangles.size(); ++j)
                    append(mesh, std::size_t(b.Triangles[j]), b.Coords[j]);
            } else {
                order.clear();
                for (std::size_t j = 0; j < b.Triangles.size(); ++j)
                    order.emplace_back(MortonCode(centre(mesh, std::size_t(b.Triangles[j])), all),
                                       uint32_t(j));
                std::sort(order.begin(), order.end());
                b.FirstChunk = int32_t(chunks_.size());
                for (std::size_t j = 0; j < order.size(); ++j) {
                    if (j % kChunkTriangles == 0) {
                        chunks_.emplace_back();
                        chunks_.back().First = int32_t(vertexCount());
                    }
                    const std::size_t e = order[j].second;
                    const std::size_t i = std::size_t(b.Triangles[e]);
                    append(mesh, i, b.Coords[e]);
                    Chunk& c = chunks_.back();
                    c.Count += 3;
                    for (int k = 0; k < 3; ++k) c.Bounds.Add(mesh.Vertices[std::size_t(mesh.Faces[i][k])]);
                }
                b.ChunkCount = int32_t(chunks_.size()) - b.FirstChunk;
                b.Bounds = Box3{};
                for (int32_t c = b.FirstChunk; c < b.FirstChunk + b.ChunkCount; ++c)
                    b.Bounds.Add(chunks_[std::size_t(c)].Bounds);
                meshBounds_[m].Add(b.Bounds);
            }
            b.Count = int32_t(vertexCount()) - b.First;
        }
    }
    // Cells: kCellChunks chunks at a time in the Morton order of their
    // boxes' centres, which occlusion asks about together first.
    cellOf_.assign(chunks_.size(), 0);
    cellCount_ = (chunks_.size() + kCellChunks - 1) / kCellChunks;
    order.clear();
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        const Box3& b = chunks_[c].Bounds;
        const Vec3f middle{float((double(b.Lo.X) + b.Hi.X) / 2), float((double(b.Lo.Y) + b.Hi.Y) / 2),
                           float((double(b.Lo.Z) + b.Hi.Z) / 2)};
        order.emplace_back(MortonCode(middle, all), uint32_t(c));
    }
    std::sort(order.begin(), order.end());
    for (std::size_t j = 0; j < order.size(); ++j) cellOf_[order[j].second] = int32_t(j / kCellChunks);
    if (streaming) {
        send();
        gl.BindBufferARB(gl::ARRAY_BUFFER_ARB, 0);
        std::vector<float>().swap(vertexData_);
        for (auto& meshBatches : batches_)
            for (Batch& b : meshBatches) std::vector<TriangleTexCoords>().swap(b.Coords);
    } else if (gl.GenBuffersARB && gl.BindBufferARB && gl.BufferDataARB) {
        gl.GenBuffersARB(1, &vertexBuffer_);
        gl.BindBufferARB(gl::ARRAY_BUFFER_ARB, vertexBuffer_);
        gl.BufferDataARB(gl::ARRAY_BUFFER_ARB, std::ptrdiff_t(vertexData_.size() * sizeof(float)),
                         vertexData_.data(), gl::STATIC_DRAW_ARB);
        gl.BindBufferARB(gl::ARRAY_BUFFER_ARB, 0);
        std::vector<float>().swap(vertexData_);
    }
    arraysReady_ = true;
    return true;
}

void LevelRenderer::SetArrayPointers(const GlApi& gl, bool texCoords0) const {
    // Offsets into the buffer, or addresses in the program's copy.
    const char* base = vertexBuffer_ ? nullptr : reinterpret_cast<const char*>(vertexData_.data());
    if (vertexBuffer_) gl.BindBufferARB(gl::ARRAY_BUFFER_ARB, vertexBuffer_);
    gl.EnableClientState(gl::VERTEX_ARRAY);
    gl.VertexPointer(3, gl::FLOAT, kVertexStride, base);
    gl.EnableClientState(gl::NORMAL_ARRAY);
    gl.NormalPointer(gl::FLOAT, kVertexStride, base + 3 * sizeof(float));
    if (texCoords0) {
        gl.ClientActiveTextureARB(gl::TEXTURE0_ARB);
        gl.EnableClientState(gl::TEXTURE_COORD_ARRAY);
        gl.TexCoordPointer(2, gl::FLOAT, kVertexStride, base + 6 * sizeof(float));
    }
    gl.ClientActiveTextureARB(gl::TEXTURE1_ARB);
    gl.EnableClientState(gl::TEXTURE_COORD_ARRAY);
    gl.TexCoordPointer(2, gl::FLOAT, kVertexStride, base + 8 * sizeof(float));
}

void LevelRenderer::ClearArrayPointers(const GlApi& gl, bool texCoords0) const {
    gl.DisableClientState(gl::TEXTURE_COORD_ARRAY);
    if (texCoords0) {
        gl.ClientActiveTextureARB(gl::TEXTURE0_ARB);
        gl.DisableClientState(gl::TEXTURE_COORD_ARRAY);
    }
    gl.ClientActiveTextureARB(gl::TEXTURE0_ARB);
    gl.DisableClientState(gl::NORMAL_ARRAY);
    gl.DisableClientState(gl::VERTEX_ARRAY);
    if (vertexBuffer_) gl.BindBufferARB(gl::ARRAY_BUFFER_ARB, 0);
}

void LevelRenderer::DrawChunks(const GlApi& gl, std::size_t meshIndex, int32_t batchIndex,
                               const CullView* cull) const {
    const Batch& batch = batches_[meshIndex][std::size_t(batchIndex)];
    lastCounts_.Chunks += std::size_t(batch.ChunkCount);
    // Runs of chunks next to each other in the arrays go in one call.
    int32_t runFirst = 0, runCount = 0;
    bool bound = false;
    auto flush = [&] {
        if (runCount == 0) return;
        if (!bound) {
            gl.ActiveTextureARB(gl::TEXTURE1_ARB);
            pageTextures_[std::size_t(batch.Page)].Bind(gl);
            bound = true;
        }
        gl.DrawArrays(gl::TRIANGLES, runFirst, runCount);
        runCount = 0;
    };
    for (int32_t c = batch.FirstChunk; c < batch.FirstChunk + batch.ChunkCount; ++c) {
        const Chunk& chunk = chunks_[std::size_t(c)];
        if (cull && !cull->Frustum.MayShow(chunk.Bounds)) {
            flush();
            continue;
        }
        if (occluding_) {
            // Hidden when last asked: its box is asked after the others. A
            // box the near plane may cut cannot be asked: its chunk is drawn.
            const bool nearEye = cull->NearEye(chunk.Bounds);
            if (!seen_[std::size_t(c)] && !nearEye) {
                flush();
                putOff_.push_back({meshIndex, batchIndex, c});
                continue;
            }
            if (!nearEye) drawnFirst_.push_back(c);
        }
        ++lastCounts_.Drawn;
        if (runCount == 0) runFirst = chunk.First;
        runCount += chunk.Count;
    }
    flush();
}

void LevelRenderer::DrawFromArrays(const GlApi& gl, const Mesh& mesh, std::size_t meshIndex,
                                   bool textures, const CullView* cull) const {
    const bool texCoords0 = mesh.Textured && textures;
    const bool chunked = !chunks_.empty();
    const bool meshShown = !chunked || !cull || cull->Frustum.MayShow(meshBounds_[meshIndex]);
    const std::vector<Batch>& batches = batches_[meshIndex];
    if (meshShown) {
        SetArrayPointers(gl, texCoords0);
        for (std::size_t b = 0; b < batches.size(); ++b) {
            const Batch& batch = batches[b];
            if (chunked) {
                if (!cull || cull->Frustum.MayShow(batch.Bounds))
                    DrawChunks(gl, meshIndex, int32_t(b), cull);
                else
                    lastCounts_.Chunks += std::size_t(batch.ChunkCount);
                continue;
            }
            gl.ActiveTextureARB(gl::TEXTURE1_ARB);
            pageTextures_[std::size_t(batch.Page)].Bind(gl);
            gl.DrawArrays(gl::TRIANGLES, batch.First, batch.Count);
        }
        ClearArrayPointers(gl, texCoords0);
    } else {
        for (const Batch& batch : batches) lastCounts_.Chunks += std::size_t(batch.ChunkCount);
    }
    // The arrays leave the current normal and coordinates unspecified; set
    // them as the batched drawing leaves them (the normal of the last corner
    // it sent), whatever was left out.
    const std::size_t last = std::size_t(batches.back().Triangles.back());
    const std::size_t lastVertex = std::size_t(mesh.Faces[last][2]);
    gl.Normal3fv(mesh.PerVertexNormals ? &mesh.VertexNormals[lastVertex].X : &mesh.FaceNormals[last].X);
    LeaveCurrentCoords(gl, mesh, meshIndex, texCoords0);
}

// --- Occlusion queries -----------------------------------------------------------

// Drawing the put-off chunks from the arrays leaves the current normal and
// coordinates unspecified: set them again as the level's last mesh left them.
void LevelRenderer::LeaveCurrentAsLastMesh(const GlApi& gl, const Level& level, bool lightmaps,
                                           bool textures) const {
    std::size_t m = level.Meshes.size();
    while (m > 0 && level.Meshes[m - 1].TriangleCount <= 0) --m;
    if (m == 0) return;
    const std::size_t meshIndex = m - 1;
    const Mesh& mesh = level.Meshes[meshIndex];
    const std::size_t last = std::size_t(mesh.TriangleCount - 1);
    const bool fromArrays = meshIndex < batches_.size() && !batches_[meshIndex].empty();
    const std::size_t lastTriangle =
        fromArrays ? std::size_t(batches_[meshIndex].back().Triangles.back()) : last;
    const std::size_t lastVertex = std::size_t(mesh.Faces[lastTriangle][2]);
    gl.Normal3fv(mesh.PerVertexNormals ? &mesh.VertexNormals[lastVertex].X
                                       : &mesh.FaceNormals[lastTriangle].X);
    if (mesh.Textured && lightmaps) LeaveCurrentCoords(gl, mesh, meshIndex, textures);
}

bool LevelRenderer::Occluding(const GlApi& gl, bool lightmaps, const CullView* cull) const {
    if (!cull || !cull->Occlusion || chunks_.empty() || !arraysReady_ || !lightmaps) return false;
    if (cull->OcclusionByDepth) {
        if (!gl.ReadPixels || !gl.GetIntegerv) return false;
        if (seen_.size() != chunks_.size()) seen_.assign(chunks_.size(), 1);
        return true;
    }
    if (!gl.GenQueriesARB || !gl.ColorMask || !gl.DepthMask || !gl.PolygonOffset || !gl.IsEnabled)
        return false;
    if (queries_.size() != chunks_.size()) {
        queries_.assign(chunks_.size(), 0);
        gl.GenQueriesARB(int(queries_.size()), queries_.data());
        cellQueries_.assign(cellCount_, 0);
        gl.GenQueriesARB(int(cellQueries_.size()), cellQueries_.data());
        cellBox_.assign(cellCount_, Box3{});
        cellPutOff_.assign(cellCount_, 0);
        cellShown_.assign(cellCount_, 0);
        cellNear_.assign(cellCount_, 0);
        seen_.assign(chunks_.size(), 1);
        asked_.assign(chunks_.size(), 0);
        askedList_.clear();
    }
    return true;
}

void LevelRenderer::DeleteQueries(const GlApi& gl) {
    if (!queries_.empty() && gl.DeleteQueriesARB) {
        gl.DeleteQueriesARB(int(queries_.size()), queries_.data());
        gl.DeleteQueriesARB(int(cellQueries_.size()), cellQueries_.data());
    }
    queries_.clear();
    cellQueries_.clear();
}

// Answers that have come in since they were asked (never waits; a chunk
// whose answer is still out keeps what it had).
void LevelRenderer::ReadQueryAnswers(const GlApi& gl) const {
    std::size_t kept = 0;
    for (int32_t c : askedList_) {
        const std::size_t i = std::size_t(c);
        uint32_t ready = 0;
        gl.GetQueryObjectuivARB(queries_[i], gl::QUERY_RESULT_AVAILABLE_ARB, &ready);
        if (!ready) {
            askedList_[kept++] = c;
            continue;
        }
        uint32_t samples = 0;
        gl.GetQueryObjectuivARB(queries_[i], gl::QUERY_RESULT_ARB, &samples);
        seen_[i] = samples > 0;
        asked_[i] = 0;
    }
    askedList_.resize(kept);
}

namespace {

// Boxes are drawn into queries only: no colour, no depth written, no
// texture looked up, pulled a little towards the eye so that a face lying
// on a surface of the chunk passes the depth test wherever that surface
// would. Returns which of units 0 and 1 had texturing on (bits 0 and 1).
unsigned BeginBoxes(const GlApi& gl) {
    unsigned textured = 0;
    for (unsigned unit = 0; unit < 2; ++unit) {
        gl.ActiveTextureARB(unit == 0 ? gl::TEXTURE0_ARB : gl::TEXTURE1_ARB);
        if (gl.IsEnabled(gl::TEXTURE_2D)) textured |= 1u << unit;
        gl.Disable(gl::TEXTURE_2D);
    }
    gl.ColorMask(0, 0, 0, 0);
    gl.DepthMask(0);
    gl.Enable(gl::POLYGON_OFFSET_FILL);
    gl.PolygonOffset(-1, -4);
    return textured;
}

// Leaves unit 1 active, as the lightmap binds do.
void EndBoxes(const GlApi& gl, unsigned textured) {
    gl.Disable(gl::POLYGON_OFFSET_FILL);
    gl.DepthMask(1);
    gl.ColorMask(1, 1, 1, 1);
    for (unsigned unit = 0; unit < 2; ++unit) {
        gl.ActiveTextureARB(unit == 0 ? gl::TEXTURE0_ARB : gl::TEXTURE1_ARB);
        if (textured & (1u << unit)) gl.Enable(gl::TEXTURE_2D);
    }
}

}  // namespace

// Each box grown by a margin, its six faces turned outwards (counter-
// clockwise seen from outside), so that face culling keeps those that face
// the eye; all in one client array, each box drawn into its own query.
void LevelRenderer::AskBoxes(const GlApi& gl) const {
    if (boxes_.empty()) return;
    boxVertices_.clear();
    for (const Box3& box : boxes_) {
        const float size = std::max({std::fabs(box.Lo.X), std::fabs(box.Lo.Y), std::fabs(box.Lo.Z),
                                     std::fabs(box.Hi.X), std::fabs(box.Hi.Y), std::fabs(box.Hi.Z)});
        const float m = 0.0625f + 1e-5f * size;
        const float x0 = box.Lo.X - m, y0 = box.Lo.Y - m, z0 = box.Lo.Z - m;
        const float x1 = box.Hi.X + m, y1 = box.Hi.Y + m, z1 = box.Hi.Z + m;
        boxVertices_.insert(boxVertices_.end(), {
            x0, y0, z0, x0, y0, z1, x0, y1, z1, x0, y1, z0,  // -X
            x1, y0, z0, x1, y1, z0, x1, y1, z1, x1, y0, z1,  // +X
            x0, y0, z0, x1, y0, z0, x1, y0, z1, x0, y0, z1,  // -Y
            x0, y1, z0, x0, y1, z1, x1, y1, z1, x1, y1, z0,  // +Y
            x0, y0, z0, x0, y1, z0, x1, y1, z0, x1, y0, z0,  // -Z
            x0, y0, z1, x1, y0, z1, x1, y1, z1, x0, y1, z1,  // +Z
        });
    }
    const unsigned textured = BeginBoxes(gl);
    gl.EnableClientState(gl::VERTEX_ARRAY);
    gl.VertexPointer(3, gl::FLOAT, 0, boxVertices_.data());
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        gl.BeginQueryARB(gl::SAMPLES_PASSED_ARB, boxQueries_[i]);
        gl.DrawArrays(gl::QUADS, int(24 * i), 24);
        gl.EndQueryARB(gl::SAMPLES_PASSED_ARB);
    }
    gl.DisableClientState(gl::VERTEX_ARRAY);
    EndBoxes(gl, textured);
    boxes_.clear();
    boxQueries_.clear();
}

bool LevelRenderer::Answer(const GlApi& gl, uint32_t query) const {
    uint32_t samples = 0;
    gl.GetQueryObjectuivARB(query, gl::QUERY_RESULT_ARB, &samples);
    return samples > 0;
}

// The chunks put off this frame, asked against the depth of what was drawn:
// first, per cell, the box around its put-off chunks (one query for a whole
// hidden cell); then, in the cells whose box showed, each chunk's box. The
// frame waits for each round's answers together; the chunks whose box
// showed are drawn, in the order they were put off.
void LevelRenderer::DrawHiddenChunks(const GlApi& gl, const Level& level, const CullView& cull,
                                     bool textures, bool perMeshTextures) const {
    if (putOff_.empty()) return;
    touchedCells_.clear();
    for (const PutOff& p : putOff_) {
        const std::size_t cell = std::size_t(cellOf_[std::size_t(p.Chunk)]);
        if (cellPutOff_[cell]++ == 0) {
            touchedCells_.push_back(int32_t(cell));
            cellBox_[cell] = Box3{};
        }
        cellBox_[cell].Add(chunks_[std::size_t(p.Chunk)].Bounds);
    }
    // Round one. A cell's box that comes near the eye (the eye may even be
    // inside it) cannot be asked: its chunks are asked one by one.
    for (int32_t cell : touchedCells_) {
        const std::size_t i = std::size_t(cell);
        cellNear_[i] = cull.NearEye(cellBox_[i]);
        if (cellNear_[i]) continue;
        boxes_.push_back(cellBox_[i]);
        boxQueries_.push_back(cellQueries_[i]);
    }
    AskBoxes(gl);
    for (int32_t cell : touchedCells_) {
        const std::size_t i = std::size_t(cell);
        cellShown_[i] = cellNear_[i] || Answer(gl, cellQueries_[i]);
    }
    // Round two: each chunk of a cell that showed, unless the cell's box was
    // the chunk's own (a cell with one put-off chunk).
    for (const PutOff& p : putOff_) {
        const std::size_t c = std::size_t(p.Chunk), cell = std::size_t(cellOf_[c]);
        if (cellShown_[cell] && (cellPutOff_[cell] > 1 || cellNear_[cell])) {
            boxes_.push_back(chunks_[c].Bounds);
            boxQueries_.push_back(queries_[c]);
        }
    }
    AskBoxes(gl);
    for (const PutOff& p : putOff_) {
        const std::size_t c = std::size_t(p.Chunk), cell = std::size_t(cellOf_[c]);
        seen_[c] = cellShown_[cell] &&
                   ((cellPutOff_[cell] == 1 && !cellNear_[cell]) || Answer(gl, queries_[c]));
    }
    DrawPutOff(gl, level, textures, perMeshTextures);
    for (int32_t cell : touchedCells_) cellPutOff_[std::size_t(cell)] = 0;
}

// The put-off chunks found seen, in the order they were put off.
void LevelRenderer::DrawPutOff(const GlApi& gl, const Level& level, bool textures,
                               bool perMeshTextures) const {
    // Atlas meshes send their own texture coordinates (AtlasDraws).
    SetArrayPointers(gl, textures);
    bool anyBound = false;
    uint32_t bound = 0;
    for (const PutOff& p : putOff_) {
        const std::size_t c = std::size_t(p.Chunk);
        if (!seen_[c]) continue;
        if (textures && perMeshTextures) {
            const uint32_t name = MeshSurfaceTexture(level, p.Mesh);
            if (!anyBound || name != bound) {
                gl.ActiveTextureARB(gl::TEXTURE0_ARB);
                gl.BindTexture(gl::TEXTURE_2D, name);
                anyBound = true;
                bound = name;
            }
        }
        gl.ActiveTextureARB(gl::TEXTURE1_ARB);
        pageTextures_[std::size_t(batches_[p.Mesh][std::size_t(p.Batch)].Page)].Bind(gl);
        gl.DrawArrays(gl::TRIANGLES, chunks_[c].First, chunks_[c].Count);
        ++lastCounts_.Drawn;
    }
    ClearArrayPointers(gl, textures);
}

// The depth drawn so far, over the viewport (whose origin the renderer
// keeps at the window's corner), into depthTiles_.
void LevelRenderer::ReadDepth(const GlApi& gl) const {
    int32_t viewport[4] = {0, 0, 0, 0};
    gl.GetIntegerv(gl::VIEWPORT, viewport);
    const int width = std::max(viewport[2], 0), height = std::max(viewport[3], 0);
    depth_.resize(std::size_t(width) * std::size_t(height));
    if (!depth_.empty())
        gl.ReadPixels(viewport[0], viewport[1], width, height, gl::DEPTH_COMPONENT, gl::UNSIGNED_INT,
                      depth_.data());
    depthTiles_.Build(depth_.data(), width, height);
}

// The put-off chunks tested against one read of the depth drawn so far.
void LevelRenderer::DrawHiddenByDepth(const GlApi& gl, const Level& level, const CullView& cull,
                                      bool textures, bool perMeshTextures) const {
    if (putOff_.empty()) return;
    ReadDepth(gl);
    for (const PutOff& p : putOff_) {
        const std::size_t c = std::size_t(p.Chunk);
        seen_[c] = !depthTiles_.Hides(chunks_[c].Bounds, cull.Frustum.Clip);
    }
    DrawPutOff(gl, level, textures, perMeshTextures);
}

// Every fourth frame, the chunks drawn first that the whole frame hides are
// put off from the next frame on.
void LevelRenderer::RecheckByDepth(const GlApi& gl, const CullView& cull) const {
    if (frames_ % 4 != 0 || drawnFirst_.empty()) return;
    ReadDepth(gl);
    for (int32_t c : drawnFirst_)
        if (depthTiles_.Hides(chunks_[std::size_t(c)].Bounds, cull.Frustum.Clip)) seen_[std::size_t(c)] = 0;
}

// A third of the chunks drawn first (a different third each frame) have
// their box asked against the whole frame's depth: a chunk gone out of
// sight is then put off from a later frame on.
void LevelRenderer::AskAgain(const GlApi& gl) const {
    for (int32_t c : drawnFirst_) {
        const std::size_t i = std::size_t(c);
        if ((i + frames_) % 3 != 0 || asked_[i]) continue;
        boxes_.push_back(chunks_[i].Bounds);
        boxQueries_.push_back(queries_[i]);
        asked_[i] = 1;
        askedList_.push_back(c);
    }
    AskBoxes(gl);
}

}  // namespace vx
