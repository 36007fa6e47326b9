// Respawn (VX_RSPWN): the body that has fallen out of the level through the
// no-collision key is put back at its start, still, with the start view, and
// lands there as it did at the start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "player/PlayerBody.h"
#include "tests/support/DataPath.h"
#include "tests/support/MeshBuilder.h"
#include "world/World.h"

namespace vx {

namespace {

// The bundled ball and physics on a floor slab (top at 0), keys C (no
// collision), W (forward) and R (respawn); start (0, 0, 24), view 30, -80,
// set as LoadBody sets them.
class Respawn : public ::testing::Test {
protected:
    void SetUp() override {
        w.Scene.Meshes.push_back(vx::test::MakeCube({-300, -300, -16}, {300, 300, 0}));
        w.Player.LoadBody(test::DataPath("meshes/boll.gms"));
        w.Player.ReadSettings(test::DataPath("VXcfg.txt"));
        w.Player.Position = {0, 0, 24};
        w.Bindings[kKeyNoCollision] = 'C';
        w.Bindings[kKeyStepForward] = 'W';
        w.MoreBindings[kKeyRespawn] = 'R';
        w.StartPosition = w.Player.Position;
        w.StartHeading = w.Heading = 30;
        w.StartPitch = w.Pitch = -80;
    }
    void Frames(int n) {
        for (int f = 0; f < n; ++f) {
            w.MouseLook(0, 0, 0, 0);
            w.Step();
        }
    }
    World w;
};

TEST_F(Respawn, PutsTheBodyBackAtItsStartStillWithTheStartView) {
    // Fall onto the floor, walk, then fall through it with C held.
    Frames(60);
    ASSERT_TRUE(w.Collided);
    w.KeyDown('W');
    w.KeyDown('C');
    w.MouseLook(40, -30, 0, 0);  // and turn the view
    Frames(40);
    w.KeyUp('C');
    Frames(40);
    ASSERT_LT(w.Player.Position.Z, -200) << "fell out of the level";
    ASSERT_FALSE(w.Collided);

    EXPECT_EQ(w.KeyPress('r'), unsigned(kNoCommand));  // typed lower case: upper-cased
    EXPECT_EQ(w.Player.Position.X, 0.0f);
    EXPECT_EQ(w.Player.Position.Y, 0.0f);
    EXPECT_EQ(w.Player.Position.Z, 24.0f);
    EXPECT_EQ(w.Player.Velocity.X, 0.0f);
    EXPECT_EQ(w.Player.Velocity.Y, 0.0f);
    EXPECT_EQ(w.Player.Velocity.Z, 0.0f);
    EXPECT_EQ(w.Heading, 30.0f);
    EXPECT_EQ(w.Pitch, -80.0f);
    EXPECT_FALSE(w.Collided) << "in the air, as at the start";
    for (uint8_t mark : w.Player.VertexMarks) EXPECT_EQ(mark, 0);

    // W is still held: it walks off from the start and lands on the floor.
    Frames(60);
    EXPECT_TRUE(w.Collided);
    EXPECT_NEAR(w.Player.Position.Z, 9.6f, 0.5f) << "resting on the floor";
}

TEST_F(Respawn, FromTheStartIsTheStartRun) {
    // A respawn right at the start changes nothing the frames depend on: the
    // same positions as a body never respawned.
    World fresh = w;
    w.KeyPress('R');
    for (int f = 0; f < 80; ++f) {
        w.Step();
        fresh.Step();
        ASSERT_EQ(w.Player.Position.Z, fresh.Player.Position.Z) << "frame " << f;
    }
}

TEST_F(Respawn, NeedsItsKey) {
    w.MoreBindings[kKeyRespawn] = 0;  // not bound: no key respawns
    Frames(60);
    const Vec3f rest = w.Player.Position;
    for (int key = 1; key < 256; ++key) w.KeyPress(uint8_t(key));
    w.KeyPress(0);
    EXPECT_EQ(w.Player.Position.Z, rest.Z);
    EXPECT_TRUE(w.Collided);
}

}  // namespace

}  // namespace vx
