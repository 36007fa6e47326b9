"""The overlay's backdrop (/ENB_HUDB 1) and the loading screen (/ENB_LOAD 1)
as the real program shows them."""
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import vxe2e as vx

LINE = 16  # overlay line height, pixels: line k covers rows (k + 1) * 16 .. (k + 2) * 16
GREY = 0.5 * 255  # the loading bar's frame


def read_shot(level):
    shots = sorted(f for f in os.listdir(os.path.join(level, "ScrShts")) if f.endswith(".bmp"))
    if len(shots) != 1:
        raise AssertionError("screenshots: %s" % shots)
    return vx.read_bmp(os.path.join(level, "ScrShts", shots[0]))


class OverlayBackdropTest(unittest.TestCase):
    """The same scripted frame of the bundled level with and without the
    band: only the overlay lines' rows, near the left edge, differ, and
    there the band only darkens."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.script = os.path.join(self.tmp.name, "walk.txt")
        with open(self.script, "w") as f:
            f.write("1 mouse 0 -300\n2 down W\n12 up W\n20 char P\n")

    def tearDown(self):
        self.tmp.cleanup()

    def shot(self, name, band):
        level = shutil.copytree(vx.DATA, os.path.join(self.tmp.name, name))
        vx.edit_config(level, lambda t: re.sub(r"/ENB_HUDB \d+\n", "", t) +
                       ("/ENB_HUDB 1\n" if band else ""))
        vx.run_walk(level, self.script, timeout=120)
        return read_shot(level)

    def test_band_darkens_the_rows_of_the_lines_and_nothing_else(self):
        w, h, plain = self.shot("plain", False)
        _, _, banded = self.shot("banded", True)
        fps_rows = range(2 * LINE, 3 * LINE)  # the frame-rate line differs run to run
        darker = {k: 0 for k in range(9) if k != 1}
        for y in range(h):
            if y in fps_rows:
                continue
            for x in range(w):
                p = plain[y][3 * x:3 * x + 3]
                b = banded[y][3 * x:3 * x + 3]
                if p == b:
                    continue
                line = y // LINE - 1
                self.assertTrue(0 <= line < 9 and x < 60 * 8,
                                "pixel %d,%d changed outside the overlay lines" % (x, y))
                self.assertTrue(all(bc <= pc for bc, pc in zip(b, p)),
                                "pixel %d,%d brighter: %s -> %s" % (x, y, tuple(p), tuple(b)))
                darker[line] += 1
        for line, n in darker.items():
            # Each line's band is at least its text wide: "  X: " and a number.
            self.assertGreater(n, 8 * 8 * LINE // 2, "line %d hardly darkened" % line)
        # At the left edge, where no glyph stands, every row of the lines is darker.
        for y in range(LINE, 10 * LINE):
            if y in fps_rows:
                continue
            self.assertLess(sum(banded[y][0:3]), sum(plain[y][0:3]) + 1, "row %d" % y)


class LoadingScreenTest(unittest.TestCase):
    """A stress level big enough to take seconds to load."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.stress = os.path.join(cls.tmp.name, "stress")
        # No lightmap file: every start bakes, which is what the bar shows.
        subprocess.run([vx.TOOL, "stress", "--triangles", "1000000", "--no-bake", cls.stress],
                       check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def level(self, loading):
        level = os.path.join(self.tmp.name, "run")
        shutil.rmtree(level, ignore_errors=True)
        shutil.copytree(self.stress, level)
        if loading:
            vx.edit_config(level, lambda t: t + "/ENB_LOAD 1\n")
        return level

    @staticmethod
    def bar_on_screen():
        """Rows of the screen holding a run of the bar frame's grey at least
        100 pixels long, and whether anything else but black is there."""
        s = vx.Screen()
        rows = 0
        for y in range(0, s.height, 2):
            run = best = 0
            for x in range(0, s.width):
                r, g, b = s.at(x, y)
                run = run + 1 if abs(r - GREY) < 3 and r == g == b else 0
                best = max(best, run)
            rows += best >= 100
        return rows

    def baked(self, engine):
        return re.search(r"baking lightmaps: (\d+) of \1\b", engine.stderr()) is not None

    def start_and_see_the_bar(self, engine):
        seen = vx.wait_until(lambda: engine.proc.poll() is None and vx.visible_windows(), 10, 0.05)
        self.assertTrue(seen, "no window while loading; stderr: " + engine.stderr())
        self.assertFalse(self.baked(engine), "the window came only when the level was ready")
        self.assertGreater(self.bar_on_screen(), 0, "no progress bar on the screen")
        self.assertFalse(self.baked(engine), "the level was ready before the bar was seen")
        return seen[0]

    def test_window_shows_a_bar_before_the_first_frame(self):
        engine = vx.Engine(self.level(True), {"VX_FRAME_STATS": "1"})
        try:
            started = time.time()
            self.start_and_see_the_bar(engine)
            seen_ms = (time.time() - started) * 1000
            # Then the level, without the bar; Escape ends the program.
            self.assertTrue(vx.wait_until(lambda: self.baked(engine), 120), engine.stderr())
            self.assertTrue(vx.wait_until(lambda: self.bar_on_screen() == 0, 60), "the bar stays")
            vx.xdotool("key", "Escape")
            self.assertEqual(engine.wait_exit(), 0, engine.stderr())
            err = engine.stderr()
        finally:
            engine.kill()
        m = re.search(r"first frame shown at (\d+) ms", err)
        self.assertIsNotNone(m, err)
        self.assertLess(seen_ms, int(m.group(1)), err)
        # The progress on stderr as without the setting.
        self.assertIn("baking lightmaps: ", err)

    def test_escape_while_loading_ends_without_a_box(self):
        engine = vx.Engine(self.level(True), {"VX_FRAME_STATS": "1"})
        try:
            self.start_and_see_the_bar(engine)
            vx.xdotool("key", "Escape")
            self.assertEqual(engine.wait_exit(), 0, engine.stderr())
            err = engine.stderr()
        finally:
            engine.kill()
        self.assertFalse(vx.message_boxes())
        self.assertNotIn("first frame", err)  # it ended before the level was shown
        self.assertFalse(vx.visible_windows())

    def test_closing_the_window_while_loading_ends_without_a_box(self):
        engine = vx.Engine(self.level(True))
        try:
            win = self.start_and_see_the_bar(engine)
            subprocess.run([vx.XCLOSE, win], check=True)
            self.assertEqual(engine.wait_exit(), 0, engine.stderr())
            err = engine.stderr()
        finally:
            engine.kill()
        self.assertFalse(vx.message_boxes())
        self.assertIsNone(re.search(r"baking lightmaps: (\d+) of \1\b", err), err)

    def test_without_the_setting_the_window_comes_when_the_level_is_ready(self):
        engine = vx.Engine(self.level(False))
        try:
            seen = vx.wait_until(lambda: engine.proc.poll() is None and vx.visible_windows(), 120, 0.05)
            self.assertTrue(seen, engine.stderr())
            self.assertTrue(self.baked(engine), "a window before the level was ready")
            vx.xdotool("key", "Escape")
            self.assertEqual(engine.wait_exit(), 0, engine.stderr())
        finally:
            engine.kill()


if __name__ == "__main__":
    unittest.main()
