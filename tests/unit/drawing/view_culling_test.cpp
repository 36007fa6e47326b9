// The view's frustum: a box it says cannot show holds no point that the
// projection puts on the screen, and boxes well outside are left out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "render/ViewCulling.h"

namespace vx {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct View {
    Vec3f Body;
    float Heading, Pitch;
    double Fov, Aspect;
};

ViewFrustum FrustumOf(const View& v) {
    return FrustumOfView(v.Body, v.Heading, v.Pitch, v.Fov, v.Aspect, 5, 10000);
}

// Where the point lands, as OpenGL places it: eye coordinates after
// glRotatef(pitch, 1, 0, 0), glRotatef(heading, 0, 0, 1) and the move to the
// eye (15 above the body), then the perspective of gluPerspective. True when
// it lies inside the view volume with room to spare.
bool ClearlyOnScreen(const View& v, double x, double y, double z) {
    x -= v.Body.X, y -= v.Body.Y, z -= double(v.Body.Z) + 15;
    const double h = double(v.Heading) * kPi / 180, p = double(v.Pitch) * kPi / 180;
    const double x1 = std::cos(h) * x - std::sin(h) * y, y1 = std::sin(h) * x + std::cos(h) * y;
    const double y2 = std::cos(p) * y1 - std::sin(p) * z, z2 = std::sin(p) * y1 + std::cos(p) * z;
    const double depth = -z2;  // in front of the eye
    if (depth < 5.5 || depth > 9990) return false;
    const double f = 1 / std::tan(v.Fov * kPi / 360);
    return std::fabs(f / v.Aspect * x1 / depth) < 0.99 && std::fabs(f * y2 / depth) < 0.99;
}

Box3 BoxAround(double x, double y, double z, double half) {
    Box3 b;
    b.Add(Vec3f{float(x - half), float(y - half), float(z - half)});
    b.Add(Vec3f{float(x + half), float(y + half), float(z + half)});
    return b;
}

TEST(ViewFrustum, LooksDownAtPitchZero) {
    // Heading and pitch 0 look straight down; the eye is 15 above the body.
    const View down{{0, 0, 100}, 0, 0, 90, 16.0 / 9};
    struct Case {
        const char* What;
        double X, Y, Z, Half;
        bool Shows;
    } cases[] = {
        {"below the eye", 0, 0, 0, 1, true},
        {"above the eye", 0, 0, 300, 1, false},
        {"between the eye and the near plane", 0, 0, 112, 1, false},
        {"beyond the far plane", 0, 0, -10100, 10, false},
        {"far off to the side", 2000, 0, 0, 10, false},
        {"across the side plane", 230, 0, 0, 20, true},
        {"around the eye", 0, 0, 115, 50, true},
    };
    const ViewFrustum frustum = FrustumOf(down);
    for (const Case& c : cases)
        EXPECT_EQ(frustum.MayShow(BoxAround(c.X, c.Y, c.Z, c.Half)), c.Shows) << c.What;
    EXPECT_FALSE(frustum.MayShow(Box3{})) << "an empty box";
}

TEST(ViewFrustum, NeverLeavesOutWhatShowsAndLeavesOutMuch) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    long long shown = 0, left = 0;
    for (int view = 0; view < 200; ++view) {
        const View v{{float(unit(random) * 4000 - 2000), float(unit(random) * 4000 - 2000),
                      float(unit(random) * 200)},
                     float(unit(random) * 720 - 360), float(unit(random) * 180),
                     20 + unit(random) * 140, 0.5 + unit(random) * 2};
        const ViewFrustum frustum = FrustumOf(v);
        for (int b = 0; b < 200; ++b) {
            const double half = std::pow(10.0, unit(random) * 3 - 1);  // 0.1 to 100
            const double cx = v.Body.X + (unit(random) - 0.5) * 3000;
            const double cy = v.Body.Y + (unit(random) - 0.5) * 3000;
            const double cz = v.Body.Z + (unit(random) - 0.5) * 3000;
            const Box3 box = BoxAround(cx, cy, cz, half);
            const bool mayShow = frustum.MayShow(box);
            (mayShow ? shown : left)++;
            if (mayShow) continue;
            // Corners, centre and points inside: none on the screen.
            for (int s = 0; s < 64; ++s) {
                const double x = cx + (s < 8 ? (s & 1 ? half : -half) : (unit(random) * 2 - 1) * half);
                const double y = cy + (s < 8 ? (s & 2 ? half : -half) : (unit(random) * 2 - 1) * half);
                const double z = cz + (s < 8 ? (s & 4 ? half : -half) : (unit(random) * 2 - 1) * half);
                ASSERT_FALSE(ClearlyOnScreen(v, x, y, z))
                    << "view " << view << " box " << b << " left out a point on the screen";
            }
        }
    }
    EXPECT_GT(left, shown) << "most random boxes around a view lie outside it";
}

TEST(CullView, BoxesTheNearPlaneMayCutAreNearTheEye) {
    // Field of view 90 at aspect 1: the near plane's corners lie
    // 5 * sqrt(3) from the eye.
    EXPECT_NEAR(NearPlaneReach(90, 1, 5), 5 * std::sqrt(3.0), 1e-9);
    CullView view;
    view.Eye = {100, 100, 100};
    view.NearReach = NearPlaneReach(90, 1, 5);
    struct Case {
        const char* What;
        double X, Y, Z, Half;
        bool Near;
    } cases[] = {
        {"around the eye", 100, 100, 100, 1, true},
        {"a face within the near plane's reach", 100, 108, 100, 1, true},
        {"a corner within reach", 106, 106, 106, 1, true},
        {"past the reach", 100, 112, 100, 1, false},
        {"far away", 500, 100, 100, 50, false},
    };
    for (const Case& c : cases) EXPECT_EQ(view.NearEye(BoxAround(c.X, c.Y, c.Z, c.Half)), c.Near) << c.What;
}

TEST(MortonCode, KeepsNearbyPointsTogether) {
    Box3 box;
    box.Add(Vec3f{0, 0, 0});
    box.Add(Vec3f{1024, 1024, 1024});
    EXPECT_EQ(MortonCode({0, 0, 0}, box), 0u);
    EXPECT_EQ(MortonCode({1024, 1024, 1024}, box), (1u << 30) - 1);
    EXPECT_EQ(MortonCode({2048, -5, 0}, box), MortonCode({1024, 0, 0}, box)) << "clamped to the box";
    EXPECT_EQ(MortonCode({std::nanf(""), 0, 0}, box), 0u);
    // The eight octants of the box in order: x is the lowest bit, then y, z.
    EXPECT_LT(MortonCode({100, 100, 100}, box), MortonCode({900, 100, 100}, box));
    EXPECT_LT(MortonCode({900, 100, 100}, box), MortonCode({100, 900, 100}, box));
    EXPECT_LT(MortonCode({900, 900, 100}, box), MortonCode({100, 100, 900}, box));
}

// The depth buffer of a view straight down on a floor: every pixel at the
// floor's depth, as the driver reads it back (GL_UNSIGNED_INT).
struct FloorDepth {
    static constexpr int kWidth = 64, kHeight = 36;
    std::vector<uint32_t> Depth;

    explicit FloorDepth(double floorZ, double eyeZ = 115) {
        const double n = 5, f = 10000, d = eyeZ - floorZ;  // the floor's distance below the eye
        const double ndc = (f + n) / (f - n) - 2 * f * n / ((f - n) * d);
        Depth.assign(std::size_t(kWidth) * kHeight, uint32_t(std::lround((ndc + 1) / 2 * 4294967295.0)));
    }
};

TEST(DepthTiles, HidesOnlyBoxesWhollyBehindWhatWasDrawn) {
    const View down{{0, 0, 100}, 0, 0, 90, 16.0 / 9};
    const ViewFrustum view = FrustumOf(down);
    FloorDepth floor(0);  // the eye at 115 looks down on a floor at 0
    struct Case {
        const char* What;
        double X, Y, Z, Half;
        bool Hidden;
    } cases[] = {
        {"well under the floor", 0, 0, -50, 10, true},
        {"under the floor, off the centre", 250, -30, -200, 5, true},
        {"just under the floor, within the margin", 0, 0, -1.05, 1, false},
        {"through the floor", 0, 0, 0, 5, false},
        {"above the floor", 0, 0, 50, 5, false},
        {"cut by the near plane", 0, 0, 110, 10, false},
        {"behind the eye", 0, 0, 300, 10, false},
    };
    DepthTiles tiles;
    tiles.Build(floor.Depth.data(), FloorDepth::kWidth, FloorDepth::kHeight);
    for (const Case& c : cases)
        EXPECT_EQ(tiles.Hides(BoxAround(c.X, c.Y, c.Z, c.Half), view.Clip), c.Hidden) << c.What;

    // A pixel left clear (the far plane's depth) where a box shows keeps it.
    const double deep[][3] = {{0, 0, -50}, {250, -30, -200}};
    std::vector<uint32_t> holed = floor.Depth;
    holed[std::size_t(FloorDepth::kHeight / 2) * FloorDepth::kWidth + FloorDepth::kWidth / 2] = 0xFFFFFFFFu;
    tiles.Build(holed.data(), FloorDepth::kWidth, FloorDepth::kHeight);
    EXPECT_FALSE(tiles.Hides(BoxAround(deep[0][0], deep[0][1], deep[0][2], 10), view.Clip));
    EXPECT_TRUE(tiles.Hides(BoxAround(deep[1][0], deep[1][1], deep[1][2], 5), view.Clip));

    // Nothing read back: nothing hidden.
    DepthTiles none;
    none.Build(nullptr, 0, 0);
    EXPECT_FALSE(none.Hides(BoxAround(0, 0, -50, 10), view.Clip));
}

}  // namespace

}  // namespace vx
