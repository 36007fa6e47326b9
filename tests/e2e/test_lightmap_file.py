"""The lightmap file (/ENB_LMCF 1): the first start writes lightmaps.vxl in
the level folder, the next reads it instead of baking, a damaged one is
baked and written again; every start draws the same picture, pixel for
pixel, as a start that bakes without the file (/ENB_LMCF 0)."""
import json
import os
import shutil
import subprocess
import tempfile
import unittest

import vxe2e as vx

SHOT_FRAME = 40


class LightmapFileTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.level = shutil.copytree(vx.DATA, os.path.join(self.tmp.name, "level"))
        self.file = os.path.join(self.level, vx.LIGHTMAP_FILE)
        if os.path.exists(self.file):
            os.remove(self.file)  # a file the bundled folder may hold from earlier starts
        self.script = os.path.join(self.tmp.name, "walk.txt")
        # Look ahead and step forward, then a shot.
        with open(self.script, "w") as f:
            f.write("1 mouse 0 -300\n2 down W\n20 up W\n%d char P\n" % SHOT_FRAME)
        self.runs = 0

    def tearDown(self):
        self.tmp.cleanup()

    def shot(self):
        """Plays the walk; its screenshot, read."""
        vx.run_walk(self.level, self.script, timeout=120)
        self.runs += 1
        path = os.path.join(self.level, "ScrShts", "scrsht%d.bmp" % self.runs)
        self.assertTrue(os.path.exists(path), os.listdir(os.path.dirname(path)))
        return vx.read_bmp(path)

    def file_state(self):
        r = subprocess.run([vx.TOOL, "scene", os.path.join(self.level, "gms files", "VXktm1.gms"),
                            "--lights", os.path.join(self.level, "ligths.txt"),
                            "--config", os.path.join(self.level, "VXcfg.txt")],
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        return json.loads(r.stdout)["LightmapFile"]

    def test_written_then_read_with_the_same_picture(self):
        vx.edit_config(self.level, lambda text: text + "/ENB_LMCF 0\n")
        baked = self.shot()
        self.assertFalse(os.path.exists(self.file), "written without ENB_LMCF")
        vx.edit_config(self.level, lambda text: text + "/ENB_LMCF 1\n")

        written = self.shot()
        self.assertTrue(os.path.isfile(self.file))
        self.assertEqual(self.file_state(), "valid")
        inode = os.stat(self.file).st_ino
        read = self.shot()
        self.assertEqual(os.stat(self.file).st_ino, inode, "a valid file is read, not written again")

        with open(self.file, "r+b") as f:
            f.truncate(os.path.getsize(self.file) // 2)
        self.assertEqual(self.file_state(), "damaged")
        rebaked = self.shot()
        self.assertEqual(self.file_state(), "valid")
        self.assertEqual([n for n in os.listdir(self.level) if n.startswith(".")], [])

        for name, picture in (("written", written), ("read", read), ("rebaked", rebaked)):
            self.assertEqual(vx.differing_pixels(baked, picture), 0, name)


if __name__ == "__main__":
    unittest.main()
