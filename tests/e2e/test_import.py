"""A user's own model walked: the asset builder's sample room (three
materials with PNG textures, exported as OBJ + MTL and as glTF) goes through
`vxtool import`, the program starts in the folder and shows each mesh with its
own texture, and the ball rests on the floor at the start and walks. A
generated terrain too large for the bundled lighting's finest texels, and the
same terrain under thousands of lights, which the import lights with less:
the program bakes what the folder asks, walks it and ends cleanly."""
import json
import math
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
                             ["ScrShts", "VXcfg.txt", "font.bmp", "gms files", "lightmaps.vxl", "ligths.txt",
                              "meshes"])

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


def terrain_obj(path, cells=36):
    """A height field of 2 m cells (2 x cells x cells triangles, Y up):
    rolling hills, a ridge with slopes of about 30 degrees, bumps."""
    def height(x, z):
        ridge = 6.0 * math.exp(-((x - 0.7 * z - 20.0) ** 2) / 120.0)
        return 3.0 * math.sin(x * 0.08) * math.cos(z * 0.06) + ridge + 0.2 * math.sin(x * 1.7 + z * 2.3)
    lines = []
    for i in range(cells + 1):
        for j in range(cells + 1):
            lines.append("v %g %.4f %g" % (2 * i, height(2 * i, 2 * j), 2 * j))
    v = lambda i, j: i * (cells + 1) + j + 1
    for i in range(cells):
        for j in range(cells):
            lines.append("f %d %d %d" % (v(i, j), v(i, j + 1), v(i + 1, j + 1)))
            lines.append("f %d %d %d" % (v(i, j), v(i + 1, j + 1), v(i + 1, j)))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def lit_share(bmp):
    """The share of the picture below the overlay's lines (every 7th
    pixel) that is not near black: the ground, lit, under the black sky."""
    width, height, rows = bmp
    lit, n = 0, 0
    for y in range(200, height, 7):
        row = rows[y]
        for x in range(0, width, 7):
            n += 1
            lit += sum(row[3 * x:3 * x + 3]) > 90
    return lit / n


class TerrainImportTest(unittest.TestCase):
    """A terrain imported with the lighting the import chooses: the program
    starts in the folder, walks over the slopes for a few seconds, saves a
    lit picture and ends with status 0."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.model = os.path.join(cls.tmp.name, "terrain.obj")
        terrain_obj(cls.model)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def import_terrain(self, name, *options):
        out = os.path.join(self.tmp.name, name)
        r = subprocess.run([vx.TOOL, "import", self.model, out, "--data", os.path.join(vx.SOURCE, "data")]
                           + list(options),
                           capture_output=True, text=True, timeout=300)
        self.assertEqual(r.returncode, 0, r.stderr)
        summary = json.loads(r.stdout)
        self.assertEqual(summary["Triangles"], 2 * 36 * 36)
        self.assertTrue(summary["StartRests"])
        # The folder asks the program for the lighting the summary names.
        lighting = summary["Lighting"]
        with open(os.path.join(out, "VXcfg.txt")) as f:
            config = f.read().splitlines()
        expect = ["/ENB_LGMP %d" % lighting["Lightmaps"], "/ENB_SHDW %d" % lighting["Shadows"],
                  "/SET_SMPL %d" % lighting["Samples"], "/SET_LRAD %g" % lighting["LightRadius"],
                  "/ENB_AOCC %d" % lighting["Occlusion"]]
        for line in expect:
            self.assertIn(line, config)
        return out, summary, r.stderr

    def walk(self, folder):
        """A few seconds over the terrain: look up to the horizon, walk
        forward, then sideways; a screenshot on the way. The picture."""
        script = os.path.join(folder, "walk.txt")
        with open(script, "w") as f:
            f.write("1 mouse 0 -250\n2 down W\n25 char P\n30 up W\n30 down D\n45 up D\n")
        err = vx.run_walk(folder, script, {"SDL_VIDEODRIVER": "x11"}, timeout=300)
        shots = os.listdir(os.path.join(folder, "ScrShts"))
        self.assertEqual(len(shots), 1, err)
        self.assertGreater(lit_share(vx.read_bmp(os.path.join(folder, "ScrShts", shots[0]))), 0.5, err)
        return err

    def test_the_bundled_lighting_at_coarser_texels(self):
        folder, summary, _ = self.import_terrain("bundled")
        self.assertEqual(summary["Lighting"], {"Lightmaps": True, "Shadows": True, "Samples": 2,
                                               "LightRadius": 8, "Occlusion": True, "SlowBake": False})
        # Finer texels than the chosen ones would bake too long.
        self.assertGreater(summary["TexelSize"], 8)
        self.assertEqual(summary["LightingSteps"],
                         ["SET_KSJL %g: finer lightmaps take too long to bake" % summary["TexelSize"]])
        self.assertEqual(summary["Warnings"], [])
        self.walk(folder)

    def test_thousands_of_lights_step_down_to_the_plain_bake(self):
        # 10,000 lights over the terrain, each reaching all of it: shadows
        # from every one of them at every texel is past the program's limits.
        lights = os.path.join(self.tmp.name, "lights.txt")
        with open(lights, "w") as f:
            f.write("10000\n")
            for k in range(10000):
                f.write("%d %d 400 2 0.0005\n" % (k % 100 * 12, -(k // 100) * 12))
        folder, summary, err = self.import_terrain("lights", "--lights", lights)
        self.assertEqual(summary["Lights"], 10000)
        self.assertEqual(summary["Lighting"], {"Lightmaps": True, "Shadows": False, "Samples": 1,
                                               "LightRadius": 0, "Occlusion": False, "SlowBake": False})
        steps = summary["LightingSteps"]
        self.assertEqual([s.split(" (")[0] for s in steps[:4]],
                         ["SET_LRAD 0", "SET_SMPL 1", "ENB_AOCC 0", "ENB_SHDW 0"])
        self.assertIn("warning: the lighting was stepped down", err)
        self.walk(folder)


if __name__ == "__main__":
    unittest.main()
