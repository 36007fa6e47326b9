"""A user's own model walked: the asset builder's sample room (three
materials with PNG textures, exported as OBJ + MTL and as glTF) goes through
`vxtool import`, the program starts in the folder and shows each mesh with its
own texture, and the ball rests on the floor at the start and walks."""
import json
import os
import subprocess
import tempfile
import time
import unittest

import vxe2e as vx

ASSETS = os.path.join(os.path.dirname(vx.TOOL), "vxassets")
RADIUS = 10


def texture_shares(screen):
    """Shares of the view (below the overlay) in the hues of the sample
    room's floor (grey-blue), walls (red-brown) and crate (yellow-green)."""
    counts = {"floor": 0, "wall": 0, "crate": 0}
    n = 0
    for y in range(200, screen.height, 7):
        for x in range(0, screen.width, 7):
            r, g, b = screen.at(x, y)
            n += 1
            if b > r + 15 and b > g:
                counts["floor"] += 1
            elif r > g + 40 and r > b + 40:
                counts["wall"] += 1
            elif g > b + 60 and r > b + 40:
                counts["crate"] += 1
    return {k: v / n for k, v in counts.items()}


@unittest.skipUnless(os.path.exists(ASSETS), "vxassets is not built (it needs FreeType)")
class ImportTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.model = os.path.join(cls.tmp.name, "model")
        subprocess.run([ASSETS, "--model", cls.model], check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def setUp(self):
        self.engine = None

    def tearDown(self):
        if self.engine:
            self.engine.kill()

    def run_import(self, model, name):
        out = os.path.join(self.tmp.name, name)
        r = subprocess.run([vx.TOOL, "import", os.path.join(self.model, model), out],
                           capture_output=True, text=True, timeout=300)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("the ball starts at", r.stderr)
        return out, json.loads(r.stdout)

    def replay(self, folder, script, frames):
        path = os.path.join(folder, "walk.txt")
        with open(path, "w") as f:
            f.write(script)
        r = subprocess.run([vx.TOOL, "replay", "--frames", str(frames), "--script", path], cwd=folder,
                           capture_output=True, text=True, timeout=300)
        self.assertEqual(r.returncode, 0, r.stderr)
        return [json.loads(line) for line in r.stdout.splitlines()]

    def look_ahead(self, folder, config_edit=None):
        """The program in the folder, looking level (pitch 90) along +Y."""
        if config_edit:
            vx.edit_config(folder, config_edit)
        vx.xdotool("mousemove", "640", "360")  # the screen's centre: no turn at the start
        self.engine = vx.Engine(folder)
        self.engine.wait_window()
        time.sleep(1.5)
        vx.xdotool("mousemove_relative", "--", "0", "-300")  # 300 pixels up: 90 degrees
        time.sleep(1.5)
        screen = vx.Screen()
        self.engine.terminate()
        self.assertEqual(self.engine.wait_exit(), 0, self.engine.stderr())
        self.engine.kill()
        self.engine = None
        return screen

    def test_obj_and_gltf_import_to_the_same_room(self):
        obj_dir, obj = self.run_import("room.obj", "from-obj")
        gltf_dir, gltf = self.run_import("room.gltf", "from-gltf")
        for s in (obj, gltf):
            self.assertEqual(s["Triangles"], 104)
            self.assertEqual(s["Textures"], 3)
            self.assertTrue(s["StartRests"])
            self.assertEqual(s["Up"], "y")
            self.assertEqual(s["HiddenTriangleRemoval"], 2)  # the floor and walls are open
            self.assertEqual(s["Warnings"], [])
            # 8 m across at 15.625 units a metre, Z up, floor at 0.
            self.assertAlmostEqual(s["Min"][2], 0, places=3)
            self.assertAlmostEqual(s["Max"][0] - s["Min"][0], 125, places=2)
            self.assertAlmostEqual(s["Max"][2], 3 * 15.625, places=2)
        self.assertEqual(obj["LightSource"], "placed")
        self.assertEqual(gltf["LightSource"], "model")  # KHR_lights_punctual
        self.assertEqual(obj["Min"], gltf["Min"])
        self.assertEqual(obj["Max"], gltf["Max"])
        for folder in (obj_dir, gltf_dir):
            self.assertEqual(sorted(os.listdir(folder)),
                             ["ScrShts", "VXcfg.txt", "font.bmp", "gms files", "ligths.txt", "meshes"])

    def test_the_program_shows_every_texture_and_the_ball_rests_and_walks(self):
        folder, summary = self.run_import("room.obj", "walk")
        start = summary["Start"]

        # At rest on the floor (height 0): 300 frames of nothing.
        frames = self.replay(folder, "# rest\n", 300)
        x, y, z = frames[-1]["Position"]
        self.assertAlmostEqual(x, start[0], delta=1)
        self.assertAlmostEqual(y, start[1], delta=1)
        self.assertTrue(RADIUS - 1 <= z <= RADIUS + 0.5, z)
        # Walking forward (+Y at heading 0) until the north wall (4 m = 62.5 units) stops it.
        frames = self.replay(folder, "1 down W\n", 400)
        x, y, z = frames[-1]["Position"]
        self.assertGreater(y, start[1] + 20)
        self.assertLess(y, 62.5)
        self.assertTrue(RADIUS - 1 <= z <= RADIUS + 0.5, z)

        # On screen: the floor, the walls and the crate, each in its own texture,
        # imported from either format.
        gltf_folder, _ = self.run_import("room.gltf", "walk-gltf")
        for shown in (folder, gltf_folder):
            shares = texture_shares(self.look_ahead(shown))
            for part, share in shares.items():
                self.assertGreater(share, 0.01, "%s: %s hardly visible: %s" % (shown, part, shares))
        # Without ENB_MTEX the first mesh's texture covers everything: no walls, no crate.
        old = texture_shares(self.look_ahead(folder, lambda t: t.replace("/ENB_MTEX 1", "/ENB_MTEX 0")))
        self.assertLess(old["wall"] + old["crate"], 0.005, old)


if __name__ == "__main__":
    unittest.main()
