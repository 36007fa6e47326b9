// TGLMesh1: block reading and the derived data (normals, bounds), texture
// coordinate scaling, triangle deletion and release. Drawing, collision,
// lightmaps and the enclosure test live in their own files.
#include "scene/Mesh.h"

#include <algorithm>
#include <string>

#include "config/TextReader.h"
#include "geometry/genom.h"
#include "geometry/round.h"
#include "platform/base/error.h"
#include "platform/base/files.h"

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

[[noreturn]] void RejectIndex(const vx::TextReader& Reader, int32_t Triangle, const char* what,
                              int32_t Index, int32_t Count, const char* one, const char* many) {
    throw vx::VxError(Reader.FileName() + ": triangle " + std::to_string(Triangle) + " uses " +
                      what + " " + std::to_string(Index) + ", but the mesh has " +
                      CountOf(Count, one, many));
}

// Bytes per entry of all the arrays sized from one count, so that a count is
// refused before any of them is allocated.
constexpr std::size_t kPerVertex = 2 * sizeof(TVector3f) + sizeof(uint8_t);
constexpr std::size_t kPerTriangle = 3 * sizeof(TTriIndex) + sizeof(TVector3f) + sizeof(uint8_t);
// What the level budget is charged: the arrays above plus, per vertex, the
// corner counter of ComputeVertexNormals and, per triangle, the lightmap
// entries that BuildLightmaps adds later.
constexpr std::size_t kBudgetPerVertex = kPerVertex + sizeof(uint32_t);
constexpr std::size_t kBudgetPerTriangle =
    kPerTriangle + sizeof(TLightmapCoords) + sizeof(TTextureGL);

// Checks one count (negative: "Range check error"; one array beyond 1 GiB:
// "Out of memory") and charges it to the level's budget before anything is
// sized from it.
void Charge(vx::MeshMemoryBudget& Budget, const vx::TextReader& Reader, int32_t Count,
            std::size_t CheckBytes, std::size_t BudgetBytes, const char* What) {
    vx::CheckArrayCount(Count, CheckBytes);
    const std::size_t Bytes = std::size_t(Count) * BudgetBytes;
    const std::size_t Left =
        Budget.LimitBytes > Budget.UsedBytes ? Budget.LimitBytes - Budget.UsedBytes : 0;
    if (Bytes > Left)
        throw vx::VxError("Out of memory: " + Reader.FileName() + " asks for " +
                          std::to_string(Count) + " more " + What + ", beyond the " +
                          std::to_string(Budget.LimitBytes >> 20) +
                          " MiB that the meshes of one level may take together");
    Budget.UsedBytes += Bytes;
}

}  // namespace

void TGLMesh1::ReadFromText(vx::TextReader& Reader) {
    vx::MeshMemoryBudget Budget;
    ReadFromText(Reader, Budget);
}

void TGLMesh1::ReadFromText(vx::TextReader& Reader, vx::MeshMemoryBudget& Budget) {
    Reader.ReadLn();  // opening line

    const int32_t NormalsFlag = Reader.ReadInteger();
    const int32_t TexturedFlag = Reader.ReadInteger();
    const int64_t Mode = Reader.ReadInteger64();
    Reader.ReadLn();
    PrimitiveMode = static_cast<uint32_t>(static_cast<uint64_t>(Mode));
    PerVertexNormals = FlagOn(NormalsFlag);
    Textured = FlagOn(TexturedFlag);

    // Each count is checked before its arrays are sized and stored only then,
    // so a refused count leaves the mesh's counts in step with its arrays.
    int32_t Count = Reader.ReadInteger();
    Reader.ReadLn();
    Charge(Budget, Reader, Count, kPerVertex, kBudgetPerVertex, "vertices");
    VertexCount = Count;
    VertexMarks.assign(static_cast<std::size_t>(Count), 0);
    Vertices.assign(static_cast<std::size_t>(Count), TVector3f{});
    VertexNormals.assign(static_cast<std::size_t>(Count), TVector3f{});
    for (TVector3f& V : Vertices) {
        V.X = F(Reader.ReadReal());
        V.Y = F(Reader.ReadReal());
        V.Z = F(Reader.ReadReal());
        Reader.ReadLn();
    }

    Count = Reader.ReadInteger();
    Reader.ReadLn();
    Charge(Budget, Reader, Count, sizeof(TTexCoord2f), sizeof(TTexCoord2f), "texture coordinates");
    TexCoordCount = Count;
    TexCoords.assign(static_cast<std::size_t>(Count), TTexCoord2f{});
    for (TTexCoord2f& T : TexCoords) {
        T.U = F(Reader.ReadReal());
        T.V = F(Reader.ReadReal());
        Reader.ReadLn();
    }

    Count = Reader.ReadInteger();
    Reader.ReadLn();
    Charge(Budget, Reader, Count, sizeof(TColor4f), sizeof(TColor4f), "colours");
    ColorCount = Count;
    Colors.assign(static_cast<std::size_t>(Count), TColor4f{});
    for (TColor4f& C : Colors) {
        C.R = F(Reader.ReadReal());
        C.G = F(Reader.ReadReal());
        C.B = F(Reader.ReadReal());
        C.A = F(Reader.ReadReal());
        Reader.ReadLn();
    }

    Count = Reader.ReadInteger();
    Reader.ReadLn();
    Charge(Budget, Reader, Count, kPerTriangle, kBudgetPerTriangle, "triangles");
    TriangleCount = Count;
    const std::size_t N = static_cast<std::size_t>(Count);
    Faces.assign(N, TTriIndex{});
    FaceTexCoords.assign(N, TTriIndex{});
    FaceColors.assign(N, TTriIndex{});
    FaceNormals.assign(N, TVector3f{});
    KeepFlags.assign(N, 0);
    for (std::size_t i = 0; i < N; ++i) {
        int32_t V[3], T[3], C[3];
        for (int32_t& x : V) x = Reader.ReadInteger();
        for (int32_t& x : T) x = Reader.ReadInteger();
        for (int32_t& x : C) x = Reader.ReadInteger();
        Reader.ReadLn();
        // Checked before storing, so no table is ever reached through a bad
        // index. Triangles are numbered from 1, as a person counts the lines.
        const int32_t Number = static_cast<int32_t>(i) + 1;
        for (int32_t x : V)
            if (x < 1 || x > VertexCount)
                RejectIndex(Reader, Number, "vertex", x, VertexCount, "vertex", "vertices");
        if (Textured)
            for (int32_t x : T)
                if (x < 1 || x > TexCoordCount)
                    RejectIndex(Reader, Number, "texture coordinate", x, TexCoordCount,
                                "texture coordinate", "texture coordinates");
        for (int k = 0; k < 3; ++k) {
            Faces[i][k] = V[k] - 1;
            FaceTexCoords[i][k] = ZeroBased(T[k]);
            FaceColors[i][k] = ZeroBased(C[k]);
        }
    }

    Reader.ReadLn();  // closing line

    ComputeFaceNormals();
    ComputeVertexNormals();
    ComputeBounds();
}

void TGLMesh1::LoadFromFile(const std::string& FileName) {
    vx::TextReader Reader(FileName);
    ReadFromText(Reader);
    Reader.Close();
}

void TGLMesh1::ComputeFaceNormals() {
    FaceNormals.resize(static_cast<std::size_t>(std::max(TriangleCount, 0)));
    for (int32_t i = 0; i < TriangleCount; ++i) {
        const TTriIndex& Face = Faces[i];
        FaceNormals[i] = TriangleNormal(Vertices[Face[0]], Vertices[Face[1]], Vertices[Face[2]]);
    }
}

void TGLMesh1::ComputeVertexNormals() {
    const std::size_t NV = static_cast<std::size_t>(std::max(VertexCount, 0));
    VertexNormals.assign(NV, TVector3f{});
    VertexMarks.assign(NV, 0);
    // The average divides by the true number of corners; the byte marks only
    // keep it up to 255.
    std::vector<uint32_t> Corners(NV, 0);
    for (int32_t i = 0; i < TriangleCount; ++i) {
        const TVector3f& FN = FaceNormals[i];
        for (int k = 0; k < 3; ++k) {
            const int32_t v = Faces[i][k];
            TVector3f& VN = VertexNormals[v];
            VN.X = F(double(VN.X) + FN.X);
            VN.Y = F(double(VN.Y) + FN.Y);
            VN.Z = F(double(VN.Z) + FN.Z);
            ++Corners[v];
        }
    }
    for (std::size_t v = 0; v < NV; ++v) {
        TVector3f& VN = VertexNormals[v];
        const double n = Corners[v];  // 0 for an unused vertex: 0/0 gives NaN
        VN.X = F(VN.X / n);
        VN.Y = F(VN.Y / n);
        VN.Z = F(VN.Z / n);
        VertexMarks[v] = static_cast<uint8_t>(std::min<uint32_t>(Corners[v], 255));
    }
}

void TGLMesh1::ComputeBounds() {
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
        const TVector3f& P = Vertices[v];
        if (P.X > MaxX) { MaxX = P.X; MaxXIndex = v; }
        if (P.Y > MaxY) { MaxY = P.Y; MaxYIndex = v; }
        if (P.Z > MaxZ) { MaxZ = P.Z; MaxZIndex = v; }
        if (P.X < MinX) { MinX = P.X; MinXIndex = v; }
        if (P.Y < MinY) { MinY = P.Y; MinYIndex = v; }
        if (P.Z < MinZ) { MinZ = P.Z; MinZIndex = v; }
    }
}

void TGLMesh1::ScaleTexCoords(float FactorU, float FactorV) {
    for (TTexCoord2f& T : TexCoords) {
        T.U = F(double(T.U) * FactorU);
        T.V = F(double(T.V) * FactorV);
    }
}

void TGLMesh1::DeleteTriangle(uint32_t Index) {
    TriangleCount = TriangleCount - 1;
    const std::size_t Last = static_cast<std::size_t>(TriangleCount);
    SwapTriIndex(Faces[Index], Faces[Last]);
    SwapTriIndex(FaceColors[Index], FaceColors[Last]);
    SwapTriIndex(FaceTexCoords[Index], FaceTexCoords[Last]);
    SwapVector(FaceNormals[Index], FaceNormals[Last]);
    SwapByte(KeepFlags[Index], KeepFlags[Last]);
    Faces.resize(Last);
    FaceColors.resize(Last);
    FaceTexCoords.resize(Last);
    FaceNormals.resize(Last);
    KeepFlags.resize(Last);
}

void TGLMesh1::Clear() {
    // Swapping with empty vectors releases the storage, not just the size.
    std::vector<TVector3f>().swap(Vertices);
    std::vector<TTriIndex>().swap(Faces);
    std::vector<TTriIndex>().swap(FaceTexCoords);
    std::vector<TTexCoord2f>().swap(TexCoords);
    std::vector<TVector3f>().swap(VertexNormals);
    std::vector<TVector3f>().swap(FaceNormals);
    VertexCount = 0;
    TriangleCount = 0;
    TexCoordCount = 0;
}
