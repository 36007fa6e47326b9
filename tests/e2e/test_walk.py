"""Walking the bundled level as the ball, without a window: the scripts in
tests/replay are played through `vxtool replay`, and the body's printed
positions must show it resting, walking, being stopped by walls, climbing the
ramp and the steps (by jumping, and walking with the bundled step height),
jumping onto the jump box, and never leaving the level."""
import json
import math
import os
import subprocess
import unittest

import vxe2e as vx

SCRIPTS = os.path.join(vx.SOURCE, "tests", "replay")
RADIUS = 10  # the ball of meshes/boll.gms

# Frames each script is played for (its comment says why).
FRAMES = {
    "rest": 300,
    "walk_north": 250,
    "wall_south": 300,
    "wall_corner_jumps": 500,
    "ramp": 380,
    "steps_down": 700,
    "steps_up": 1000,
    "steps_walk_up": 1000,
    "jump_box": 320,
}

# How far the body may reach past a surface: a wall's plane (it is pushed out
# of what it has entered, so it always reaches in a little) and a floor.
WALL_REACH = 4
FLOOR_REACH = 2
# A body at rest on a horizontal surface: its centre between these heights
# above it (it sinks in a little; the probes push it out again every frame).
REST_LOW, REST_HIGH = RADIUS - 1, RADIUS + 0.5

# Where the body's centre may be, seen from above (x0, x1, y0, y1): the four
# rooms' interiors and the four corridors with their doorways.
FLOOR_PLAN = [
    (0, 512, 0, 512),        # A
    (0, 512, 768, 1280),     # B
    (768, 1280, 768, 1280),  # C
    (768, 1280, 0, 512),     # D
    (192, 320, 512, 768),    # corridor 1, A to B (the ramp)
    (512, 768, 960, 1088),   # corridor 2, B to C (the steps)
    (960, 1088, 512, 768),   # corridor 3, C to D
    (512, 768, 192, 320),    # corridor 4, D to A
]
STEPS = [(528, 584, 64), (584, 640, 48), (640, 696, 32), (696, 752, 16)]  # x0, x1, tread height


def in_plan(x, y):
    return any(x0 <= x <= x1 and y0 <= y <= y1 for x0, x1, y0, y1 in FLOOR_PLAN)


def ramp_height(y):
    return 64.0 * (y - 528) / 224


def floor_height(x, y):
    """Height of the floor (not of furniture) under a point of the plan."""
    if 528 <= x <= 752 and 960 <= y <= 1088:
        return next((top for x0, x1, top in STEPS if x <= x1), 0.0)
    if 192 <= x <= 320 and 528 <= y <= 752:
        return ramp_height(y)
    if x <= 528 and y >= 752:
        return 64.0  # room B and its doorways
    return 0.0


def ceiling_height(x, y):
    if x <= 512 and y >= 768:
        return 256.0  # room B
    if any(x0 <= x <= x1 and y0 <= y <= y1 for x0, x1, y0, y1 in FLOOR_PLAN[:4]):
        return 192.0
    return 160.0  # corridors and doorways


def replay(name):
    """Plays tests/replay/<name>.txt; returns the startup object and one
    object a frame (frame F at index F - 1)."""
    r = subprocess.run([vx.TOOL, "replay", "--frames", str(FRAMES[name]), "--script",
                        os.path.join(SCRIPTS, name + ".txt")],
                       cwd=vx.DATA, capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise AssertionError("vxtool replay %s failed (%d): %s" % (name, r.returncode, r.stderr))
    lines = [json.loads(line) for line in r.stdout.splitlines()]
    return lines[0], lines[1:]


class WalkTest(unittest.TestCase):
    runs = {}

    @classmethod
    def setUpClass(cls):
        if not vx.TOOL or not os.path.exists(vx.TOOL):
            raise AssertionError("VX_TOOL must name the vxtool program (got %r)" % vx.TOOL)
        for name in FRAMES:
            cls.runs[name] = replay(name)

    def frames(self, name):
        start, frames = self.runs[name]
        self.assertEqual(len(frames), FRAMES[name], name)
        return frames

    @staticmethod
    def pos(frames, f):
        return frames[f - 1]["Position"]

    def assertAtRest(self, frames, first, last, surface, what):
        """Frames first..last: still (within 0.05) at rest on a surface."""
        span = [fr["Position"] for fr in frames[first - 1:last]]
        for axis in range(3):
            values = [p[axis] for p in span]
            self.assertLess(max(values) - min(values), 0.05,
                            "%s: axis %d moves by %.3f over frames %d-%d (jitter)"
                            % (what, axis, max(values) - min(values), first, last))
        z = span[-1][2] - surface
        self.assertTrue(REST_LOW <= z <= REST_HIGH,
                        "%s: centre %.3f above the surface at %g, not resting on it" % (what, z, surface))

    def test_every_script_keeps_the_body_inside_the_level(self):
        # Sixteen directions at the radius less the allowed reach: the ball's
        # outline never reaches further than that past any wall.
        ring = [((RADIUS - WALL_REACH) * math.cos(k * math.pi / 8),
                 (RADIUS - WALL_REACH) * math.sin(k * math.pi / 8)) for k in range(16)]
        for name in FRAMES:
            for fr in self.frames(name):
                x, y, z = fr["Position"]
                where = "%s frame %d at (%.2f, %.2f, %.2f)" % (name, fr["frame"], x, y, z)
                self.assertTrue(in_plan(x, y), "%s: centre outside the level" % where)
                for dx, dy in ring:
                    self.assertTrue(in_plan(x + dx, y + dy),
                                    "%s: more than %d into a wall" % (where, WALL_REACH))
                self.assertGreaterEqual(z - RADIUS, floor_height(x, y) - FLOOR_REACH,
                                        "%s: sunk into the floor" % where)
                self.assertLessEqual(z + RADIUS, ceiling_height(x, y) + FLOOR_REACH,
                                     "%s: through the ceiling" % where)

    def test_body_falls_onto_the_floor_and_rests_without_jitter(self):
        start, frames = self.runs["rest"]
        self.assertEqual(start["Position"], [256.0, 96.0, 24.0])
        self.assertFalse(frames[0]["Collided"], "the body starts in the air")
        # It falls straight down, lands and then stays put for 200 frames.
        landed = next(fr["frame"] for fr in frames if fr["Collided"])
        self.assertLess(landed, 40)
        self.assertAtRest(frames, 100, 300, 0.0, "rest")
        for fr in frames[99:]:
            self.assertTrue(fr["Collided"], "frame %d: lost the floor" % fr["frame"])
            self.assertAlmostEqual(fr["Position"][0], 256.0, delta=0.05)
            self.assertAlmostEqual(fr["Position"][1], 96.0, delta=0.05)

    def test_walking_north_keeps_a_steady_comfortable_pace_and_stops_when_let_go(self):
        frames = self.frames("walk_north")
        p80, p140 = self.pos(frames, 80), self.pos(frames, 140)
        speed = (p140[1] - p80[1]) / 60
        self.assertTrue(2 <= speed <= 4, "walks %.3f a frame" % speed)
        self.assertAlmostEqual(p140[0], 256.0, delta=0.5, msg="heading 0 walks along +Y only")
        for fr in frames[79:140]:
            self.assertTrue(REST_LOW <= fr["Position"][2] <= REST_HIGH, "rolls along the floor")
        # Let go at frame 140: friction stops it within a few body lengths.
        self.assertAtRest(frames, 200, 250, 0.0, "after walking")
        slide = self.pos(frames, 250)[1] - p140[1]
        self.assertTrue(0 < slide < 20, "slides %.2f after letting go" % slide)

    def test_a_wall_stops_the_body_running_into_it(self):
        frames = self.frames("wall_south")
        ys = [fr["Position"][1] for fr in frames]
        contact = next(i for i, y in enumerate(ys) if y - RADIUS < 1)
        self.assertGreaterEqual(len(ys) - contact, 200, "pushes against the wall for 200 frames")
        approach = max(ys[i - 1] - ys[i] for i in range(contact - 10, contact))
        self.assertGreater(approach, 2.5, "hits the wall at full walking speed")
        deepest = min(ys)
        self.assertGreater(deepest - RADIUS, -3,
                           "the ball reached %.2f past the wall's plane y = 0" % (RADIUS - deepest))
        # Held there: still, with the ball just inside the plane.
        self.assertAtRest(frames, 200, 300, 0.0, "pressed against the wall")
        self.assertTrue(RADIUS - 3 < ys[-1] < RADIUS, ys[-1])

    def test_a_running_jump_into_a_corner_stays_out_of_both_walls(self):
        frames = self.frames("wall_corner_jumps")
        speeds = [math.hypot(*fr["Velocity"][:2]) for fr in frames]
        self.assertGreater(max(speeds), 3, "runs at the diagonal speed")
        for fr in frames:
            x, y, z = fr["Position"]
            self.assertGreater(x - RADIUS, -3, "frame %d: %.2f into the west wall" % (fr["frame"], RADIUS - x))
            self.assertGreater(y - RADIUS, -3, "frame %d: %.2f into the south wall" % (fr["frame"], RADIUS - y))
        last = frames[-200:]
        self.assertTrue(all(fr["Position"][0] < 12 and fr["Position"][1] < 12 for fr in last),
                        "held in the corner")
        self.assertGreater(max(fr["Position"][2] for fr in last), 20, "still jumping in the corner")

    def test_the_ramp_is_climbed_into_room_b(self):
        frames = self.frames("ramp")
        on_ramp = [fr for fr in frames if 540 < fr["Position"][1] < 740]
        self.assertGreater(len(on_ramp), 50)
        for fr in on_ramp:
            x, y, z = fr["Position"]
            above = z - ramp_height(y)
            # On a slope of 16 degrees the centre stands 10.4 above the surface straight below it.
            self.assertTrue(RADIUS - 1 <= above <= RADIUS + 1.5,
                            "frame %d: %.2f above the ramp at y %.1f" % (fr["frame"], above, y))
        zs = [fr["Position"][2] for fr in on_ramp]
        self.assertTrue(all(b >= a - 0.05 for a, b in zip(zs, zs[1:])), "climbs steadily")
        x, y, z = self.pos(frames, FRAMES["ramp"])
        self.assertGreater(y, 768 + RADIUS, "ends in room B")
        self.assertAtRest(frames, 330, 380, 64.0, "on room B's floor")

    def test_the_steps_are_walked_down_from_room_b_into_room_c(self):
        frames = self.frames("steps_down")
        self.assertAtRest(frames, 380, 389, 64.0, "in room B before the steps")
        in_corridor = [fr for fr in frames if 528 < fr["Position"][0] < 768]
        self.assertGreater(len(in_corridor), 20)
        for fr in in_corridor:
            x, y, z = fr["Position"]
            self.assertTrue(960 + RADIUS - WALL_REACH < y < 1088 - RADIUS + WALL_REACH, "in the corridor")
            self.assertLess(z, 64 + REST_HIGH + 0.5, "frame %d: bounced up at x %.1f" % (fr["frame"], x))
        # Each tread is passed at its height or below: down, step by step.
        for x0, x1, top in STEPS:
            over = [fr["Position"][2] for fr in in_corridor if x0 + RADIUS < fr["Position"][0] < x1]
            self.assertTrue(over, "passes over the step at %g" % top)
            self.assertLess(min(over), top + RADIUS + 2)
        x, y, z = self.pos(frames, FRAMES["steps_down"])
        self.assertGreater(x, 768 + RADIUS, "ends in room C")
        self.assertAtRest(frames, 660, 700, 0.0, "on room C's floor")

    def test_the_steps_are_climbed_back_into_room_b_by_jumping(self):
        frames = self.frames("steps_up")
        self.assertAtRest(frames, 660, 679, 0.0, "on room C's floor before turning")
        x, y, z = self.pos(frames, 679)
        self.assertGreater(x, 768 + RADIUS, "starts in room C")
        # Going west, the body is never lower than the tread it has reached.
        climbing = [fr["Position"] for fr in frames[679:]]
        for (x0, x1, top) in STEPS:
            passed = [i for i, p in enumerate(climbing) if p[0] < x0]
            self.assertTrue(passed, "gets past the step at %g" % top)
            self.assertTrue(all(p[2] - RADIUS > top - FLOOR_REACH for p in climbing[passed[0]:]),
                            "falls back below the step at %g" % top)
        x, y, z = self.pos(frames, FRAMES["steps_up"])
        self.assertLess(x, 512 - RADIUS, "ends in room B")
        self.assertAtRest(frames, 900, 1000, 64.0, "on room B's floor")

    def test_the_steps_are_walked_up_into_room_b_without_jumping(self):
        frames = self.frames("steps_walk_up")
        self.assertAtRest(frames, 660, 679, 0.0, "on room C's floor before turning")
        climbing = [fr["Position"] for fr in frames[679:]]
        # Each step is stepped up onto at walking pace: the body passes over
        # every tread at its height, never falls back below a tread it has
        # reached, and keeps walking (at least 2 a frame) all the way.
        for (x0, x1, top) in STEPS:
            over = [p for p in climbing if x0 + RADIUS < p[0] < x1 - RADIUS]
            self.assertTrue(over, "walks over the step at %g" % top)
            for p in over:
                self.assertTrue(REST_LOW <= p[2] - top <= REST_HIGH + 0.5,
                                "%.2f above the step at %g" % (p[2] - top, top))
            passed = [i for i, p in enumerate(climbing) if p[0] < x0]
            self.assertTrue(all(p[2] - RADIUS > top - FLOOR_REACH for p in climbing[passed[0]:]),
                            "falls back below the step at %g" % top)
        xs = [p[0] for p in climbing]
        top_reached = next(i for i, x in enumerate(xs) if x < 512 - RADIUS)
        self.assertLess(top_reached, 160, "reaches room B in %d frames (422 units)" % top_reached)
        for a, b in zip(xs[20:top_reached], xs[21:top_reached + 1]):
            self.assertGreater(a - b, 2, "slows down on the stairs")
        self.assertAtRest(frames, 950, 1000, 64.0, "on room B's floor")

    def test_a_jump_lands_the_body_on_the_jump_box(self):
        frames = self.frames("jump_box")
        x, y, z = self.pos(frames, 179)
        self.assertLess(y + RADIUS, 160, "stands south of the box before jumping")
        self.assertAtRest(frames, 170, 179, 0.0, "before the jump")
        x, y, z = self.pos(frames, FRAMES["jump_box"])
        self.assertTrue(64 < x < 128 and 160 < y < 224, "lands over the box top at (%.1f, %.1f)" % (x, y))
        self.assertAtRest(frames, 270, 320, 32.0, "on the jump box")


if __name__ == "__main__":
    unittest.main()
