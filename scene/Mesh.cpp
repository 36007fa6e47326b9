// Mesh: block reading and the derived data (normals, bounds), texture
// coordinate scaling, triangle deletion and release. Collision and the
// enclosure test live in their own files; drawing is the renderer's.
#include "scene/Mesh.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include <sys/mman.h>

#include "config/TextReader.h"
#include "geometry/Geometry.h"
#include "geometry/Round.h"
#include "platform/base/error.h"
#include "platform/base/files.h"

namespace vx {

namespace {

inline float F(double v) { return vx::RoundToFloat(v); }

// A flag of the block is on when the low 8 bits of its integer are 1.
inline bool FlagOn(int32_t value) { return (value & 0xFF) == 1; }

// One-based file index to zero-based. Indices that are never used to reach a
// table (colours, texture coordinates of an untextured mesh) may hold any
// value, the lowest included, so the step wraps instead of overflowing.
inline int32_t ZeroBased(int32_t oneBased) {
    return static_cast<int32_t>(static_cast<uint32_t>(oneBased) - 1u);
}

std::string CountOf(int32_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

[[noreturn]] void RejectIndex(const vx::TextReader& reader, int32_t triangle, const char* what,
                              int32_t index, int32_t count, const char* one, const char* many) {
    throw vx::VxError(reader.FileName() + ": triangle " + std::to_string(triangle) + " uses " +
                      what + " " + std::to_string(index) + ", but the mesh has " +
                      CountOf(count, one, many));
}

// Large arrays go on 2 MiB pages where the system offers them: filling the
// arrays of a mesh of millions of triangles otherwise spends much of the load
// time on page faults, one per 4 KiB.
constexpr std::size_t kLargePage = std::size_t(2) << 20;

void AdviseLargePages(const void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (first + kLargePage - 1) / kLargePage * kLargePage;
    const std::uintptr_t end = (first + bytes) / kLargePage * kLargePage;
    // Only advice: where it fails, the pages are simply small.
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// v.assign(n, T{}), on fresh large pages when the array is large and needs new
// storage anyway.
template <class T>
void AssignZeroed(std::vector<T>& v, std::size_t n) {
    if (n * sizeof(T) >= kLargePage && v.capacity() < n) {
        std::vector<T>().swap(v);
        v.reserve(n);
        AdviseLargePages(v.data(), n * sizeof(T));
    }
    v.assign(n, T{});
}

// Bytes per entry of all the arrays sized from one count, so that a count is
// refused before any of them is allocated.
constexpr std::size_t kPerVertex = 2 * sizeof(Vec3f) + sizeof(uint8_t);
constexpr std::size_t kPerTriangle = 3 * sizeof(TriangleIndices) + sizeof(Vec3f) + sizeof(uint8_t);
// What the level budget is charged: the arrays above plus, per vertex, the
// corner counter of ComputeVertexNormals and, per triangle, the lightmap
// entries that baking adds later (the renderer keeps, per triangle, the
// lightmap coordinates and an 8-byte texture handle).
constexpr std::size_t kLightmapEntryBytes = sizeof(TriangleTexCoords) + 8;
constexpr std::size_t kBudgetPerVertex = kPerVertex + sizeof(uint32_t);
constexpr std::size_t kBudgetPerTriangle = kPerTriangle + kLightmapEntryBytes;

// Checks one count (negative: "Range check error"; one array beyond 1 GiB:
// "Out of memory") and charges it to the level's budget before anything is
// sized from it.
void Charge(vx::MeshMemoryBudget& budget, const vx::TextReader& reader, int32_t count,
            std::size_t checkBytes, std::size_t budgetBytes, const char* what) {
    vx::CheckArrayCount(count, checkBytes);
    const std::size_t bytes = std::size_t(count) * budgetBytes;
    const std::size_t left =
        budget.LimitBytes > budget.UsedBytes ? budget.LimitBytes - budget.UsedBytes : 0;
    if (bytes > left)
        throw vx::VxError("Out of memory: " + reader.FileName() + " asks for " +
                          std::to_string(count) + " more " + what + ", beyond the " +
                          std::to_string(budget.LimitBytes >> 20) +
                          " MiB that the meshes of one level may take together");
    budget.UsedBytes += bytes;
}

}  // namespace

void Mesh::ReadFromText(vx::TextReader& reader) {
    vx::MeshMemoryBudget budget;
    ReadFromText(reader, budget);
}

void Mesh::ReadFromText(vx::TextReader& reader, vx::MeshMemoryBudget& budget) {
    reader.ReadLn();  // opening line

    const int32_t normalsFlag = reader.ReadInteger();
    const int32_t texturedFlag = reader.ReadInteger();
    const int64_t mode = reader.ReadInteger64();
    reader.ReadLn();
    PrimitiveMode = static_cast<uint32_t>(static_cast<uint64_t>(mode));
    PerVertexNormals = FlagOn(normalsFlag);
    Textured = FlagOn(texturedFlag);

    // Each count is checked before its arrays are sized and stored only then,
    // so a refused count leaves the mesh's counts in step with its arrays.
    int32_t count = reader.ReadInteger();
    reader.ReadLn();
    if (count > budget.MaxVertices)
        throw vx::VxError("Too many vertices: " + reader.FileName() + " gives " +
                          std::to_string(count) + ", more than the " +
                          std::to_string(budget.MaxVertices) + " " + budget.MaxVerticesOf +
                          " may have");
    Charge(budget, reader, count, kPerVertex, kBudgetPerVertex, "vertices");
    VertexCount = count;
    AssignZeroed(VertexMarks, static_cast<std::size_t>(count));
    AssignZeroed(Vertices, static_cast<std::size_t>(count));
    AssignZeroed(VertexNormals, static_cast<std::size_t>(count));
    // At the end of the file every read gives 0: the entries not yet read
    // stay the zeros they were given (a count far beyond the file's content
    // costs no read per entry).
    for (Vec3f& v : Vertices) {
        if (reader.Eof()) break;
        v.X = F(reader.ReadReal());
        v.Y = F(reader.ReadReal());
        v.Z = F(reader.ReadReal());
        reader.ReadLn();
    }

    count = reader.ReadInteger();
    reader.ReadLn();
    Charge(budget, reader, count, sizeof(TexCoord), sizeof(TexCoord), "texture coordinates");
    TexCoordCount = count;
    AssignZeroed(TexCoords, static_cast<std::size_t>(count));
    for (TexCoord& t : TexCoords) {
        if (reader.Eof()) break;  // zeros from here, as above
        t.U = F(reader.ReadReal());
        t.V = F(reader.ReadReal());
        reader.ReadLn();
    }

    count = reader.ReadInteger();
    reader.ReadLn();
    Charge(budget, reader, count, sizeof(Color4f), sizeof(Color4f), "colours");
    ColorCount = count;
    AssignZeroed(Colors, static_cast<std::size_t>(count));
    for (Color4f& c : Colors) {
        if (reader.Eof()) break;  // zeros from here, as above
        c.R = F(reader.ReadReal());
        c.G = F(reader.ReadReal());
        c.B = F(reader.ReadReal());
        c.A = F(reader.ReadReal());
        reader.ReadLn();
    }

    count = reader.ReadInteger();
    reader.ReadLn();
    Charge(budget, reader, count, kPerTriangle, kBudgetPerTriangle, "triangles");
    TriangleCount = count;
    const std::size_t n = static_cast<std::size_t>(count);
    AssignZeroed(Faces, n);
    AssignZeroed(FaceTexCoords, n);
    AssignZeroed(FaceColors, n);
    AssignZeroed(FaceNormals, n);
    AssignZeroed(KeepFlags, n);
    for (std::size_t i = 0; i < n; ++i) {
        int32_t v[3], t[3], c[3];
        for (int32_t& x : v) x = reader.ReadInteger();
        for (int32_t& x : t) x = reader.ReadInteger();
        for (int32_t& x : c) x = reader.ReadInteger();
        reader.ReadLn();
        // Checked before storing, so no table is ever reached through a bad
        // index. Triangles are numbered from 1, as a person counts the lines.
        const int32_t number = static_cast<int32_t>(i) + 1;
        for (int32_t x : v)
            if (x < 1 || x > VertexCount)
                RejectIndex(reader, number, "vertex", x, VertexCount, "vertex", "vertices");
        if (Textured)
            for (int32_t x : t)
                if (x < 1 || x > TexCoordCount)
                    RejectIndex(reader, number, "texture coordinate", x, TexCoordCount,
                                "texture coordinate", "texture coordinates");
        for (int k = 0; k < 3; ++k) {
            Faces[i][k] = v[k] - 1;
            FaceTexCoords[i][k] = ZeroBased(t[k]);
            FaceColors[i][k] = ZeroBased(c[k]);
        }
    }

    reader.ReadLn();  // closing line

    ComputeFaceNormals();
    ComputeVertexNormals();
    ComputeBounds();
}

void Mesh::LoadFromFile(const std::string& fileName) {
    vx::MeshMemoryBudget budget;
    LoadFromFile(fileName, budget);
}

void Mesh::LoadFromFile(const std::string& fileName, vx::MeshMemoryBudget& budget) {
    vx::TextReader reader(fileName);
    try {
        ReadFromText(reader, budget);
    } catch (vx::VxError& e) {
        reader.AddPlace(e);
        throw;
    }
    reader.Close();
}

void Mesh::ComputeFaceNormals() {
    FaceNormals.resize(static_cast<std::size_t>(std::max(TriangleCount, 0)));
    for (int32_t i = 0; i < TriangleCount; ++i) {
        const TriangleIndices& face = Faces[i];
        FaceNormals[i] = TriangleNormal(Vertices[face[0]], Vertices[face[1]], Vertices[face[2]]);
    }
}

void Mesh::ComputeVertexNormals() {
    const std::size_t nv = static_cast<std::size_t>(std::max(VertexCount, 0));
    VertexNormals.assign(nv, Vec3f{});
    VertexMarks.assign(nv, 0);
    // The average divides by the true number of corners; the byte marks only
    // keep it up to 255.
    std::vector<uint32_t> corners(nv, 0);
    for (int32_t i = 0; i < TriangleCount; ++i) {
        const Vec3f& fn = FaceNormals[i];
        for (int k = 0; k < 3; ++k) {
            const int32_t v = Faces[i][k];
            Vec3f& vn = VertexNormals[v];
            vn.X = F(double(vn.X) + fn.X);
            vn.Y = F(double(vn.Y) + fn.Y);
            vn.Z = F(double(vn.Z) + fn.Z);
            ++corners[v];
        }
    }
    for (std::size_t v = 0; v < nv; ++v) {
        Vec3f& vn = VertexNormals[v];
        const double n = corners[v];  // 0 for an unused vertex: 0/0 gives NaN
        vn.X = F(vn.X / n);
        vn.Y = F(vn.Y / n);
        vn.Z = F(vn.Z / n);
        VertexMarks[v] = static_cast<uint8_t>(std::min<uint32_t>(corners[v], 255));
    }
}

void Mesh::ComputeBounds() {
    MaxXIndex = MaxYIndex = MaxZIndex = 0;
    MinXIndex = MinYIndex = MinZIndex = 0;
    if (VertexCount <= 0) {
        MaxX = MaxY = MaxZ = 0;
        MinX = MinY = MinZ = 0;
        return;
    }
    MaxX = MinX = Vertices[0].X;
    MaxY = MinY = Vertices[0].Y;
    MaxZ = MinZ = Vertices[0].Z;
    for (int32_t v = 0; v < VertexCount; ++v) {
        const Vec3f& p = Vertices[v];
        if (p.X > MaxX) { MaxX = p.X; MaxXIndex = v; }
        if (p.Y > MaxY) { MaxY = p.Y; MaxYIndex = v; }
        if (p.Z > MaxZ) { MaxZ = p.Z; MaxZIndex = v; }
        if (p.X < MinX) { MinX = p.X; MinXIndex = v; }
        if (p.Y < MinY) { MinY = p.Y; MinYIndex = v; }
        if (p.Z < MinZ) { MinZ = p.Z; MinZIndex = v; }
    }
}

void Mesh::ScaleTexCoords(float factorU, float factorV) {
    for (TexCoord& t : TexCoords) {
        t.U = F(double(t.U) * factorU);
        t.V = F(double(t.V) * factorV);
    }
}

void Mesh::DeleteTriangle(uint32_t index) {
    TriangleCount = TriangleCount - 1;
    const std::size_t last = static_cast<std::size_t>(TriangleCount);
    SwapTriIndex(Faces[index], Faces[last]);
    SwapTriIndex(FaceColors[index], FaceColors[last]);
    SwapTriIndex(FaceTexCoords[index], FaceTexCoords[last]);
    SwapVector(FaceNormals[index], FaceNormals[last]);
    SwapByte(KeepFlags[index], KeepFlags[last]);
    Faces.resize(last);
    FaceColors.resize(last);
    FaceTexCoords.resize(last);
    FaceNormals.resize(last);
    KeepFlags.resize(last);
}

void Mesh::Clear() {
    // Swapping with empty vectors releases the storage, not just the size.
    std::vector<Vec3f>().swap(Vertices);
    std::vector<TriangleIndices>().swap(Faces);
    std::vector<TriangleIndices>().swap(FaceTexCoords);
    std::vector<TexCoord>().swap(TexCoords);
    std::vector<Vec3f>().swap(VertexNormals);
    std::vector<Vec3f>().swap(FaceNormals);
    VertexCount = 0;
    TriangleCount = 0;
    TexCoordCount = 0;
}

}  // namespace vx
