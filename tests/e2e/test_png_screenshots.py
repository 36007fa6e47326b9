"""PNG screenshots (/ENB_PNGS 1): the same picture a BMP screenshot of the
same view holds, numbered on over both kinds of file, and without the
ScrShts folder the usual box, after which the program goes on."""
import os
import shutil
import tempfile
import time
import unittest

import vxe2e as vx

SHOT_FRAME = 40


def level_with(tmp, name, png, shots_folder=True):
    level = shutil.copytree(vx.DATA, os.path.join(tmp, name))
    shots = os.path.join(level, "ScrShts")
    shutil.rmtree(shots)
    if shots_folder:
        os.mkdir(shots)
    if png is not None:
        vx.edit_config(level, lambda text: text + "/ENB_PNGS %d\n" % png)
    return level, shots


class PngScreenshotTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.script = os.path.join(self.tmp.name, "walk.txt")
        # Look ahead and step forward, then two shots of the same frame's view.
        with open(self.script, "w") as f:
            f.write("1 mouse 0 -300\n2 down W\n20 up W\n%d char P\n%d char P\n"
                    % (SHOT_FRAME, SHOT_FRAME + 1))

    def tearDown(self):
        self.tmp.cleanup()

    def test_png_holds_the_picture_of_a_bmp_of_the_same_view_and_numbers_run_on(self):
        bmp_level, bmp_shots = level_with(self.tmp.name, "bmp", None)
        vx.run_walk(bmp_level, self.script, timeout=120)
        self.assertEqual(sorted(os.listdir(bmp_shots)), ["scrsht1.bmp", "scrsht2.bmp"])

        png_level, png_shots = level_with(self.tmp.name, "png", 1)
        # Numbers taken by either kind are skipped: a BMP takes 1, a PNG 3.
        shutil.copy(os.path.join(bmp_shots, "scrsht1.bmp"), os.path.join(png_shots, "scrsht1.bmp"))
        with open(os.path.join(png_shots, "scrsht3.png"), "wb") as f:
            f.write(b"not checked")
        vx.run_walk(png_level, self.script, timeout=120)
        self.assertEqual(sorted(os.listdir(png_shots)),
                         ["scrsht1.bmp", "scrsht2.png", "scrsht3.png", "scrsht4.png"],
                         "no temporary file is left beside them")

        # The walk's two frames, as BMP and as PNG.
        for bmp_name, png_name in (("scrsht1.bmp", "scrsht2.png"), ("scrsht2.bmp", "scrsht4.png")):
            bmp = vx.read_bmp(os.path.join(bmp_shots, bmp_name))
            png = vx.read_png(os.path.join(png_shots, png_name))
            self.assertEqual(png[:2], bmp[:2])
            self.assertGreater(len(set(png[2][300])), 100, "a picture of the level, not one colour")
            self.assertEqual(vx.differing_pixels(bmp, png), 0, png_name)

    def test_png_off_writes_bmp_as_always(self):
        level, shots = level_with(self.tmp.name, "off", 0)
        with open(os.path.join(shots, "scrsht1.png"), "wb") as f:
            f.write(b"a PNG does not move the BMP numbers")
        vx.run_walk(level, self.script, timeout=120)
        self.assertEqual(sorted(os.listdir(shots)), ["scrsht1.bmp", "scrsht1.png", "scrsht2.bmp"])

    def test_without_the_folder_the_box_shows_and_the_program_goes_on(self):
        level, shots = level_with(self.tmp.name, "nofolder", 1, shots_folder=False)
        vx.xdotool("mousemove", "640", "360")
        engine = vx.Engine(level)
        try:
            engine.wait_window()
            vx.xdotool("key", "p")
            boxes = vx.wait_until(lambda: vx.message_boxes(), 20)
            self.assertTrue(boxes, "no message box; stderr: " + engine.stderr())
            lines = engine.stderr().strip().splitlines()
            self.assertEqual(lines[-1], "Cannot create file ScrShts/scrsht1.png.")
            self.assertIn("there is no folder ScrShts in the working directory " +
                          os.path.realpath(level), lines[-2])
            vx.xdotool("key", "Return")
            self.assertTrue(vx.wait_until(lambda: not vx.message_boxes(), 10), "the box stays")
            time.sleep(0.5)
            self.assertIsNone(engine.proc.poll(), "the program goes on after the box")
            self.assertFalse(os.path.exists(shots))
            self.assertEqual([n for n in os.listdir(level) if n.startswith(".")], [])
            vx.xdotool("key", "Escape")
            self.assertEqual(engine.wait_exit(), 0, engine.stderr())
        finally:
            for box in vx.message_boxes():
                vx.dismiss_box(box)
            engine.kill()


if __name__ == "__main__":
    unittest.main()
