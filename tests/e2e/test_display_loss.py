"""The X display going away under the program, in each state it can be in:
drawing frames, hidden (ENB_ALTE), on the loading screen (ENB_LOAD), and
with a message box open (the box is a process of its own). Each test runs
the program on a private Xvfb and kills that server; the program must end
within a few seconds with a non-zero status and a clear line on stderr, and
leave no process of its session behind."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import vxe2e as vx

TEXTURE = os.path.join("gms files", "sandstone.bmp")
END_WITHIN = 5  # seconds from the server's end to the program's


def lock_owner_alive(lock):
    try:
        with open(lock) as f:
            pid = int(f.read().strip())
        os.kill(pid, 0)
        return True
    except (OSError, ValueError):
        return False


class PrivateDisplay:
    """An Xvfb of its own on the first free display from :90 to :99 (a stale
    lock, whose server is gone, is removed)."""

    def __init__(self):
        for n in range(90, 100):
            lock, sock = "/tmp/.X%d-lock" % n, "/tmp/.X11-unix/X%d" % n
            if os.path.exists(lock):
                if lock_owner_alive(lock):
                    continue
                for stale in (lock, sock):
                    try:
                        os.remove(stale)
                    except FileNotFoundError:
                        pass
            proc = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "1280x720x24",
                                     "-nolisten", "tcp", "-noreset"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            ready = vx.wait_until(lambda: proc.poll() is not None or subprocess.run(
                ["xwininfo", "-root", "-display", ":%d" % n],
                capture_output=True).returncode == 0, 10)
            if ready and proc.poll() is None:
                self.number, self.name, self.proc = n, ":%d" % n, proc
                return
            proc.kill()
            proc.wait()
        raise unittest.SkipTest("no free X display from :90 to :99")

    def kill(self):
        """Ends the server at once, as a crash would (it leaves its lock
        and socket, which are removed here)."""
        if self.proc.returncode is not None:
            return  # ended before; the display number may be another's now
        self.proc.kill()
        self.proc.wait()
        for left in ("/tmp/.X%d-lock" % self.number, "/tmp/.X11-unix/X%d" % self.number):
            try:
                os.remove(left)
            except FileNotFoundError:
                pass


def session_processes(sid):
    """Live (not zombie) processes of the session or process group sid."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        state, pgrp, session = fields[0], int(fields[2]), int(fields[3])
        if state != "Z" and sid in (pgrp, session):
            found.append(int(entry))
    return found


class DisplayLossTest(unittest.TestCase):
    def setUp(self):
        self.begin_run()

    def tearDown(self):
        self.end_run()

    def begin_run(self):
        """A fresh copy of the level and a display of its own."""
        self.tmp = tempfile.TemporaryDirectory()
        self.level = vx.copy_level(self.tmp.name)
        self.display = PrivateDisplay()
        self.saved_display = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = self.display.name  # for the vxe2e X helpers
        self.proc = None

    def end_run(self):
        if self.proc:
            for pid in session_processes(self.proc.pid):
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
            if self.proc.poll() is None:
                self.proc.kill()
            self.proc.wait()
            self.err.close()
        self.display.kill()
        if self.saved_display is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = self.saved_display
        self.tmp.cleanup()

    def start(self, config="", env=None):
        if config:
            vx.edit_config(self.level, lambda t: t + config + "\n")
        self.err_path = os.path.join(self.tmp.name, "stderr.txt")
        self.err = open(self.err_path, "w")
        self.proc = subprocess.Popen([vx.ENGINE], cwd=self.level,
                                     env=dict(os.environ, **(env or {})),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=self.err, start_new_session=True)

    def stderr(self):
        with open(self.err_path) as f:
            return f.read()

    def wait_window(self):
        w = vx.wait_until(lambda: self.proc.poll() is None and vx.visible_windows(), 60, 0.05)
        self.assertTrue(w, "no window; stderr: " + self.stderr())
        return w[0]

    def wait_box(self, caption=vx.CAPTION):
        boxes = vx.wait_until(lambda: self.proc.poll() is None and vx.message_boxes(caption), 60)
        self.assertTrue(boxes, "no message box; stderr: " + self.stderr())
        time.sleep(0.5)  # the box waiting for its events

    def lose_display_and_check_the_end(self):
        self.display.kill()
        try:
            status = self.proc.wait(END_WITHIN)
        except subprocess.TimeoutExpired:
            self.fail("the program did not end within %d s of the display's end; stderr: %s"
                      % (END_WITHIN, self.stderr()))
        err = self.stderr()
        self.assertNotEqual(status, 0, err)
        self.assertEqual(err.count("Lost the connection to the X display %s" % self.display.name),
                         1, err)
        # The box process, or any other, goes with the program.
        left = vx.wait_until(lambda: not session_processes(self.proc.pid), 2) is not None
        self.assertTrue(left, "processes outlived the program: %s"
                        % session_processes(self.proc.pid))

    def test_while_drawing_frames(self):
        self.start()
        self.wait_window()
        time.sleep(1.0)  # frames drawn
        self.lose_display_and_check_the_end()

    def test_while_hidden(self):
        self.start("/ENB_ALTE 1")
        win = self.wait_window()
        time.sleep(1.0)
        vx.xdotool("windowunmap", win)
        self.assertTrue(vx.wait_until(lambda: not vx.visible_windows(), 5), "still shown")
        time.sleep(0.5)  # the loop asleep in its hidden wait
        self.lose_display_and_check_the_end()

    def test_while_loading(self):
        # With the loading screen, and with the window still hidden: the
        # straightforward baker keeps either up for a while.
        for config, shown in (("/ENB_LOAD 1", True), ("", False)):
            with self.subTest(config or "no loading screen"):
                if config != "/ENB_LOAD 1":
                    self.end_run()
                    self.begin_run()
                self.start(config, {"VX_STRAIGHTFORWARD": "1"})
                vx.wait_until(lambda: self.proc.poll() is not None
                              or "baking lightmaps" in self.stderr(), 60, 0.05)
                self.assertIsNone(self.proc.poll(), self.stderr())
                self.assertEqual(bool(vx.visible_windows()), shown)
                self.lose_display_and_check_the_end()
                self.assertIsNone(re.search(r"baking lightmaps: (\d+) of \1\b", self.stderr()),
                                  "the level was ready before the display went")

    # A box is a process of its own (SDL's X11 box), blocked on its X
    # connection while the program waits for it.
    def test_while_a_screenshot_error_box_is_open(self):
        shutil.rmtree(os.path.join(self.level, "ScrShts"))
        self.start()
        self.wait_window()
        time.sleep(1.0)
        vx.xdotool("key", "p")
        self.wait_box()
        self.lose_display_and_check_the_end()

    def test_while_a_startup_error_box_is_open(self):
        os.remove(os.path.join(self.level, "ligths.txt"))
        self.start()
        self.wait_box()
        self.lose_display_and_check_the_end()

    def test_while_an_invalid_bitmap_box_is_open_during_loading(self):
        with open(os.path.join(self.level, TEXTURE), "wb") as f:
            f.write(b"just some text\n" * 10)
        self.start()
        self.wait_box("Error")
        self.lose_display_and_check_the_end()


if __name__ == "__main__":
    unittest.main()
