"""Culling against the same vertex arrays drawn whole (ENB_CULL 0): the
frustum alone (ENB_CULL 2), the frustum with occlusion queries (ENB_CULL 1)
and with occlusion tested against the depth read back (ENB_CULL 3). The bundled level and two stress levels are walked by the same script
(VX_WALK), which types the screenshot key every few frames; the pictures of
every run must be the same, pixel for pixel (the frame-rate line aside)."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import vxe2e as vx

SHOT_EVERY = 8
LAST_FRAME = 240


def walk_script(path):
    """Look ahead, walk forward turning right, strafe, jump, look up and
    down, turn back left: views in many directions and places."""
    lines = ["1 mouse 0 -300", "2 down W", "80 down D", "110 up D",
             "120 down #32", "122 up #32", "%d up W" % (LAST_FRAME - 10)]
    for f in range(10, 70):
        lines.append("%d mouse 5 0" % f)
    for f in range(130, 140):
        lines.append("%d mouse 0 20" % f)
    for f in range(140, 160):
        lines.append("%d mouse 0 -15" % f)
    for f in range(160, 220):
        lines.append("%d mouse -7 0" % f)
    for f in range(SHOT_EVERY, LAST_FRAME + 1, SHOT_EVERY):
        lines.append("%d char P" % f)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def level_copy(source, dest, culling):
    shutil.copytree(source, dest)
    shutil.rmtree(os.path.join(dest, "ScrShts"), ignore_errors=True)
    os.mkdir(os.path.join(dest, "ScrShts"))

    def edit(text):
        keep = [l for l in text.splitlines()
                if not l.startswith(("/ENB_ATLS", "/ENB_VBOS", "/ENB_CULL", "/set_vew"))]
        # The walk turns from a start view straight down ("1 mouse 0 -300": level).
        return "\n".join(keep + ["/ENB_ATLS 1", "/ENB_VBOS 1", "/ENB_CULL %d" % culling,
                                 "/set_vew 0 0"]) + "\n"
    vx.edit_config(dest, edit)
    return dest


def walk(level, script):
    """The screenshots of one walk, in order, and the frame-statistics line."""
    err = vx.run_walk(level, script, {"SDL_VIDEODRIVER": "x11", "VX_FRAME_STATS": "1"})
    folder = os.path.join(level, "ScrShts")
    names = sorted(os.listdir(folder), key=lambda n: int(re.sub(r"\D", "", n)))
    return [vx.read_bmp(os.path.join(folder, n)) for n in names], err


class CullingPictureTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.script = os.path.join(cls.tmp.name, "walk.txt")
        walk_script(cls.script)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def stress_level(self, triangles):
        dest = os.path.join(self.tmp.name, "stress %d" % triangles)
        subprocess.run([vx.TOOL, "stress", "--triangles", str(triangles), dest], check=True,
                       stdout=subprocess.DEVNULL)
        return dest

    def check_same_walk(self, source, name):
        runs = {}
        for culling in (0, 2, 1, 3):
            level = level_copy(source, os.path.join(self.tmp.name, "%s %d" % (name, culling)), culling)
            runs[culling] = walk(level, self.script)
        whole = runs[0][0]
        self.assertEqual(len(whole), LAST_FRAME // SHOT_EVERY)
        moved = sum(1 for a, b in zip(whole, whole[1:]) if a[2] != b[2])
        self.assertGreater(moved, len(whole) // 2, "the walk shows different views")
        share = {}
        for culling in (2, 1, 3):
            shots, err = runs[culling]
            self.assertEqual(len(shots), len(whole))
            for i, (a, b) in enumerate(zip(whole, shots)):
                self.assertEqual(vx.differing_pixels(a, b), 0,
                                 "%s, ENB_CULL %d: view %d differs" % (name, culling, i + 1))
            found = re.search(r"([0-9.]+)% of chunks drawn", err)
            self.assertIsNotNone(found, err)
            share[culling] = float(found.group(1))
        # The frustum leaves chunks out; occlusion (queries or the depth read
        # back) leaves out more.
        self.assertLess(share[2], 100.0)
        self.assertLess(share[1], share[2])
        self.assertLess(share[3], share[2])

    def test_bundled_level(self):
        self.check_same_walk(vx.DATA, "bundled")

    def test_stress_levels(self):
        for triangles in (100000, 1000000):
            with self.subTest(triangles=triangles):
                self.check_same_walk(self.stress_level(triangles), "stress %d" % triangles)


if __name__ == "__main__":
    unittest.main()
