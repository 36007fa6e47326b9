"""The program's window, its frame loop and its ways out, in a real X window."""
import os
import signal
import subprocess
import tempfile
import time
import unittest

import vxe2e as vx


def write_copies_of_one_box(path, count):
    corners = [(x, y, z) for x in (0, 64) for y in (0, 64) for z in (0, 64)]
    faces = [(1, 2, 4), (1, 4, 3), (5, 7, 8), (5, 8, 6), (1, 5, 6), (1, 6, 2),
             (3, 4, 8), (3, 8, 7), (1, 3, 7), (1, 7, 5), (2, 6, 8), (2, 8, 4)]
    block = ("0\n{\n0 1 4\n8\n" + "".join("%d %d %d\n" % c for c in corners) +
             "1\n0 0\n0\n12\n" + "".join("%d %d %d 1 1 1 0 0 0\n" % f for f in faces) + "}\n")
    with open(path, "w") as f:
        f.write("1\nsandstone.bmp\n" + block * count)


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.level = vx.copy_level(self.tmp.name)
        self.files_before = vx.list_files(self.level)
        self.engine = None

    def tearDown(self):
        if self.engine:
            self.engine.kill()
        self.tmp.cleanup()

    def start(self, env=None):
        self.engine = vx.Engine(self.level, env)
        return self.engine

    def assertNothingWritten(self):
        self.assertEqual(vx.list_files(self.level), self.files_before)

    def test_covers_the_screen_and_draws_the_level(self):
        e = self.start()
        win = e.wait_window()
        geo = vx.xdotool("getwindowgeometry", win)
        self.assertIn("Position: 0,0", geo)
        screen = vx.Screen()
        self.assertIn("Geometry: %dx%d" % (screen.width, screen.height), geo)
        # A textured, lit level: many colours over the whole screen, none of
        # the four quarters a flat fill.
        self.assertGreater(screen.distinct_colours(), 200)
        w, h = screen.width, screen.height
        for x0, y0 in ((0, 0), (w // 2, 0), (0, h // 2), (w // 2, h // 2)):
            self.assertGreater(len(screen.region_colours(x0, y0, x0 + w // 2, y0 + h // 2, 9)), 10)
        e.terminate()
        self.assertEqual(e.wait_exit(), 0, e.stderr())
        self.assertNothingWritten()

    def test_sigterm_and_sigint_close_with_status_0(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            e = self.start()
            e.wait_window()
            e.proc.send_signal(sig)
            self.assertEqual(e.wait_exit(), 0, e.stderr())
            self.assertEqual(vx.visible_windows(), [])
            e.kill()
        self.assertNothingWritten()

    def test_a_signal_during_a_long_startup_ends_it_at_once(self):
        # 65,535 copies of one box, the most meshes a scene holds: startup
        # compares every pair of them for hidden triangles, many seconds
        # before the window could show and the frame loop see a flag.
        write_copies_of_one_box(os.path.join(self.level, "gms files", "VXktm1.gms"), 65535)
        for sig in (signal.SIGINT, signal.SIGTERM):
            e = self.start()
            time.sleep(1.5)
            self.assertIsNone(e.proc.poll(), e.stderr())
            e.proc.send_signal(sig)
            self.assertEqual(e.wait_exit(timeout=5), -sig, e.stderr())
            self.assertEqual(vx.visible_windows(), [])
            e.kill()
        self.assertNothingWritten()

    def test_window_system_close_request_closes_with_status_0(self):
        e = self.start()
        win = e.wait_window()
        subprocess.run([vx.XCLOSE, win], check=True)
        self.assertEqual(e.wait_exit(), 0, e.stderr())
        self.assertNothingWritten()

    def test_without_multitexture_no_frame_and_non_zero_status(self):
        e = self.start({"MESA_EXTENSION_OVERRIDE": "-GL_ARB_multitexture"})
        shown = False
        while e.proc.poll() is None:
            shown = shown or bool(vx.visible_windows())
            time.sleep(0.05)
        self.assertNotEqual(e.wait_exit(), 0)
        self.assertFalse(shown, "a window was shown")
        # startup progress may come first; the reason is the last line
        self.assertIn("GL_ARB_multitexture", e.stderr().strip().splitlines()[-1])
        self.assertNothingWritten()

    def test_startup_error_shows_the_box_and_ends_non_zero(self):
        os.remove(os.path.join(self.level, "ligths.txt"))
        self.files_before = vx.list_files(self.level)
        # SDL shows boxes from a forked child, which can hang beside
        # llvmpipe's render threads; the box is the point here, not the speed.
        e = self.start({"LP_NUM_THREADS": "0"})
        boxes = vx.wait_until(lambda: vx.message_boxes(), 60)
        self.assertTrue(boxes, "no message box; stderr: " + e.stderr())
        self.assertEqual(e.stderr().strip().splitlines()[-1], "File not found.")
        time.sleep(0.5)
        self.assertIsNone(e.proc.poll(), "the program must wait for the box")
        self.assertEqual(vx.visible_windows(), [], "no frame before the box is dismissed")
        vx.dismiss_box(boxes[0])
        status = e.wait_exit()
        self.assertNotEqual(status, 0)
        self.assertNothingWritten()


if __name__ == "__main__":
    unittest.main()
