"""The message box after which the program goes on (a screenshot without the
ScrShts folder): Enter and Escape close it, typed as a person types them,
without first clicking the box; the program goes on, and a key that reached
its window while the box was open is not acted on afterwards."""
import os
import shutil
import tempfile
import time
import unittest

import vxe2e as vx


class BoxKeysTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.level = vx.copy_level(self.tmp.name)
        shutil.rmtree(os.path.join(self.level, "ScrShts"))
        vx.xdotool("mousemove", "640", "360")  # before the window holds the pointer
        self.engine = vx.Engine(self.level)
        self.window = self.engine.wait_window()

    def tearDown(self):
        for box in vx.message_boxes():
            vx.dismiss_box(box)
        self.engine.kill()
        self.tmp.cleanup()

    def open_box(self):
        vx.xdotool("key", "p")
        boxes = vx.wait_until(lambda: vx.message_boxes(), 20)
        self.assertTrue(boxes, "no message box; stderr: " + self.engine.stderr())
        # The box takes the keyboard once it shows.
        box = int(boxes[0][0], 16)
        self.assertTrue(vx.wait_until(lambda: vx.xdotool("getwindowfocus") == str(box), 5),
                        "the box did not get the keyboard")
        return box

    def assert_goes_on(self):
        self.assertTrue(vx.wait_until(lambda: not vx.message_boxes(), 10), "the box stays")
        time.sleep(1.0)
        self.assertIsNone(self.engine.proc.poll(), "the program ended after the box: " +
                          self.engine.stderr())
        self.assertEqual(vx.visible_windows(), [self.window])

    def close_with_escape_key(self):
        """The program's own Escape binding still closes it: the keyboard is
        back with its window."""
        vx.xdotool("key", "Escape")
        self.assertEqual(self.engine.wait_exit(), 0, self.engine.stderr())

    def test_enter_and_escape_close_the_box_and_the_program_goes_on(self):
        for key in ("Return", "Escape", "KP_Enter"):
            with self.subTest(key):
                self.open_box()
                vx.xdotool("key", key)
                self.assert_goes_on()
        self.assertEqual(self.engine.stderr().count("Cannot create file ScrShts/scrsht1.bmp."), 3)
        self.close_with_escape_key()

    def test_keys_that_reach_the_window_while_the_box_is_open_are_dropped(self):
        box = self.open_box()
        # Escape (the quit key) and P (another box) at the program's window,
        # then the box closed as the person would, with Enter in it.
        vx.xdotool("windowfocus", "--sync", self.window)
        vx.xdotool("key", "Escape", "p")
        time.sleep(0.3)
        self.assertTrue(vx.message_boxes(), "the keys went to the box")
        vx.xdotool("windowfocus", str(box))
        vx.xdotool("key", "Return")
        self.assert_goes_on()
        self.assertEqual(vx.message_boxes(), [], "a second box for the dropped P")
        self.assertEqual(self.engine.stderr().count("Cannot create file"), 1)
        self.close_with_escape_key()


if __name__ == "__main__":
    unittest.main()
