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


def region_diff(a, b, top=200, step=5):
    """Share of differing pixels below the overlay."""
    n = d = 0
    for y in range(top, min(a.height, b.height), step):
        for x in range(0, min(a.width, b.width), step):
            n += 1
            d += a.at(x, y) != b.at(x, y)
    return d / n


class KeysTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.level = vx.copy_level(self.tmp.name)
        self.shots = os.path.join(self.level, "ScrShts")
        vx.xdotool("mousemove", "640", "360")  # before the window holds the pointer
        self.engine = vx.Engine(self.level)
        self.engine.wait_window()
        time.sleep(2)  # the ball falls to the floor and comes to rest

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
        before = vx.Screen()
        vx.xdotool("keydown", "w")
        time.sleep(1.5)
        vx.xdotool("keyup", "w")
        time.sleep(1.0)
        after = vx.Screen()
        self.assertGreater(region_diff(before, after), 0.2)
        self.close()

    def test_screenshot_key_saves_numbered_files_filling_gaps(self):
        os.remove(os.path.join(self.shots, ".gitkeep"))
        on_screen = vx.Screen()
        vx.xdotool("key", "p")
        first = self.wait_file("scrsht1.bmp")
        w, h, rows = vx.read_bmp(first)
        self.assertEqual((w, h), (on_screen.width, on_screen.height))
        # The picture is the frame on screen (the body rests; only the
        # frame-rate text changes).
        n = d = 0
        for y in range(200, h, 5):
            for x in range(0, w, 5):
                n += 1
                d += tuple(rows[y][x * 3:x * 3 + 3]) != on_screen.at(x, y)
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
        lit = vx.Screen()
        vx.xdotool("key", "0")
        time.sleep(0.7)
        unlit = vx.Screen()
        vx.xdotool("key", "0")
        time.sleep(0.7)
        again = vx.Screen()
        self.assertGreater(mean_brightness(unlit), mean_brightness(lit) * 1.15)
        self.assertLess(region_diff(lit, again), 0.02)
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
