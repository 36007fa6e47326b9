"""Screenshots in a hostile or failing ScrShts folder, with the real program:
names taken by anything are skipped and left as they are, a full file system
leaves no partial file (the box, the cause on stderr, and the program goes
on), and a program killed while it saves leaves only whole pictures."""
import os
import random
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

import vxe2e as vx


def level_in(tmp):
    """A copy of the bundled level with an empty ScrShts folder."""
    level = vx.copy_level(tmp)
    shots = os.path.join(level, "ScrShts")
    shutil.rmtree(shots)
    os.mkdir(shots)
    return level, shots


def tree(root):
    """Everything under root, links not followed: name -> kind; but for the
    lightmap file the program keeps in a level folder (ENB_LMCF, on in the
    bundled configuration), which a start may write."""
    out = {}
    for d, dirs, files in os.walk(root):
        for n in dirs + files:
            p = os.path.join(d, n)
            rel = os.path.relpath(p, root)
            if n == vx.LIGHTMAP_FILE and os.path.isfile(p) and not os.path.islink(p):
                continue
            if os.path.islink(p):
                out[rel] = "link to " + os.readlink(p)
            elif os.path.isfile(p):
                out[rel] = "file %d" % os.path.getsize(p)
            else:
                out[rel] = "folder" if os.path.isdir(p) else "other"
    return out


def whole_bmp(path):
    """None for a whole 24-bit BMP, else what is wrong with it."""
    with open(path, "rb") as f:
        raw = f.read()
    if len(raw) < 54 or raw[:2] != b"BM":
        return "%d bytes, no BMP header" % len(raw)
    size = struct.unpack_from("<I", raw, 2)[0]
    width, height = struct.unpack_from("<ii", raw, 18)
    offset = struct.unpack_from("<I", raw, 10)[0]
    need = offset + (width * 3 + 3) // 4 * 4 * abs(height)
    if size != len(raw) or len(raw) < need or width <= 0 or height == 0:
        return "%d bytes; its header says %d, its picture needs %d" % (len(raw), size, need)
    return None


def mkfifo(path):
    os.mkfifo(path)


def empty_folder(path):
    os.mkdir(path)


def folder_with_a_file(path):
    os.mkdir(path)
    with open(os.path.join(path, "inner.txt"), "w") as f:
        f.write("inner")


def link(target):
    return lambda path: os.symlink(target, path)


# What takes "ScrShts/scrsht1.bmp" before the program saves one picture:
# each is skipped (the picture becomes scrsht2.bmp) and left as it is.
TAKERS = [
    ("a link leading nowhere, out of the level", link("../../made-by-the-link.bmp")),
    ("a link to /dev/null", link("/dev/null")),
    ("a FIFO: never opened, so never waited on", mkfifo),
    ("a folder with a file in it", folder_with_a_file),
    ("an empty folder", empty_folder),
]


class ScreenshotSafetyTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)  # after any unmount a test adds

    def script(self, lines):
        path = os.path.join(self.tmp.name, "walk.txt")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        return path

    def test_a_taken_name_is_skipped_and_left_as_it_is(self):
        script = self.script(["5 char P"])
        for name, make in TAKERS:
            with self.subTest(name):
                row = tempfile.mkdtemp(dir=self.tmp.name)
                level, shots = level_in(row)
                make(os.path.join(shots, "scrsht1.bmp"))
                before = tree(row)
                vx.run_walk(level, script, timeout=90)
                after = tree(row)
                made = os.path.join("level", "ScrShts", "scrsht2.bmp")
                self.assertIn(made, after)
                self.assertIsNone(whole_bmp(os.path.join(row, made)))
                del after[made]
                self.assertEqual(after, before, "only the picture is added")

    def mount_small_file_system(self, path):
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", path],
                           capture_output=True, text=True)
        if r.returncode != 0:
            self.skipTest("cannot mount a file system here: " + r.stderr.strip())
        self.addCleanup(subprocess.run, ["umount", "-l", path], capture_output=True)

    def test_a_full_file_system_leaves_no_partial_file_and_the_program_goes_on(self):
        level, shots = level_in(self.tmp.name)
        self.mount_small_file_system(shots)
        vx.xdotool("mousemove", "640", "360")
        # One llvmpipe thread: SDL's box is a forked child, which with render
        # threads running now and then hangs before it shows (see test_bad_files).
        engine = vx.Engine(level, {"LP_NUM_THREADS": "0"})
        try:
            engine.wait_window()
            for _ in range(2):  # the failed one took no number
                vx.xdotool("key", "p")
                boxes = vx.wait_until(lambda: vx.message_boxes(), 20)
                self.assertTrue(boxes, "no message box; stderr: " + engine.stderr())
                lines = engine.stderr().strip().splitlines()
                self.assertEqual(lines[-1], "Cannot create file ScrShts/scrsht1.bmp.")
                self.assertEqual(lines[-2], "ScrShts/scrsht1.bmp: No space left on device")
                vx.dismiss_box(boxes[0])
                self.assertTrue(vx.wait_until(lambda: not vx.message_boxes(), 10), "the box stays")
                time.sleep(0.5)
                self.assertIsNone(engine.proc.poll(), "the program goes on after the box")
                self.assertEqual(os.listdir(shots), [], "nothing is left in the folder")
            vx.xdotool("key", "Escape")
            self.assertEqual(engine.wait_exit(), 0, engine.stderr())
        finally:
            for box in vx.message_boxes():
                vx.dismiss_box(box)
            engine.kill()

    def test_a_program_killed_while_it_saves_leaves_only_whole_pictures(self):
        # A picture every frame, and a kill at a random moment among them:
        # the program spends much of its time writing, so most kills land in
        # a write (or its sync). Every run's pictures are checked and removed.
        level, shots = level_in(self.tmp.name)
        script = self.script(["%d char P" % f for f in range(3, 3000)])
        seed = random.randrange(1 << 30)
        rng = random.Random(seed)
        pictures = 0
        for run in range(8):
            engine = vx.Engine(level, {"VX_WALK": script})
            try:
                started = vx.wait_until(lambda: os.listdir(shots) or engine.proc.poll() is not None,
                                        90, step=0.02)
                self.assertTrue(started and engine.proc.poll() is None,
                                "no picture; stderr: " + engine.stderr())
                time.sleep(rng.uniform(0.0, 0.5))
            finally:
                engine.kill()
            names = os.listdir(shots)
            for name in names:
                path = os.path.join(shots, name)
                if name.startswith(".vxnew."):
                    continue  # a hidden temporary, where the file system has no nameless files
                self.assertRegex(name, r"^scrsht\d+\.bmp$")
                self.assertIsNone(whole_bmp(path), "%s after kill %d (seed %d)" % (name, run, seed))
                os.remove(path)
                pictures += 1
        self.assertGreaterEqual(pictures, 8)


if __name__ == "__main__":
    unittest.main()
