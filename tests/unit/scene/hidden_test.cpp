// Hidden-triangle removal: the point test of a mesh and the scene-wide
// mark, test and delete passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "scene/Level.h"
#include "tests/support/MeshBuilder.h"

namespace vx {

namespace {

using test::MakeCube;
using test::MakeMesh;
using test::LevelOf;
using test::Tri;

// Triangles left in each mesh, in scene order, so one comparison covers the whole scene.
std::vector<int32_t> Counts(const Level& scene) {
    std::vector<int32_t> c;
    for (const auto& m : scene.Meshes) c.push_back(m.TriangleCount);
    return c;
}

// A point counts as contained unless it lies in front of some triangle's plane. Planes have no
// edges, which is why a point far to the side of a single triangle is still behind it, and why a
// mesh with no triangles contains every point.
TEST(ContainsPoint, Table) {
    const Mesh cube = MakeCube({0, 0, 0}, {1, 1, 1});
    const Mesh floor = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    const Mesh none = MakeMesh({{0, 0, 0}}, {});
    // Two equal corners give a zero-area triangle, whose normal comes from 0/0. Comparisons with a
    // NaN distance are false, so such a triangle must not shut a point out; a test written as
    // "distance <= 0 or outside" would give the opposite result.
    const Mesh flat = MakeMesh({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 1}});  // NaN normal
    struct Case {
        const char* name;
        const Mesh* mesh;
        Vec3f point;
        bool expected;
    };
    // 1.0000001f rounds to the first float above 1, so the "just outside" row shows that the plane
    // test has no tolerance, while distance 0 still counts as inside.
    const std::vector<Case> cases = {
        {"centre", &cube, {0.5f, 0.5f, 0.5f}, true},
        {"on a face: distance 0", &cube, {0.5f, 0.5f, 1}, true},
        {"on a corner", &cube, {1, 1, 1}, true},
        {"just outside", &cube, {0.5f, 0.5f, 1.0000001f}, false},
        {"beyond one face", &cube, {1.5f, 0.5f, 0.5f}, false},
        {"behind a single triangle, far to the side", &floor, {50, -50, -1}, true},
        {"in front of a single triangle", &floor, {0, 0, 1}, false},
        {"no triangles", &none, {1e30f, -5, 7}, true},
        {"only a zero-area triangle: NaN distance", &flat, {3, 3, 3}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, c.mesh->ContainsPoint(c.point)) << c.name;
}

TEST(RemoveHiddenTriangles, WhichTrianglesGo) {
    const Mesh big = MakeCube({0, 0, 0}, {10, 10, 10});
    const Mesh small = MakeCube({4, 4, 4}, {6, 6, 6});
    struct Case {
        const char* name;
        std::vector<Mesh> meshes;
        std::vector<int32_t> kept;
    };
    // In the row with no vertices, the empty mesh's box at the origin touches the big cube's
    // corner, so the big cube goes. The small cube is apart from the origin but inside the big
    // one, whose planes still count although its own triangles go too.
    const std::vector<Case> cases = {
        {"small cube inside a big one", {big, small}, {12, 0}},
        {"the same in the other order", {small, big}, {0, 12}},
        {"a mesh is never tested against itself", {big}, {12}},
        // Single triangles in the plane x + y + z = 15 through the big cube's
        // centre, facing (1, 1, 1): no triangle of the cube lies wholly behind
        // that plane, so the cube keeps all of its own.
        {"triangle with two corners inside and one outside stays",
         {big, MakeMesh({{5, 5, 5}, {5, 4, 6}, {16, -2, 1}}, {{0, 1, 2}})}, {12, 1}},
        {"triangle with every corner inside goes",
         {big, MakeMesh({{5, 5, 5}, {5, 4, 6}, {6, 4, 5}}, {{0, 1, 2}})}, {12, 0}},
        {"triangle with its corners on the surface goes",
         {big, MakeMesh({{10, 5, 0}, {0, 10, 5}, {5, 0, 10}}, {{0, 1, 2}})}, {12, 0}},
        {"two cubes sharing a face lose that face from both",
         {MakeCube({0, 0, 0}, {1, 1, 1}), MakeCube({1, 0, 0}, {2, 1, 1})}, {10, 10}},
        {"two coincident cubes lose everything", {small, small}, {0, 0}},
        {"a mesh without triangles encloses what its box overlaps",
         {MakeMesh({{5, 5, 5}, {5.5f, 5.5f, 5.5f}}, {}), small}, {0, 0}},
        {"... but not what its box is apart from",
         {MakeMesh({{7, 7, 7}, {8, 8, 8}}, {}), small}, {0, 12}},
        {"a mesh with no vertices has the box of the origin",
         {MakeMesh({}, {}), big, small}, {0, 0, 0}},
        // Behind the floor's plane, so enclosed by it: only the box test
        // decides, and touching boxes are tested.
        {"touching boxes are tested",
         {MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}),
          MakeMesh({{0, 0, -5}, {1, 0, -5}, {0, 1, 0}}, {{0, 1, 2}})},
         {1, 0}},
        {"boxes apart are not",
         {MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}),
          MakeMesh({{0, 0, -5}, {1, 0, -5}, {0, 1, -0.5f}}, {{0, 1, 2}})},
         {1, 1}},
    };
    for (const auto& c : cases) {
        Level scene = LevelOf(c.meshes);
        // Called without a mode, removal also lets open meshes enclose, as the single-triangle
        // rows above require.
        scene.RemoveHiddenTriangles();
        EXPECT_EQ(Counts(scene), c.kept) << c.name;
        for (const auto& m : scene.Meshes) {
            // The flags are back to 1 and cut to the new count, and the per-triangle arrays must
            // shrink with them, so no entry of a deleted triangle is left behind.
            EXPECT_EQ(m.KeepFlags, std::vector<uint8_t>(static_cast<size_t>(m.TriangleCount), 1))
                << c.name;
            EXPECT_EQ(m.Faces.size(), static_cast<size_t>(m.TriangleCount)) << c.name;
            EXPECT_EQ(m.FaceNormals.size(), static_cast<size_t>(m.TriangleCount)) << c.name;
        }
    }
}

// Deletion has to wait until every mesh has been tested. If the first cube lost its +X face at
// once, its other five planes would enclose the whole second cube, which would then keep 0
// triangles instead of 10.
TEST(RemoveHiddenTriangles, SharedFaceIsTheOneDropped) {
    Level scene =
        LevelOf({MakeCube({0, 0, 0}, {1, 1, 1}), MakeCube({1, 0, 0}, {2, 1, 1})});
    scene.RemoveHiddenTriangles();
    const float facing[2] = {1, -1};  // the first cube's +X face, the second's -X face
    for (int i = 0; i < 2; ++i)
        for (const Vec3f& n : scene.Meshes[i].FaceNormals) EXPECT_NE(n.X, facing[i]);
}

// Removal drops triangles but leaves everything derived from the vertices as it was. The inner box
// has a different size along each axis, so values swapped between axes would show.
TEST(RemoveHiddenTriangles, BoundsAndVertexNormalsAreKept) {
    Level scene =
        LevelOf({MakeCube({0, 0, 0}, {10, 10, 10}), MakeCube({4, 3, 2}, {6, 7, 8})});
    // A copy, not a reference: the removal below changes the mesh in place.
    const Mesh before = scene.Meshes[1];
    scene.RemoveHiddenTriangles();
    const Mesh& after = scene.Meshes[1];
    // With no triangle left, bounds or normals recomputed from the remaining triangles would have
    // nothing to work from, so equality below means they were kept.
    ASSERT_EQ(after.TriangleCount, 0);
    EXPECT_EQ(after.MaxX, before.MaxX);
    EXPECT_EQ(after.MaxY, before.MaxY);
    EXPECT_EQ(after.MaxZ, before.MaxZ);
    EXPECT_EQ(after.MinX, before.MinX);
    EXPECT_EQ(after.MinY, before.MinY);
    EXPECT_EQ(after.MinZ, before.MinZ);
    EXPECT_EQ(after.MaxXIndex, before.MaxXIndex);
    EXPECT_EQ(after.MaxZIndex, before.MaxZIndex);
    EXPECT_EQ(after.MinYIndex, before.MinYIndex);
    EXPECT_EQ(after.MinZIndex, before.MinZIndex);
    ASSERT_EQ(after.VertexNormals.size(), before.VertexNormals.size());
    for (size_t v = 0; v < after.VertexNormals.size(); ++v)
        EXPECT_EQ(after.VertexNormals[v].Z, before.VertexNormals[v].Z);
    EXPECT_EQ(after.Vertices.size(), 8u);
}

// Mesh B of a pattern: 'D' is a triangle wholly inside the cube [0,10]^3,
// 'K' one with a corner outside. Triangle t uses vertices 3t..3t+2 only, so
// every remaining triangle tells which one it was.
Mesh PatternMesh(const std::string& pattern) {
    std::vector<Vec3f> v;
    std::vector<Tri> faces;
    for (size_t t = 0; t < pattern.size(); ++t) {
        // y cycles through 1 to 8, so even 70003 triangles stay within the cube's height and only
        // the third corner decides between 'D' and 'K'.
        const float y = 1 + float(t % 8);
        v.push_back({1, y, 1});
        v.push_back({2, y, 1});
        v.push_back({1, y, pattern[t] == 'D' ? 2.0f : 12.0f});
        // The last triangle of the long pattern starts at vertex 210006, so vertex indices pass 16
        // bits as well.
        const int b = static_cast<int>(3 * t);
        faces.push_back({b, b + 1, b + 2});
    }
    return MakeMesh(v, faces);
}

TEST(RemoveHiddenTriangles, DeleteWalkSkipsNothing) {
    // Runs of D at the start, middle and end catch a walk that steps past a triangle moved into a
    // freed slot, or that mishandles the last one.
    const std::vector<std::string> patterns = {"D",    "K",    "DD",   "KD",    "DK",
                                               "DKDD", "KDKD", "DDKK", "DKKD", "KKDDDK"};
    std::string big(70003, 'K');  // beyond 16-bit triangle indices
    // Keeps every third triangle from 1 to 65530 and marks the rest for deletion. The next line
    // then puts back 65536, the one survivor whose number does not fit in 16 bits: cut short it
    // would be 0, a deleted triangle.
    for (size_t t = 0; t < big.size(); ++t)
        if (t % 3 != 1 || t > 65530) big[t] = 'D';
    big[65536] = 'K';
    std::vector<std::string> all = patterns;
    all.push_back(big);

    for (const auto& pattern : all) {
        const std::string label = pattern.size() > 20 ? "70003 triangles" : pattern;
        Level scene = LevelOf({MakeCube({0, 0, 0}, {10, 10, 10}), PatternMesh(pattern)});
        scene.RemoveHiddenTriangles();
        // Only the pattern mesh is checked. Its triangles face -Y, so the cube's side at y = 10
        // lies behind them and goes as well.
        const Mesh& m = scene.Meshes[1];
        std::vector<int32_t> kept;
        // Triangle t was built on vertices 3t to 3t+2, so dividing a corner by 3 gives back its
        // number: 196608 / 3 = 65536. This relies on removal not renumbering vertices.
        for (int32_t t = 0; t < m.TriangleCount; ++t) kept.push_back(m.Faces[t][0] / 3);
        // The order of the surviving triangles is left open; only which ones survive matters.
        std::sort(kept.begin(), kept.end());
        std::vector<int32_t> expected;
        for (size_t t = 0; t < pattern.size(); ++t)
            if (pattern[t] == 'K') expected.push_back(static_cast<int32_t>(t));
        EXPECT_EQ(kept, expected) << label;
    }
}

// --- Removal modes -------------------------------------------------------------

TEST(HiddenTriangleRemovalOf, ZeroAndTwoNameTheirModesAnythingElseIsAllMeshes) {
    // 258 has 2 in its low byte, so a setting cut to a byte would wrongly pick ClosedMeshes; -2
    // does the same for code that drops the sign.
    const struct {
        int32_t setting;
        HiddenTriangleRemoval mode;
    } cases[] = {
        {0, HiddenTriangleRemoval::Off},         {1, HiddenTriangleRemoval::AllMeshes},
        {2, HiddenTriangleRemoval::ClosedMeshes}, {3, HiddenTriangleRemoval::AllMeshes},
        {-1, HiddenTriangleRemoval::AllMeshes},  {-2, HiddenTriangleRemoval::AllMeshes},
        {258, HiddenTriangleRemoval::AllMeshes}, {INT32_MIN, HiddenTriangleRemoval::AllMeshes},
    };
    for (const auto& c : cases) EXPECT_EQ(HiddenTriangleRemovalOf(c.setting), c.mode) << c.setting;
}

TEST(IsClosed, EveryEdgeOnExactlyTwoTrianglesByPosition) {
    const std::vector<Vec3f> corners = test::BoxCorners({0, 0, 0}, {1, 1, 1});
    const std::vector<Tri>& box = test::BoxTriangles();
    // Works on a copy, so the shared box list stays as it is for the other cases.
    auto boxWith = [&](std::vector<Tri> more) {
        std::vector<Tri> t = box;
        t.insert(t.end(), more.begin(), more.end());
        return t;
    };
    // Entries 2 and 3 are the top; without them its four rim edges have one triangle each.
    std::vector<Tri> noTop = box;
    noTop.erase(noTop.begin() + 2, noTop.begin() + 4);
    std::vector<Tri> turned = box;
    // The same three corners in the opposite order: its edges are unchanged, so the box still
    // counts as closed. Winding plays no part.
    turned[0] = {0, 3, 2};

    // Every vertex repeated per triangle; then some copies written -0, or
    // one copy moved by a float step.
    const Mesh seams = test::MakeUnsharedMesh(corners, box);
    // -0 equals 0 but has other bits, so matching corners by their bytes would tear the box open.
    // Changing only every second vertex leaves copies of both kinds to be matched.
    Mesh negativeZero = seams, stepOff = seams;
    for (size_t i = 0; i < negativeZero.Vertices.size(); i += 2)
        if (negativeZero.Vertices[i].X == 0) negativeZero.Vertices[i].X = -0.0f;
    // One float step is enough to part a corner from its copies: positions are matched exactly,
    // without a tolerance.
    stepOff.Vertices[5].Z = std::nextafter(stepOff.Vertices[5].Z, 2.0f);

    std::vector<Vec3f> twoBoxes = corners;
    for (const Vec3f& v : test::BoxCorners({5, 5, 5}, {6, 6, 6})) twoBoxes.push_back(v);
    std::vector<Tri> twoBoxFaces = box;
    // The second box's corners follow the first eight, hence the shift by 8. The two boxes share
    // no edge; closedness asks nothing about the mesh being in one piece.
    for (const Tri& t : box) twoBoxFaces.push_back({t[0] + 8, t[1] + 8, t[2] + 8});

    std::vector<Vec3f> nanCorner = corners;
    // NaN is not equal even to itself, so the edges at this corner cannot be paired. The spare NaN
    // vertex below is used by no face and must not matter.
    nanCorner[7].X = NAN;
    std::vector<Vec3f> spareNaN = corners;
    spareNaN.push_back({NAN, 0, 0});

    // The top's front edge 4-5 split at its middle (vertex 8) on the top
    // only: the front face still has the whole edge.
    std::vector<Vec3f> split = corners;
    split.push_back({0.5f, 0, 1});
    std::vector<Tri> splitTop = box;
    // Edges 4-8 and 8-5 now belong to the top alone, and 4-5 to the front alone. No gap can be
    // seen, yet three edges have one triangle each, so the mesh is not closed.
    splitTop[2] = {4, 8, 7};
    splitTop[3] = {4, 7, 6};
    splitTop.push_back({8, 5, 7});

    // Exactly two means neither fewer nor more: repeating a triangle puts three on each of its
    // edges. A mesh without triangles has no bad edge but still counts as open.
    const struct {
        const char* name;
        Mesh mesh;
        bool closed;
    } cases[] = {
        {"box", MakeCube({0, 0, 0}, {1, 1, 1}), true},
        {"box with its vertices repeated per triangle", seams, true},
        {"... some copies at -0 where the others are at 0", negativeZero, true},
        {"... one copy a float step off", stepOff, false},
        {"box without its top", MakeMesh(corners, noTop), false},
        {"no triangles", MakeMesh(corners, {}), false},
        {"one triangle", MakeMesh(corners, {{0, 1, 2}}), false},
        {"a triangle and its reverse", MakeMesh(corners, {{0, 1, 2}, {0, 2, 1}}), true},
        {"box with one triangle twice", MakeMesh(corners, boxWith({{0, 2, 3}})), false},
        {"box with one triangle turned over", MakeMesh(corners, turned), true},
        {"two boxes in one mesh", MakeMesh(twoBoxes, twoBoxFaces), true},
        {"box with a corner that is not a number", MakeMesh(nanCorner, box), false},
        {"box with an unused vertex that is not a number", MakeMesh(spareNaN, box), true},
        {"box with an edge split on one side only", MakeMesh(split, splitTop), false},
    };
    for (const auto& c : cases) EXPECT_EQ(removal::IsClosed(c.mesh), c.closed) << c.name;
}

// What each mode keeps. Off keeps everything; AllMeshes takes every mesh as
// a convex solid, so an open floor is the half-space below it; ClosedMeshes
// lets only closed meshes enclose, whatever they enclose.
TEST(RemoveHiddenTriangles, ModeDecidesWhichMeshesEnclose) {
    // Wound to face +Z, so everything at z <= 0 is behind it; the other way round it would enclose
    // what stands above.
    const Mesh floor = MakeMesh({{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0}},
                                {{0, 1, 2}, {0, 2, 3}});
    const Mesh box = MakeCube({0, 0, 0}, {10, 10, 10});
    const Mesh small = MakeCube({4, 4, 4}, {6, 6, 6});
    std::vector<Tri> noTop = test::BoxTriangles();
    noTop.erase(noTop.begin() + 2, noTop.begin() + 4);
    const Mesh openBox = MakeMesh(test::BoxCorners({0, 0, 0}, {10, 10, 10}), noTop);
    const Mesh seamBox = test::MakeUnsharedMesh(test::BoxCorners({0, 0, 0}, {10, 10, 10}),
                                                test::BoxTriangles());
    struct Case {
        const char* name;
        std::vector<Mesh> meshes;
        std::vector<int32_t> kept[3];  // per mode: Off, AllMeshes, ClosedMeshes
    };
    // On the open floor, the box's bottom at z = 0 has distance 0 and goes under AllMeshes, 12 - 2
    // = 10, while each side triangle has a corner at z = 10 and stays. ClosedMeshes keeps all 12,
    // because the floor may not enclose. The floor's own corners lie outside the box, so it keeps
    // its 2 in every mode.
    const std::vector<Case> cases = {
        {"a box standing on an open floor: its bottom lies in the floor's half-space",
         {floor, box}, {{2, 12}, {2, 10}, {2, 12}}},
        {"a floor inside a closed box, the box's bottom below the floor",
         {MakeCube({-100, -100, -10}, {100, 100, 10}), floor}, {{12, 2}, {10, 0}, {12, 0}}},
        {"a small box inside a closed box", {box, small}, {{12, 12}, {12, 0}, {12, 0}}},
        {"a small box inside a box without top", {openBox, small}, {{10, 12}, {10, 0}, {10, 12}}},
        {"a small box inside a box with repeated vertices", {seamBox, small},
         {{12, 12}, {12, 0}, {12, 0}}},
        {"two closed boxes sharing a face", {MakeCube({0, 0, 0}, {1, 1, 1}), MakeCube({1, 0, 0}, {2, 1, 1})},
         {{12, 12}, {10, 10}, {10, 10}}},
        {"a mesh without triangles", {MakeMesh({{5, 5, 5}, {5.5f, 5.5f, 5.5f}}, {}), small},
         {{0, 12}, {0, 0}, {0, 12}}},
    };
    // The order must match the columns of kept, as the same index picks both.
    const HiddenTriangleRemoval modes[3] = {HiddenTriangleRemoval::Off, HiddenTriangleRemoval::AllMeshes,
                                            HiddenTriangleRemoval::ClosedMeshes};
    for (const auto& c : cases)
        for (int mode = 0; mode < 3; ++mode) {
            // Rebuilt for each mode, since removal deletes triangles from the scene it is given.
            Level scene = LevelOf(c.meshes);
            scene.RemoveHiddenTriangles(modes[mode]);
            EXPECT_EQ(Counts(scene), c.kept[mode]) << c.name << ", mode " << mode;
        }
}

}  // namespace

}  // namespace vx
