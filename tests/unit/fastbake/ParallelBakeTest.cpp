// Baking on worker threads with the images handed over in order: the same
// sink calls as a plain loop over the straightforward baker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/error.h"
#include "lighting/Lightmap.h"
#include "lighting/LightmapParallel.h"
#include "lighting/MeshLightmaps.h"
#include "reference/Reference.h"
#include "render/GlApi.h"
#include "render/LevelRenderer.h"
#include "scene/Level.h"
#include "scene/Mesh.h"
#include "tests/support/MeshBuilder.h"
#include "tests/support/FloatBits.h"
#include "tests/support/GlRecorder.h"
#include "FastBakeTestUtil.h"

namespace vx {

namespace {

using test::SameBits;
using fastbake::SameImage;

// A mesh of the random level's triangles, each with its own three vertices.
Mesh MeshOf(const fastbake::RandomLevel& level) {
    Mesh m;
    for (const fastbake::Triangle& t : level.Triangles) {
        const int32_t v = int32_t(m.Vertices.size());
        m.Vertices.insert(m.Vertices.end(), {t.P1, t.P2, t.P3});
        TriangleIndices f;
        f.I[0] = v;
        f.I[1] = v + 1;
        f.I[2] = v + 2;
        m.Faces.push_back(f);
        m.FaceNormals.push_back(t.Normal);
    }
    m.VertexCount = int32_t(m.Vertices.size());
    m.TriangleCount = int32_t(m.Faces.size());
    return m;
}

struct SinkCall {
    int32_t Triangle;
    vx::LightmapImage Image;
};

// The images go to the renderer as the program hands them over, each into a
// texture of its own (the names come from the recording GL: 1, 2, ...).
TEST(ParallelBakeTest, BakeMeshLightmapsMatchesASerialLoopOverTheReference) {
    const fastbake::RandomLevel level = fastbake::MakeRandomLevel(7, 300, 16);
    const Level scene = test::LevelOf({MeshOf(level)});
    GlRecorder::Reset();
    const GlApi gl = GlRecorder::Api();
    LevelRenderer renderer;
    renderer.BeginLightmaps(scene, /*UseAtlas*/ false);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<SinkCall> calls;
    bool onCaller = true;
    vx::BakeMeshLightmaps(scene.Meshes[0], level.Lights, level.TexelSize,
                          [&](int32_t i, const vx::LightmapImage& img) {
                              onCaller = onCaller && std::this_thread::get_id() == caller;
                              calls.push_back({i, img});
                              renderer.AddLightmap(gl, 0, std::size_t(i), img, 0x2601, 0x2703);
                          });
    EXPECT_TRUE(onCaller);
    ASSERT_EQ(calls.size(), level.Triangles.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE("triangle " + std::to_string(i));
        const fastbake::Triangle& t = level.Triangles[i];
        const vx::LightmapImage want =
            vx::BakeLightmapImage(level.Lights, t.P1, t.P2, t.P3, t.Normal, level.TexelSize);
        EXPECT_EQ(calls[i].Triangle, int32_t(i));
        EXPECT_TRUE(SameImage(want, calls[i].Image));
        const GlTexture& texture = renderer.LightmapTexture(0, i);
        EXPECT_EQ(texture.TexName, uint32_t(i + 1));  // a texture of its own
        EXPECT_EQ(texture.Width, want.Width);
        EXPECT_EQ(texture.Height, want.Height);
        const TriangleTexCoords& coords = renderer.LightmapCoords(0, i);
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(SameBits(coords[k].U, want.Coords[k].U));
            EXPECT_TRUE(SameBits(coords[k].V, want.Coords[k].V));
        }
    }
}

// Triangle k needs a side of more than 32768 texels: the sink has seen
// exactly 0..k-1 when the reference's error arrives, as in a plain loop.
TEST(ParallelBakeTest, BakeMeshLightmapsReportsAnOversizedTriangleAfterTheOnesBeforeIt) {
    fastbake::RandomLevel level = fastbake::MakeRandomLevel(8, 200, 4);
    const std::size_t k = 137;
    fastbake::Triangle& big = level.Triangles[k];
    big.P2 = {big.P1.X + 40000 * level.TexelSize, big.P1.Y, big.P1.Z};
    std::string want;
    try {
        vx::BakeLightmapImage(level.Lights, big.P1, big.P2, big.P3, big.Normal, level.TexelSize);
    } catch (const vx::VxError& e) {
        want = e.what();
    }
    ASSERT_FALSE(want.empty());

    const Mesh mesh = MeshOf(level);
    std::vector<int32_t> seen;
    try {
        vx::BakeMeshLightmaps(mesh, level.Lights, level.TexelSize,
                              [&](int32_t i, const vx::LightmapImage&) { seen.push_back(i); });
        ADD_FAILURE() << "no error";
    } catch (const vx::VxError& e) {
        EXPECT_EQ(e.what(), want);
    }
    ASSERT_EQ(seen.size(), k);
    for (std::size_t i = 0; i < k; ++i) EXPECT_EQ(seen[i], int32_t(i));
}

// Makes img (which may hold an earlier item) name its index, after a delay
// that varies with the index so that the bakers finish out of order.
void Tag(std::size_t i, vx::LightmapImage& img) {
    if (i % 7 == 3) std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (i % 5 == 1) std::this_thread::yield();
    img.Width = uint16_t(2 + i % 3);
    img.Height = 2;
    img.Texels.assign(std::size_t(img.Width) * 2 * 3, uint8_t(i));
    img.Coords[0].U = float(i);
}

TEST(ParallelBakeTest, BakeInOrderHandsEveryImageOverOnceInOrder) {
    struct Case {
        std::size_t Count;
        vx::OrderedBakeOptions Options;
    };
    const std::vector<Case> cases = {
        {0, {}},
        {1, {}},
        {31, {}},                 // below MinParallel: the calling thread alone
        {300, {}},                // defaults: one worker per core
        {300, {1, 1, 1, 0}},      // one slot: strictly one image at a time
        {300, {4, 3, 2, 0}},      // more workers than cores, window smaller than workers
        {300, {3, 5, 8, 0}},      // batch larger than the window
        {1000, {2, 64, 8, 0}},    // many windows' worth
        {50, {8, 4096, 4, 0}},    // window larger than the count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.Count) + ", threads " +
                     std::to_string(c.Options.Threads) + ", window " +
                     std::to_string(c.Options.Window) + ", batch " +
                     std::to_string(c.Options.Batch));
        std::atomic<std::size_t> started{0}, taken{0}, mostHeld{0};
        std::vector<std::size_t> order;
        bool contentOk = true;
        vx::BakeInOrder(
            c.Count,
            [&](std::size_t i, vx::LightmapImage& img) {
                const std::size_t held = ++started - taken.load();
                std::size_t m = mostHeld.load();
                while (held > m && !mostHeld.compare_exchange_weak(m, held)) {
                }
                Tag(i, img);
            },
            [&](std::size_t i, vx::LightmapImage& img) {
                order.push_back(i);
                contentOk = contentOk && img.Coords[0].U == float(i) &&
                            img.Width == 2 + i % 3 && img.Texels.front() == uint8_t(i);
                ++taken;
            },
            c.Options);
        ASSERT_EQ(order.size(), c.Count);
        for (std::size_t i = 0; i < c.Count; ++i) ASSERT_EQ(order[i], i);
        EXPECT_TRUE(contentOk);
        if (c.Options.Window > 0) {
            EXPECT_LE(mostHeld.load(), c.Options.Window);
        }
    }
}

TEST(ParallelBakeTest, BakeInOrderStopsAtTheFirstFailure) {
    struct Case {
        const char* Name;
        bool InBake;  // else the taker throws
        std::size_t At;
        vx::OrderedBakeOptions Options;
    };
    const std::vector<Case> cases = {
        {"bake fails, many workers", true, 90, {4, 16, 4, 0}},
        {"bake fails on the first item", true, 0, {2, 8, 2, 0}},
        {"bake fails on the calling thread", true, 5, {2, 8, 2, 1000}},
        {"take fails", false, 40, {3, 8, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::size_t> seen;
        try {
            vx::BakeInOrder(
                400,
                [&](std::size_t i, vx::LightmapImage& img) {
                    if (c.InBake && i == c.At) throw vx::VxError("bad " + std::to_string(i));
                    Tag(i, img);
                },
                [&](std::size_t i, vx::LightmapImage&) {
                    if (!c.InBake && i == c.At) throw vx::VxError("bad " + std::to_string(i));
                    seen.push_back(i);
                },
                c.Options);
            ADD_FAILURE() << "no error";
        } catch (const vx::VxError& e) {
            EXPECT_EQ(e.what(), "bad " + std::to_string(c.At));
        }
        ASSERT_EQ(seen.size(), c.At);
        for (std::size_t i = 0; i < c.At; ++i) EXPECT_EQ(seen[i], i);
    }
}

// Memory running out while a worker bakes reaches the caller as
// std::bad_alloc when that item's turn comes, not as the end of the program.
TEST(ParallelBakeTest, BakeInOrderHandsBadAllocToTheCaller) {
    std::vector<std::size_t> seen;
    EXPECT_THROW(vx::BakeInOrder(
                     400,
                     [&](std::size_t i, vx::LightmapImage& img) {
                         if (i == 77) throw std::bad_alloc();
                         Tag(i, img);
                     },
                     [&](std::size_t i, vx::LightmapImage&) { seen.push_back(i); },
                     vx::OrderedBakeOptions{4, 16, 4, 0}),
                 std::bad_alloc);
    EXPECT_EQ(seen.size(), 77u);
}

}  // namespace

}  // namespace vx
