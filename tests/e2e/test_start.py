"""The start view and respawn in a real window: the bundled level starts
looking ahead into room A (set_vew) instead of at the floor under the ball,
and the respawn key (R) brings the ball that fell out of the level with the
no-collision key back to its start and start view."""
import tempfile
import time
import unittest

import vxe2e as vx
from test_keys import region_diff, still_screen


def drop_start_view(text):
    """The configuration without its set_vew line: the view of before."""
    return "".join(line for line in text.splitlines(True) if not line.startswith("/set_vew"))


class StartTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.engine = None

    def tearDown(self):
        if self.engine:
            self.engine.kill()
        self.tmp.cleanup()

    def start(self, name, edit=None):
        level = vx.copy_level(self.tmp.name + "/" + name)
        if edit:
            vx.edit_config(level, edit)
        vx.xdotool("mousemove", "640", "360")  # the screen's centre: no turn at the start
        self.engine = vx.Engine(level)
        self.engine.wait_window()
        return still_screen()

    def close(self):
        vx.xdotool("key", "Escape")
        self.assertEqual(self.engine.wait_exit(), 0, self.engine.stderr())
        self.engine.kill()
        self.engine = None

    def test_the_bundled_level_starts_looking_ahead(self):
        ahead = self.start("bundled")
        self.close()
        floor = self.start("floor", drop_start_view)
        self.close()
        self.assertGreater(region_diff(ahead, floor), 0.5, "the first view is the floor's")
        # The bundled set_vew (0 -80) is the view the mouse turns to: another
        # start pitch, -20, and 200 pixels up (0.3 degree each) give it too.
        turned_start = self.start(
            "turned", lambda text: drop_start_view(text) + "/set_vew 0 -20\n")
        self.assertGreater(region_diff(turned_start, ahead), 0.2)
        vx.xdotool("mousemove_relative", "--", "0", "-200")
        turned = still_screen()
        self.close()
        self.assertLess(region_diff(turned, ahead), 0.02)

    def test_respawn_brings_the_fallen_ball_back_to_the_start(self):
        rest = self.start("respawn")  # fallen from the start onto room A's floor
        vx.xdotool("keydown", "c")  # no collision: through the floor
        time.sleep(2.0)
        vx.xdotool("keyup", "c")
        time.sleep(1.0)
        fallen = vx.Screen()
        self.assertGreater(region_diff(rest, fallen), 0.3, "the ball did not leave the level")
        vx.xdotool("key", "r")
        back = still_screen()
        # The same fall from the same start: the same resting view.
        self.assertLess(region_diff(rest, back), 0.02)
        self.close()


if __name__ == "__main__":
    unittest.main()
