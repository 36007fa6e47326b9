"""The lightmap atlas (video setting ENB_ATLS 1) against one lightmap texture
per triangle (ENB_ATLS 0), and the atlas drawn from vertex arrays (ENB_VBOS 1)
against the atlas drawn vertex by vertex: the bundled level, the body held
still, the same views reached with the same mouse motion; the screens
compared pixel by pixel.

Close up the lightmaps are magnified (level 0 only), where the atlas samples
the same texels with the same weights: at most a few pixels differ by a unit,
from the rasteriser interpolating page coordinates of larger magnitude. At a
distance the coarser mipmap levels of a page mix neighbouring maps where a
map's own chain has run out of texels (or wraps around at its edge), so a
few more pixels differ, slightly."""
import os
import sys
import tempfile
import time
import unittest

import vxe2e as vx

# Cumulative mouse motion in pixels (0.3 degree each) from the start view,
# which looks straight down at the floor (pitch 0).
VIEWS = [
    ("close up, floor below", None),
    ("level ahead", ("0", "-150")),   # two moves: pitch -90, looking
    ("level ahead.", ("0", "-150")),  # horizontally along +Y
    ("level behind", ("600", "0")),   # heading 180
]
KEYS_OFF = "lightmaps off"


def level_copy(tmp, name, atlas, vertex_arrays=False):
    """The bundled level with the body fixed in the air above the floor
    (no gravity), so both runs see it from exactly the same place."""
    dest = os.path.join(tmp, name)
    import shutil
    shutil.copytree(vx.DATA, dest)
    cfg = os.path.join(dest, "VXcfg.txt")
    with open(cfg) as f:
        lines = f.read().splitlines()
    out = []
    for line in lines:
        if line.startswith("/set_grv"):
            line = "/set_grv 0 0 0"
        elif line.startswith("/set_cen"):
            line = "/set_cen 256 96 40"
        elif line.startswith(("/ENB_ATLS", "/ENB_VBOS", "/ENB_CULL", "/set_vew")):
            continue
        out.append(line)
    out.append("/set_vew 0 0")  # the start view the views above turn from
    out.append("/ENB_ATLS %d" % atlas)
    out.append("/ENB_VBOS %d" % (1 if vertex_arrays else 0))
    out.append("/ENB_CULL 0")  # culled against whole: test_culling
    with open(cfg, "w") as f:
        f.write("\n".join(out) + "\n")
    return dest


def start(level):
    """The program with its window shown. An X server without clients resets
    itself and refuses connections for a moment (Xvfb does, unless started
    with -noreset), so a start that finds no display is tried again; X11 only,
    so that SDL does not fall back to drawing off screen."""
    for attempt in range(3):
        vx.xdotool("mousemove", "640", "360")
        engine = vx.Engine(level, {"SDL_VIDEODRIVER": "x11"})
        try:
            engine.wait_window()
            return engine
        except AssertionError:
            err = engine.stderr()
            engine.kill()
            if attempt == 2 or "x11 not available" not in err:
                raise
            time.sleep(1)


def run_views(level):
    engine = start(level)
    shots = {}
    try:
        time.sleep(1.5)
        for name, move in VIEWS:
            if move:
                vx.xdotool("mousemove_relative", "--", *move)
                time.sleep(1.5)
            shots[name] = vx.Screen()
        vx.xdotool("key", "0")
        time.sleep(1.5)
        shots[KEYS_OFF] = vx.Screen()
        vx.xdotool("key", "Escape")
        if engine.wait_exit() != 0:
            raise AssertionError("vxengine failed: " + engine.stderr())
    finally:
        engine.kill()
    return shots


def in_overlay(x, y):
    # Text lines 0 and 1 (title, renderer and frame rate) span the width;
    # lines 2 to 8 are short.
    return 16 <= y < 48 or (48 <= y < 176 and x < 320)


def compare(a, b):
    """(differing pixels, pixels compared, largest channel difference, mean
    absolute channel difference) outside the overlay text."""
    d = n = largest = total = 0
    w = a.width
    for y in range(a.height):
        row = y * w * 3
        pa = a.pixels[row:row + w * 3]
        pb = b.pixels[row:row + w * 3]
        if pa == pb:
            n += sum(1 for x in range(w) if not in_overlay(x, y))
            continue
        for x in range(w):
            if in_overlay(x, y):
                continue
            n += 1
            i = x * 3
            diff = max(abs(pa[i] - pb[i]), abs(pa[i + 1] - pb[i + 1]), abs(pa[i + 2] - pb[i + 2]))
            if diff:
                d += 1
                largest = max(largest, diff)
                total += abs(pa[i] - pb[i]) + abs(pa[i + 1] - pb[i + 1]) + abs(pa[i + 2] - pb[i + 2])
    return d, n, largest, total / (3.0 * n)


class AtlasPictureTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.per_triangle = run_views(level_copy(cls.tmp.name, "per-triangle", 0))
        cls.atlas = run_views(level_copy(cls.tmp.name, "atlas", 1))
        cls.arrays = run_views(level_copy(cls.tmp.name, "vertex arrays", 1, True))
        cls.results = {}
        for name in [v[0] for v in VIEWS] + [KEYS_OFF]:
            cls.results[name] = compare(cls.per_triangle[name], cls.atlas[name])
            d, n, largest, mean = cls.results[name]
            sys.stderr.write("atlas vs per triangle, %-22s %6d of %d pixels differ "
                             "(%.4f%%), largest difference %d, mean %.5f\n"
                             % (name + ":", d, n, 100.0 * d / n, largest, mean))
            cls.results["arrays " + name] = compare(cls.atlas[name], cls.arrays[name])

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_views_are_real_and_distinct(self):
        shots = self.per_triangle
        for name, _ in VIEWS:
            self.assertGreater(shots[name].distinct_colours(), 50, name)
        # The mouse turned the view: looking down differs from looking ahead.
        self.assertGreater(shots["close up, floor below"].diff_fraction(shots["level ahead"]), 0.5)
        self.assertGreater(shots["level ahead"].diff_fraction(shots["level behind"]), 0.5)
        # The second half of the pitch move went through before the shot.
        self.assertGreater(shots["level ahead"].diff_fraction(shots["level ahead."]), 0.5)

    def test_close_up_the_same_picture(self):
        d, n, largest, _ = self.results["close up, floor below"]
        self.assertLess(d / n, 0.001)
        self.assertLessEqual(largest, 2)

    def test_at_a_distance_nearly_the_same_picture(self):
        for name in ("level ahead.", "level behind"):
            d, n, largest, mean = self.results[name]
            self.assertLess(d / n, 0.01, name)
            self.assertLess(mean, 0.05, name)
            self.assertLessEqual(largest, 48, name)

    def test_vertex_arrays_draw_the_atlas_picture_exactly(self):
        # ENB_VBOS sends the same vertices with the same values in the same
        # order through glDrawArrays: every view, lightmaps off included.
        for name in [v[0] for v in VIEWS] + [KEYS_OFF]:
            d, _, largest, _ = self.results["arrays " + name]
            self.assertEqual(d, 0, "%s: %d pixels differ, by up to %d" % (name, d, largest))

    def test_lightmaps_switched_off_the_same_picture(self):
        # Without lightmaps the atlas draws the same triangles in the same order.
        d, _, _, _ = self.results[KEYS_OFF]
        self.assertEqual(d, 0)


if __name__ == "__main__":
    unittest.main()
