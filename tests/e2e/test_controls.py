"""What players expect of the controls, in a real window: Alt+Enter to a
resizable window and back (ENB_ALTE), the mouse let go on a focus loss and
held again by a click, no frames while hidden, the mouse's sensitivity and
inverted look (SET_MSEN, ENB_INVY) through the real pointer, and a gamepad
(ENB_GPAD, SET_GSEN), here SDL's virtual one played from a script
(VX_VIRTUAL_PAD), moving and turning the view as the keys and the mouse do."""
import os
import re
import subprocess
import tempfile
import time
import unittest

import vxe2e as vx
from test_keys import region_diff, still_screen

CHAR_H = 16
WHITE = (255, 255, 255)


def geometry(win):
    """(x, y, width, height) of the window as the X server has it."""
    out = subprocess.run(["xwininfo", "-id", str(win)], capture_output=True, text=True).stdout
    get = lambda name: int(re.search(name + r":\s+(-?\d+)", out).group(1))
    return get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Picture:
    """A screenshot BMP with the Screen interface that region_diff uses."""

    def __init__(self, path):
        self.width, self.height, self.rows = vx.read_bmp(path)

    def at(self, x, y):
        return tuple(self.rows[y][x * 3:x * 3 + 3])


def fills(test, pic, what):
    """The level drawn over the whole picture (no quarter a flat fill) and
    the overlay's nine lines at the top of it."""
    w, h = pic.width, pic.height
    for x0, y0 in ((0, 0), (w // 2, 0), (0, h // 2), (w // 2, h // 2)):
        cols = {pic.at(x, y) for y in range(y0, y0 + h // 2, 7) for x in range(x0, x0 + w // 2, 7)}
        test.assertGreater(len(cols), 10, "%s: the quarter at %d,%d is flat" % (what, x0, y0))
    for k in range(9):
        top = (k + 1) * CHAR_H
        test.assertTrue(any(pic.at(x, y) == WHITE for y in range(top, top + CHAR_H) for x in range(16, 300)),
                        "%s: overlay line %d is not at the top" % (what, k + 1))


class ControlsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.level = vx.copy_level(self.tmp.name)
        self.shots = os.path.join(self.level, "ScrShts")
        self.engine = None

    def tearDown(self):
        if self.engine:
            self.engine.kill()
        self.tmp.cleanup()

    def start(self, settings="", env=None, level=None):
        level = level or self.level
        if settings:
            vx.edit_config(level, lambda t: t + "\n" + settings + "\n")
        vx.xdotool("mousemove", "640", "360")  # the screen's centre: no turn at the start
        self.engine = vx.Engine(level, env)
        return self.engine.wait_window()

    def close(self):
        self.engine.terminate()
        self.assertEqual(self.engine.wait_exit(), 0, self.engine.stderr())
        self.engine.kill()
        self.engine = None

    def screenshot(self, n):
        vx.xdotool("key", "p")
        path = os.path.join(self.shots, "scrsht%d.bmp" % n)
        self.assertTrue(vx.wait_until(lambda: os.path.exists(path), 10), path + " not written")
        time.sleep(0.3)
        return Picture(path)

    # --- Alt+Enter -----------------------------------------------------------

    def test_alt_enter_switches_to_a_resizable_window_and_back(self):
        win = self.start("/ENB_ALTE 1")
        screen = vx.Screen()
        self.assertEqual(geometry(win), (0, 0, screen.width, screen.height))
        vx.xdotool("key", "alt+Return")
        w, h = screen.width * 3 // 4, screen.height * 3 // 4
        windowed = ((screen.width - w) // 2, (screen.height - h) // 2, w, h)
        self.assertTrue(vx.wait_until(lambda: geometry(win) == windowed, 10), geometry(win))
        # Resized as a person would drag it: the picture follows.
        vx.xdotool("windowsize", win, "800", "500")
        self.assertTrue(vx.wait_until(lambda: geometry(win)[2:] == (800, 500), 10), geometry(win))
        time.sleep(1)
        shot = self.screenshot(1)
        self.assertEqual((shot.width, shot.height), (800, 500))
        fills(self, shot, "800 x 500 window")
        # And back to covering the screen, where the window was.
        vx.xdotool("key", "alt+Return")
        self.assertTrue(vx.wait_until(lambda: geometry(win) == (0, 0, screen.width, screen.height), 10),
                        geometry(win))
        time.sleep(1)
        shot = self.screenshot(2)
        self.assertEqual((shot.width, shot.height), (screen.width, screen.height))
        fills(self, shot, "full screen again")
        fills(self, vx.Screen(), "the screen")
        # A second time the window comes back at the size it was left.
        vx.xdotool("key", "alt+Return")
        self.assertTrue(vx.wait_until(lambda: geometry(win)[2:] == (800, 500), 10), geometry(win))
        self.close()

    def test_without_enb_alte_alt_enter_leaves_the_window_as_it_is(self):
        win = self.start()
        before = geometry(win)
        vx.xdotool("key", "alt+Return")
        time.sleep(1.5)
        self.assertEqual(geometry(win), before)
        self.assertIsNone(self.engine.proc.poll())
        self.close()

    def test_no_frames_while_hidden(self):
        win = self.start("/ENB_ALTE 1")
        pid = self.engine.proc.pid
        vx.xdotool("windowunmap", win)
        time.sleep(0.5)
        used = cpu_seconds(pid)
        time.sleep(2)
        hidden = cpu_seconds(pid) - used
        self.assertLess(hidden, 0.2, "%.2f s of CPU in 2 s while hidden" % hidden)
        vx.xdotool("windowmap", win)
        time.sleep(0.5)
        used = cpu_seconds(pid)
        time.sleep(2)
        shown = cpu_seconds(pid) - used
        self.assertGreater(shown, 3 * hidden + 0.1, "draws again once shown (%.2f s of CPU)" % shown)
        self.close()

    def test_focus_loss_lets_the_mouse_go_and_a_click_takes_it_again(self):
        win = self.start("/ENB_ALTE 1")
        vx.xdotool("windowfocus", win)
        rest = still_screen()
        root = int(subprocess.run(["xwininfo", "-root"], capture_output=True, text=True).stdout
                   .split("Window id: ")[1].split()[0], 16)
        vx.xdotool("windowfocus", str(root))  # another window takes the focus
        time.sleep(0.5)
        vx.xdotool("mousemove_relative", "--", "0", "200")  # not the game's any more
        time.sleep(0.5)
        vx.xdotool("windowfocus", win)  # the focus back, but no click yet
        time.sleep(0.5)
        vx.xdotool("mousemove_relative", "--", "0", "-500")
        time.sleep(1)
        self.assertLess(region_diff(rest, vx.Screen()), 0.01, "the mouse turned the view before a click")
        vx.xdotool("click", "1")  # back in the game
        time.sleep(0.5)
        vx.xdotool("mousemove_relative", "--", "0", "300")  # 300 down: 90 degrees
        time.sleep(1.5)
        turned = still_screen()
        self.close()
        self.assertLess(region_diff(turned, self.mouse_look("", 0, 300)), 0.01,
                        "after the click the mouse turns the view as at the start")

    # --- Mouse ---------------------------------------------------------------

    def mouse_look(self, settings, dx, dy):
        """The screen of a fresh run with the settings, the ball at rest,
        after the mouse moved by dx, dy."""
        with tempfile.TemporaryDirectory() as tmp:
            level = vx.copy_level(tmp)
            self.start(settings, level=level)
            still_screen()
            vx.xdotool("mousemove_relative", "--", str(dx), str(dy))
            time.sleep(1)
            screen = still_screen()
            self.close()
        return screen

    def test_mouse_sensitivity_and_inverted_look(self):
        up = self.mouse_look("", 0, -300)  # 0.3 degree a pixel: 90 degrees up
        faster = self.mouse_look("/SET_MSEN 0.6", 0, -150)
        inverted = self.mouse_look("/ENB_INVY 1", 0, 300)  # down looks up
        down = self.mouse_look("", 0, 300)
        self.assertGreater(region_diff(up, down), 0.2, "up and down are different views")
        self.assertLess(region_diff(up, faster), 0.01, "0.6 a pixel: half the way for the same turn")
        self.assertLess(region_diff(up, inverted), 0.01, "inverted: down looks up")

    # --- Gamepad -------------------------------------------------------------

    def write(self, name, text):
        path = os.path.join(self.tmp.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def play(self, env, settings=""):
        """A run to its own end (a walk's last frame or the pad's Start)."""
        self.start(settings, env)
        self.assertEqual(self.engine.wait_exit(120), 0, self.engine.stderr())
        self.engine.kill()
        self.engine = None

    def test_gamepad_turns_and_moves_as_the_mouse_and_keys_do(self):
        # The pad is pulled out at once and plugged in again: only a pad
        # found by hot-plugging turns the view.
        pad = self.write("pad.txt", "\n".join([
            "1 unplug", "100 plug",
            "200 axis righty -32768", "230 axis righty 0",   # 30 frames at 3 degrees: 90 up
            "400 button back 1", "401 button back 0",        # screenshot
            "420 axis lefty -30000", "480 axis lefty 0",     # forward for 60 frames
            "700 button back 1", "701 button back 0",
            "720 button start 1",                            # the program closes
        ]) + "\n")
        walk = self.write("walk.txt", "\n".join([
            "200 mouse 0 -300", "400 char P", "420 down W", "480 up W", "700 char P",
        ]) + "\n")
        self.play({"VX_VIRTUAL_PAD": pad}, "/ENB_GPAD 1\n/SET_GSEN 3")
        by_pad = [Picture(os.path.join(self.shots, "scrsht%d.bmp" % n)) for n in (1, 2)]
        for n in (1, 2):
            os.remove(os.path.join(self.shots, "scrsht%d.bmp" % n))
        self.play({"VX_WALK": walk})
        by_keys = [Picture(os.path.join(self.shots, "scrsht%d.bmp" % n)) for n in (1, 2)]
        self.assertGreater(region_diff(by_keys[0], by_keys[1]), 0.2, "the walk moved")
        self.assertLess(region_diff(by_pad[0], by_keys[0]), 0.01, "the stick turned as the mouse")
        self.assertLess(region_diff(by_pad[1], by_keys[1]), 0.01, "the stick walked as the key")

    def test_without_enb_gpad_the_pad_is_not_read(self):
        pad = self.write("pad.txt", "50 axis righty -32768\n100 button back 1\n150 button start 1\n")
        walk = self.write("walk.txt", "300 mouse 0 0\n")
        self.play({"VX_VIRTUAL_PAD": pad, "VX_WALK": walk})
        self.assertFalse(os.path.exists(os.path.join(self.shots, "scrsht1.bmp")))

    def test_a_bad_pad_script_is_reported(self):
        pad = self.write("pad.txt", "5 axis leftz 0\n")
        e = vx.Engine(self.level, {"VX_VIRTUAL_PAD": pad})
        self.engine = e
        self.assertEqual(e.wait_exit(), 1, e.stderr())  # before the window: no box to wait for
        self.assertIn(pad + ": line 1: unknown axis \"leftz\"", e.stderr())


if __name__ == "__main__":
    unittest.main()
