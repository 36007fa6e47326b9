// The geometry functions are defined down to the last bit: each case below is
// either a documented worked value or a value chosen so that rounding at any
// other point (or not rounding at a required one) gives a different float.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geometry/Geometry.h"

namespace vx {

namespace {

// Compares the geometry routines with exact expected floats, without any tolerance. Most tests run
// a table of rows through one function and judge the result with the Same overloads, for which NaN
// is an ordinary expected value. Hex literals give the exact bits of an operand, so a routine that
// rounds at a different step gets a neighbouring float and fails its row. Degenerate input such as
// zero areas, zero lengths and infinities is listed with the NaN or infinity it must give, so a
// guard added to a routine shows up here as a failure.
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// Exact equality, with NaN equal to NaN.
::testing::AssertionResult Same(float expected, float actual) {
    // NaN needs its own test because NaN == NaN is false. The == on the right also takes 0 and -0
    // as equal, so the sign of a zero result is not checked.
    if ((std::isnan(expected) && std::isnan(actual)) || expected == actual)
        return ::testing::AssertionSuccess();
    // Hex output shows the exact bits: two floats one step apart would often print as the same
    // six-digit decimal.
    return ::testing::AssertionFailure() << "expected " << std::hexfloat << expected << ", got "
                                         << actual;
}

::testing::AssertionResult Same(const Vec3f& e, const Vec3f& a) {
    // A component is compared only while the ones before it matched. On a mismatch the
    // single-component message is dropped and the whole vectors are printed instead.
    auto r = Same(e.X, a.X);
    if (r) r = Same(e.Y, a.Y);
    if (r) r = Same(e.Z, a.Z);
    if (r) return r;
    return ::testing::AssertionFailure()
           << std::hexfloat << "expected (" << e.X << ", " << e.Y << ", " << e.Z << "), got ("
           << a.X << ", " << a.Y << ", " << a.Z << ")";
}

TEST(Swaps, ExchangeWholeRecords) {
    uint8_t a = 1, b = 200;
    SwapByte(a, b);
    EXPECT_EQ(a, 200);
    EXPECT_EQ(b, 1);

    // -4 is negative and 70000 does not fit 16 bits, so indexes copied through an unsigned or a
    // narrower type would come back changed.
    TriangleIndices p{{1, 2, 3}}, q{{-4, 70000, 6}};
    SwapTriIndex(p, q);
    EXPECT_EQ(p[0], -4);
    EXPECT_EQ(p[1], 70000);
    EXPECT_EQ(p[2], 6);
    EXPECT_EQ(q[0], 1);
    EXPECT_EQ(q[2], 3);

    // The NaN must travel with the record. Same is used below because a plain comparison would
    // reject it even after a correct swap.
    Vec3f u{1, 2, 3}, w{4, NaN, 6};
    SwapVector(u, w);
    EXPECT_TRUE(Same(Vec3f{4, NaN, 6}, u));
    EXPECT_TRUE(Same(Vec3f{1, 2, 3}, w));
}

// One row: the corners in winding order and the unit normal they must give. Exchanging two corners
// flips the sign of the normal.
struct NormalCase {
    const char* name;
    Vec3f P1, P2, P3, expected;
};

TEST(TriangleNormal, Table) {
    // In the first row the edges (1,0,0) and (0,1,0) have the cross product (0,0,1); with the last
    // two corners exchanged it is (0,0,-1). Equal or collinear corners give a zero cross product,
    // and dividing by its zero length gives NaN in each component. Callers get that NaN instead of
    // an error.
    const std::vector<NormalCase> cases = {
        {"counter-clockwise from above", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"clockwise from above", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {"two equal corners", {1, 2, 3}, {1, 2, 3}, {4, 5, 6}, {NaN, NaN, NaN}},
        {"collinear corners", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {NaN, NaN, NaN}},
        // Differences rounded before the cross product.
        {"rounded edges",
         {0x1.5d3942p-1f, -0x1.a0dcd2p-5f, -0x1.a5dd7ap-8f},
         {-0x1.aeda9p-2f, 0x1.59566cp+1f, 0x1.a56ba2p+7f},
         {0x1.13f534p-8f, 0x1.cefd72p-12f, -0x1.9f250ep+9f},
         {-0x1.d0dd5cp-1f, -0x1.ad2914p-2f, 0x1.770dbcp-11f}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Same(c.expected, TriangleNormal(c.P1, c.P2, c.P3))) << c.name;
}

TEST(CrossProduct, ComponentsFormedInDoubleAndRounded) {
    Vec3f R;
    CrossProduct({1, 0, 0}, {0, 1, 0}, R);
    EXPECT_TRUE(Same(Vec3f{0, 0, 1}, R));
    // Rounding each product to float first gives a different result.
    CrossProduct({-0x1.0a9626p-8f, -0x1.42d808p-2f, -0x1.37f8aep-12f},
                 {-0x1.13f9d8p+0f, -0x1.184a6ap-14f, 0x1.bfbed8p-13f}, R);
    EXPECT_TRUE(Same(Vec3f{-0x1.1a694ap-14f, 0x1.5139bcp-12f, -0x1.5c0912p-2f}, R));
    // The result may be one of the inputs.
    Vec3f A{1, 0, 0};
    // Here the output is also the first operand, so the function may not overwrite A while it
    // still needs it. If A.X were set to its new value 0 first, Z would become 0*1 - 0*0 = 0
    // instead of 1*1 - 0*0 = 1.
    CrossProduct(A, {0, 1, 0}, A);
    EXPECT_TRUE(Same(Vec3f{0, 0, 1}, A));
}

TEST(Normalize, DividesByTheLengthRoundedToFloat) {
    struct Case {
        Vec3f in, expected;
    };
    // (3,0,4) has length 5 and gives (0.6, 0, 0.8). With an infinite X the length is infinite too:
    // Inf/Inf is NaN, while 0/Inf stays 0, so only X is lost.
    const std::vector<Case> cases = {
        {{3, 0, 4}, {0.6f, 0, 0.8f}},
        // Dividing by the unrounded length gives a different float.
        {{-0x1.2550bap-3f, 0x1.2d822ep+6f, -0x1.fe454p-2f},
         {-0x1.f2133cp-10f, 0x1.fffce6p-1f, -0x1.b13df4p-8f}},
        {{0, 0, 0}, {NaN, NaN, NaN}},  // no test for a zero length
        {{Inf, 0, 0}, {NaN, 0, 0}},
    };
    for (const auto& c : cases) {
        // Normalize changes its argument in place and the rows are const, hence the copy.
        Vec3f v = c.in;
        Normalize(v);
        EXPECT_TRUE(Same(c.expected, v));
    }
}

TEST(PlaneSide, SignedDistance) {
    struct Case {
        const char* name;
        Vec3f planePoint, normal, point;
        float expected;
    };
    // The value is the dot product of (point - planePoint) with the normal. For "behind" that is
    // -3*0.6 + -4*0.8 + 100*0 = -5, negative on the side the normal points away from. It is not
    // divided by the normal's length, so it is a true distance only for a unit normal; the normal
    // in the last row is about 88 long.
    const std::vector<Case> cases = {
        {"on the plane", {1, 2, 3}, {0, 0, 1}, {5, -7, 3}, 0},
        {"one unit along the normal", {1, 2, 3}, {0, 0, 1}, {1, 2, 4}, 1},
        {"behind", {0, 0, 0}, {0.6f, 0.8f, 0}, {-3, -4, 100}, -5},
        {"NaN normal", {0, 0, 0}, {NaN, NaN, NaN}, {1, 1, 1}, NaN},
        // Differences rounded, the sum in double: both other choices differ.
        {"rounding",
         {-0x1.b7caeap+11f, 0x1.b38cf6p+9f, 0x1.c4b558p-11f},
         {-0x1.8d9866p-12f, 0x1.a47d58p-11f, -0x1.5feaaep+6f},
         {-0x1.23f41ep+13f, -0x1.2f2f22p-8f, 0x1.96a196p-9f},
         0x1.5011b6p+0f},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Same(c.expected, PlaneSide(c.planePoint, c.normal, c.point))) << c.name;
}

TEST(LinePlaneIntersection, Table) {
    struct Case {
        const char* name;
        Vec3f P1, P2, planePoint, normal;
        bool hit;
        Vec3f point;  // expected Point (the sentinel when no hit)
    };
    // When there is no hit, the function must leave the output point as it was, so these values
    // have to come back unchanged.
    const Vec3f sentinel{7, 8, 9};
    // The points define an endless line, not a segment: in the first row both lie above the plane
    // and the hit is behind P1. In "oblique" Z runs from -1 to 1, so the plane Z = 0 is met
    // halfway, at (1,0,0). A line lying in the plane counts as no hit, just like a parallel one.
    const std::vector<Case> cases = {
        {"both ends above: the extended line", {0, 0, 1}, {0, 0, 2}, {0, 0, 0}, {0, 0, 1}, true,
         {0, 0, 0}},
        {"segment crossing", {2, 3, -1}, {2, 3, 3}, {0, 0, 0}, {0, 0, 1}, true, {2, 3, 0}},
        {"oblique", {0, 0, -1}, {2, 0, 1}, {5, 5, 0}, {0, 0, 1}, true, {1, 0, 0}},
        {"parallel", {0, 0, 1}, {5, 3, 1}, {0, 0, 0}, {0, 0, 1}, false, sentinel},
        {"in the plane", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, false, sentinel},
        {"NaN normal of a zero-area triangle", {0, 0, -1}, {0, 0, 1}, {0, 0, 0},
         {NaN, NaN, NaN}, false, sentinel},
        {"same points: no direction", {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0, 0, 1}, false,
         sentinel},
        // (P2 - PlanePoint) is not rounded before D is taken from it.
        {"rounding of the direction",
         {-0x1.030b6ap+2f, 0x1.44b258p-1f, 0x1.3388f2p+5f},
         {0x1.5470dap+10f, -0x1.b6e112p-11f, 0x1.300004p+3f},
         {0x1.1a12ccp+10f, -0x1.ceddaep+9f, -0x1.87155ep+12f},
         {-0x1.bfac4p+12f, -0x1.393a32p-14f, -0x1.c99d22p-11f},
         true,
         {0x1.1a12cp+10f, 0x1.b92bdep-4f, 0x1.ce5046p+3f}},
    };
    for (const auto& c : cases) {
        // Starting from the opposite of the expected answer makes the row fail if the function
        // returns without setting hit.
        bool hit = !c.hit;
        Vec3f point = sentinel;
        LinePlaneIntersection(c.P1, c.P2, c.planePoint, c.normal, hit, point);
        EXPECT_EQ(c.hit, hit) << c.name;
        EXPECT_TRUE(Same(c.point, point)) << c.name;
    }
}

// In the last check a running sum kept in float would stay at 16777216: adding 1 is a tie that
// rounds back to the even neighbour, and so is adding the second 1. The infinite operand gives NaN
// because Inf * 0 is NaN.
TEST(Dot3, SumInDoubleRoundedOnce) {
    EXPECT_TRUE(Same(32, Dot3(1, 2, 3, 4, 5, 6)));
    EXPECT_TRUE(Same(0x1.caca2cp+11f, Dot3(-0x1.777694p+8f, -0x1.2b2a42p-4f, -0x1.af390cp+1f,
                                           -0x1.e4c8ccp+3f, 0x1.60d62ap-10f, 0x1.2b778ep+9f)));
    EXPECT_TRUE(Same(NaN, Dot3(Inf, 0, 0, 0, 0, 0)));
    // 2^24 + 1 is not a float; only the final sum is rounded.
    EXPECT_TRUE(Same(16777218.0f, Dot3(16777216.0f, 1, 1, 1, 1, 1)));
}

TEST(IsBetween, BothBoundsExcludedEitherOrder) {
    struct Case {
        float A, B, C;
        bool expected;
    };
    // The bounds may come in descending order, as in 3, 1. Equal bounds enclose nothing, so 2 is
    // not between 2 and 2, and a NaN in a bound or in the value gives false.
    const std::vector<Case> cases = {
        {1, 3, 2, true},  {3, 1, 2, true},   {1, 3, 1, false}, {1, 3, 3, false},
        {2, 2, 2, false}, {3, 1, 3, false},  {1, 3, 0, false}, {1, 3, 4, false},
        {1, 3, NaN, false}, {NaN, 3, 2, false}, {-Inf, Inf, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, IsBetween(c.A, c.B, c.C)) << c.A << " " << c.B << " " << c.C;
}

TEST(Distance3, DifferencesRoundedFirst) {
    EXPECT_TRUE(Same(5, Distance3(1, 1, 1, 4, 5, 1)));
    EXPECT_TRUE(Same(0x1.750282p+10f, Distance3(-0x1.73b05ap+10f, -0x1.7b6be2p-8f, 0x1.193aeap+2f,
                                                0x1.4e94b8p+2f, -0x1.57b476p-1f,
                                                -0x1.103f2ep+3f)));
    EXPECT_TRUE(Same(Inf, Distance3(0, 0, 0, Inf, 0, 0)));
}

TEST(PointInTriangle2D, Table) {
    struct Case {
        const char* name;
        float AX, AY, BX, BY, CX, CY, PX, PY;
        bool expected;
    };
    // A point on the line through an edge is accepted even far outside the triangle: for (0,0),
    // (1,0), (0,1) the point (5,0) passes and (5,-0.5) does not. Rounding widens that line a
    // little: 1e-20 * 1e-30 = 1e-50 is below the smallest float denormal and becomes zero, whereas
    // 1e-20 * 1e-20 = 1e-40 survives as a denormal.
    const std::vector<Case> cases = {
        {"inside", 0, 0, 1, 0, 0, 1, 0.25f, 0.25f, true},
        {"inside, other winding", 0, 0, 0, 1, 1, 0, 0.25f, 0.25f, true},
        {"outside", 0, 0, 1, 0, 0, 1, 1, 1, false},
        {"outside, other winding", 0, 0, 0, 1, 1, 0, 1, 1, false},
        {"on an edge", 0, 0, 1, 0, 0, 1, 0.5f, 0, true},
        {"on a corner", 0, 0, 1, 0, 0, 1, 1, 0, true},
        {"on the extension of an edge", 0, 0, 1, 0, 0, 1, 5, 0, true},
        {"beside the extension", 0, 0, 1, 0, 0, 1, 5, -0.5f, false},
        // The first product is 1e-50 in double: zero once rounded to float.
        {"product that rounds to zero", 0, 0, 1e-20f, 0, 0, 1, 5, 1e-30f, true},
        {"product that stays a denormal", 0, 0, 1e-20f, 0, 0, 1, 5, 1e-20f, false},
        {"zero-area triangle, any point on its line", 0, 0, 1, 1, 2, 2, 9, 9, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected,
                  PointInTriangle2D(c.AX, c.AY, c.BX, c.BY, c.CX, c.CY, c.PX, c.PY))
            << c.name;
}

TEST(BoxesOverlap, Table) {
    struct Box {
        float X1, Y1, Z1, X2, Y2, Z2;
    };
    struct Case {
        const char* name;
        Box A, B;
        bool expected;
    };
    // Boxes overlap unless some axis shows a real gap, so shared faces and corners count: 1
    // against 1 touches, 1 against 1.5 is apart. The two corners of a box may come in either
    // order. Comparisons with NaN are false, so a NaN extent cannot show a gap and the other axes
    // decide.
    const std::vector<Case> cases = {
        {"touching faces", {0, 0, 0, 1, 1, 1}, {1, 0, 0, 2, 1, 1}, true},
        {"apart on X", {0, 0, 0, 1, 1, 1}, {1.5f, 0, 0, 2, 1, 1}, false},
        {"apart on X, corners swapped", {1, 1, 1, 0, 0, 0}, {2, 1, 1, 1.5f, 0, 0}, false},
        {"touching, corners swapped", {1, 1, 1, 0, 0, 0}, {2, 0, 1, 1, 1, 0}, true},
        {"B before A on Y", {0, 5, 0, 1, 6, 1}, {0, 0, 0, 1, 1, 1}, false},
        {"apart on Z only", {0, 0, 0, 1, 1, 1}, {0, 0, 2, 1, 1, 3}, false},
        {"touching corner", {0, 0, 0, 1, 1, 1}, {1, 1, 1, 2, 2, 2}, true},
        {"one inside the other", {0, 0, 0, 10, 10, 10}, {4, 4, 4, 5, 5, 5}, true},
        {"flat box through another", {0, 0, 0, 1, 1, 1}, {0.5f, -1, -1, 0.5f, 2, 2}, true},
        {"two points, equal", {3, 3, 3, 3, 3, 3}, {3, 3, 3, 3, 3, 3}, true},
        {"two points, apart", {3, 3, 3, 3, 3, 3}, {3, 3, 4, 3, 3, 4}, false},
        {"NaN never separates", {NaN, 0, 0, NaN, 1, 1}, {5, 0, 0, 6, 1, 1}, true},
    };
    for (const auto& c : cases) {
        const Box &a = c.A, &b = c.B;
        EXPECT_EQ(c.expected, BoxesOverlap(a.X1, a.Y1, a.Z1, a.X2, a.Y2, a.Z2, b.X1, b.Y1, b.Z1,
                                           b.X2, b.Y2, b.Z2))
            << c.name;
        // The answer may not depend on which box comes first, so each row also runs with the boxes
        // exchanged.
        EXPECT_EQ(c.expected, BoxesOverlap(b.X1, b.Y1, b.Z1, b.X2, b.Y2, b.Z2, a.X1, a.Y1, a.Z1,
                                           a.X2, a.Y2, a.Z2))
            << c.name << " (boxes exchanged)";
    }
}

TEST(TriangleAreaAndHeight, Table) {
    // Sides 3, 4, 5 have the half perimeter 6, and the root of 6*3*2*1 = 36 is 6. The height over
    // a base of 5 is then 2*6/5 = 2.4.
    EXPECT_TRUE(Same(6, TriangleArea(3, 4, 5)));
    EXPECT_TRUE(Same(2.4f, TriangleHeight(6, 5)));
    // The half perimeter is rounded to float before the product.
    EXPECT_TRUE(
        Same(0x1.ee8edap+0f, TriangleArea(0x1.51dd84p+2f, 0x1.410338p+2f, 0x1.985deep-1f)));
    EXPECT_TRUE(Same(0, TriangleArea(1, 1, 2)));      // flat
    // The half perimeter is 3.5, so the factor for the side of 5 is -1.5 and the root is taken of
    // a negative number. Sides that cannot form a triangle are thus reported as NaN, not as zero.
    EXPECT_TRUE(Same(NaN, TriangleArea(1, 1, 5)));    // negative radicand
    // A zero base is divided by as it stands: the sign of the area picks the infinity, and 0/0
    // gives NaN.
    EXPECT_TRUE(Same(Inf, TriangleHeight(6, 0)));
    EXPECT_TRUE(Same(-Inf, TriangleHeight(-6, 0)));
    EXPECT_TRUE(Same(NaN, TriangleHeight(0, 0)));
    EXPECT_TRUE(Same(NaN, TriangleHeight(NaN, 5)));
}

}  // namespace

}  // namespace vx
