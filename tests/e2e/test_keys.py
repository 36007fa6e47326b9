"""The keyboard in a real window: held keys walk, typed keys toggle the
lightmaps, save numbered screenshots and close the program."""
import os
import shutil
import tempfile
import time
import unittest

import vxe2e as vx


def mean_brightness(screen, top=200):
    tot = n = 0
    for y in range(top, screen.height, 11):
        for x in range(0, screen.width, 11):
            tot += sum(screen.at(x, y))
            n += 1
    return tot / n


def differs(p, q, tolerance=8):
    """Pixels differ when a channel differs by more than `tolerance`. A body
    at rest still moves by a few ten-thousandths of a unit from frame to frame
    (the push-out and gravity balance), which changes texture sampling in
    about 1 % of the pixels by one to a few levels."""
    return any(abs(a - b) > tolerance for a, b in zip(p, q))


def region_diff(a, b, top=200, step=5):
    """Share of differing pixels below the overlay."""
    n = d = 0
    for y in range(top, min(a.height, b.height), step):
        for x in range(0, min(a.width, b.width), step):
            n += 1
            d += differs(a.at(x, y), b.at(x, y))
    return d / n


def still_screen(timeout=30, settle=0.5, limit=0.002):
    """The screen once three shots taken `settle` seconds apart agree below
    the overlay: the body has come to rest and the view has stopped changing.
    Fixed sleeps are not enough on a loaded machine, where the program may
    draw only a few frames a second."""
    end = time.time() + timeout
    shots = [vx.Screen()]
    while time.time() < end:
        time.sleep(settle)
        shots = shots[-2:] + [vx.Screen()]
        if len(shots) == 3 and all(region_diff(a, b) <= limit for a, b in zip(shots, shots[1:])):
            return shots[-1]
    raise AssertionError("the view did not come to rest within %d s" % timeout)


def screen_when(pred, timeout=30):
    """The first screen for which pred(screen) holds, or None after timeout."""
    return vx.wait_until(lambda: (lambda s: s if pred(s) else None)(vx.Screen()), timeout, step=0.3)


class KeysTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.level = vx.copy_level(self.tmp.name)
        self.shots = os.path.join(self.level, "ScrShts")
        vx.xdotool("mousemove", "640", "360")  # before the window holds the pointer
        self.engine = vx.Engine(self.level)
        self.engine.wait_window()
        self.rest = still_screen()  # the ball has fallen to the floor and rests

    def tearDown(self):
        self.engine.kill()
        self.tmp.cleanup()

    def close(self):
        vx.xdotool("key", "Escape")
        self.assertEqual(self.engine.wait_exit(), 0, self.engine.stderr())

    def wait_file(self, name):
        path = os.path.join(self.shots, name)
        self.assertTrue(vx.wait_until(lambda: os.path.exists(path), 10), name + " not written")
        time.sleep(0.3)
        return path

    def test_held_forward_key_walks(self):
        before = self.rest
        vx.xdotool("keydown", "w")
        time.sleep(1.5)
        vx.xdotool("keyup", "w")
        after = still_screen()
        self.assertGreater(region_diff(before, after), 0.2)
        self.close()

    def test_screenshot_key_saves_numbered_files_filling_gaps(self):
        os.remove(os.path.join(self.shots, ".gitkeep"))
        on_screen = self.rest
        vx.xdotool("key", "p")
        first = self.wait_file("scrsht1.bmp")
        w, h, rows = vx.read_bmp(first)
        self.assertEqual((w, h), (on_screen.width, on_screen.height))
        # The picture is the frame on screen (the body rests; only the
        # frame-rate text, above the compared part, changes).
        n = d = 0
        for y in range(200, h, 5):
            for x in range(0, w, 5):
                n += 1
                d += differs(tuple(rows[y][x * 3:x * 3 + 3]), on_screen.at(x, y))
        self.assertLess(d / n, 0.01)
        shutil.copy(first, os.path.join(self.shots, "scrsht3.bmp"))
        vx.xdotool("key", "p")
        self.wait_file("scrsht2.bmp")
        vx.xdotool("key", "p")
        self.wait_file("scrsht4.bmp")
        self.assertEqual(sorted(os.listdir(self.shots)),
                         ["scrsht1.bmp", "scrsht2.bmp", "scrsht3.bmp", "scrsht4.bmp"])
        self.close()

    def test_zero_toggles_the_lightmaps(self):
        lit = self.rest
        bright = mean_brightness(lit) * 1.15
        vx.xdotool("key", "0")
        unlit = screen_when(lambda s: mean_brightness(s) > bright)
        self.assertIsNotNone(unlit, "the view did not brighten without lightmaps")
        vx.xdotool("key", "0")
        again = screen_when(lambda s: region_diff(lit, s) < 0.02)
        self.assertIsNotNone(again, "the lit view did not come back")
        self.close()

    def test_screenshot_without_folder_shows_the_error_and_goes_on(self):
        shutil.rmtree(self.shots)
        vx.xdotool("key", "p")
        boxes = vx.wait_until(lambda: vx.message_boxes(), 20)
        self.assertTrue(boxes, "no message box; stderr: " + self.engine.stderr())
        self.assertIn("Cannot create file ScrShts/scrsht1.bmp.", self.engine.stderr())
        vx.dismiss_box(boxes[0])
        self.assertTrue(vx.wait_until(lambda: not vx.message_boxes(), 10))
        time.sleep(0.5)
        self.assertIsNone(self.engine.proc.poll(), "the program goes on after the box")
        self.assertFalse(os.path.exists(self.shots))
        self.close()


if __name__ == "__main__":
    unittest.main()
