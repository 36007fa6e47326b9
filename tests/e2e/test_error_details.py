"""What a newcomer reads when a level file is missing or wrong: the box keeps
its text, and stderr says on the line before it which file, which line and
which setting or value (for a missing file the working directory, and how the
program finds its files). One row per kind of fault."""
import os
import tempfile
import unittest

import vxe2e as vx
from test_bad_files import SCENE, TEXTURE, remove, replace_text, texture_8_bit

HINT = ("vxengine reads the level from its working directory: start it in the level's "
        "folder (data/ for the bundled level), or use ./run")


def empty_folder(level):
    """A folder without the level, as the repository's root is."""
    for d, dirs, files in os.walk(level, topdown=False):
        for f in files:
            os.remove(os.path.join(d, f))
        for sub in dirs:
            os.rmdir(os.path.join(d, sub))


def line_of(level, name, needle):
    with open(os.path.join(level, name), encoding="latin-1") as f:
        text = f.read()
    return text[:text.index(needle)].count("\n") + 1


def vertex_count_not_a_number(level):
    """The first mesh block's vertex count (the second line after its "{")
    reads "24q"."""
    with open(os.path.join(level, SCENE), encoding="latin-1") as f:
        lines = f.read().split("\n")
    lines[lines.index("{") + 2] = "24q"
    with open(os.path.join(level, SCENE), "w", encoding="latin-1", newline="") as f:
        f.write("\n".join(lines))


def missing(name):
    return lambda level: "%s: no such file in the working directory %s. %s" % (
        name, os.path.realpath(level), HINT)


# name, breakage, box text (the last line of stderr, as always), the line
# before it (a function of the level folder).
ROWS = [
    ("started where there is no level (the repository's root)", empty_folder, "File not found.",
     missing("gms files/VXktm1.gms")),
    ("VXcfg.txt missing", remove("VXcfg.txt"), "File not found.", missing("VXcfg.txt")),
    ("scene missing", remove(SCENE), "File not found.", missing("gms files/VXktm1.gms")),
    ("light list missing", remove("ligths.txt"), "File not found.", missing("ligths.txt")),
    ("body missing", remove(os.path.join("meshes", "boll.gms")), "File not found.",
     missing("meshes/boll.gms")),
    ("font missing", remove("font.bmp"), "Cannot open file font.bmp.", missing("font.bmp")),
    ("texture missing", remove(TEXTURE), "File not found.",
     lambda level: "gms files/sandstone.bmp: no such file in the working directory %s; the "
     "texture named on line 2 of gms files/VXktm1.gms. %s" % (os.path.realpath(level), HINT)),
    ("video setting not a number", replace_text("VXcfg.txt", "/SET_MAGL 9729", "/SET_MAGL linear"),
     "Invalid numeric input.",
     lambda level: 'VXcfg.txt, line %d, /SET_MAGL: expected a whole number, found "linear"'
     % line_of(level, "VXcfg.txt", "/SET_MAGL")),
    ("key binding not a number", replace_text("VXcfg.txt", "/BN_PREJK #32", "/BN_PREJK #sp"),
     "Invalid numeric input.",
     lambda level: 'VXcfg.txt, line %d, /BN_PREJK: expected a whole number, found "sp"'
     % line_of(level, "VXcfg.txt", "/BN_PREJK")),
    ("player setting not a number",
     replace_text("VXcfg.txt", "/set_grv 0 0 0.15", "/set_grv 0 0 0,15"), "Invalid numeric input.",
     lambda level: 'VXcfg.txt, line %d, /set_grv: expected a number, found "0,15"'
     % line_of(level, "VXcfg.txt", "/set_grv")),
    ("scene file value not a number", vertex_count_not_a_number, "Invalid numeric input.",
     lambda level: 'gms files/VXktm1.gms, line %d: expected a whole number, found "24q"'
     % (line_of(level, SCENE, "\n24q\n") + 1)),
    ("light list value not a number", replace_text("ligths.txt", "128 128 160", "128 128 1x60"),
     "Invalid numeric input.",
     lambda level: 'ligths.txt, line %d: expected a number, found "1x60"'
     % line_of(level, "ligths.txt", "1x60")),
]


class ErrorDetailsTest(unittest.TestCase):
    def run_level(self, breakage):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        level = vx.copy_level(tmp.name)
        breakage(level)
        vx.wait_until(lambda: not (vx.message_boxes() or vx.message_boxes("Error")), 10)
        # One render thread less: SDL's box child can hang beside llvmpipe's
        # threads (see test_bad_files).
        engine = vx.Engine(level, {"LP_NUM_THREADS": "0"})
        self.addCleanup(engine.kill)
        self.addCleanup(lambda: [vx.dismiss_box(b) for b in vx.message_boxes() + vx.message_boxes("Error")])
        return level, engine

    def test_stderr_names_the_place_and_the_box_keeps_its_text(self):
        sizes = {}  # box text -> the box's size: the details never widen it
        for name, breakage, box_text, detail in ROWS:
            with self.subTest(name):
                level, engine = self.run_level(breakage)
                boxes = vx.wait_until(lambda: vx.message_boxes() or engine.proc.poll() is not None, 60)
                self.assertIsInstance(boxes, list, "no box; stderr: " + engine.stderr())
                lines = engine.stderr().strip().splitlines()
                self.assertEqual(lines[-1], box_text)
                self.assertEqual(lines[-2], detail(level))
                sizes.setdefault(box_text, set()).add(boxes[0][3:])
                vx.xdotool("key", "Return")  # the box has the keyboard
                self.assertNotEqual(engine.wait_exit(), 0)
        for text, seen in sizes.items():
            self.assertEqual(len(seen), 1, "boxes of %r differ in size: %s" % (text, seen))

    def test_invalid_texture_names_the_file_and_why(self):
        level, engine = self.run_level(texture_8_bit)
        boxes = vx.wait_until(lambda: vx.message_boxes("Error") or engine.proc.poll() is not None, 60)
        self.assertIsInstance(boxes, list, "no box; stderr: " + engine.stderr())
        lines = engine.stderr().strip().splitlines()
        self.assertEqual(lines[-1], "Error: Invalid Bitmap")
        self.assertEqual(lines[-2], "gms files/sandstone.bmp: not an uncompressed 24-bit BMP: it "
                         "has 8 bits a pixel (the level is drawn without this texture)")
        vx.xdotool("key", "Escape")
        self.assertTrue(vx.wait_until(lambda: not vx.message_boxes("Error"), 10))
        engine.wait_window()
        engine.terminate()
        self.assertEqual(engine.wait_exit(), 0, engine.stderr())


if __name__ == "__main__":
    unittest.main()
