"""Broken and hostile level files, each tried with the real program in a real
X window: the message the user sees (box and stderr), the exit status, and
that nothing is written. One row per kind of fault."""
import os
import struct
import tempfile
import time
import unittest

import vxe2e as vx

SCENE = os.path.join("gms files", "VXktm1.gms")
TEXTURE = os.path.join("gms files", "sandstone.bmp")


# --- breakages: each takes the level folder and changes one file -----------

def remove(name):
    return lambda level: os.remove(os.path.join(level, name))


def replace_text(name, old, new):
    def f(level):
        path = os.path.join(level, name)
        with open(path, encoding="latin-1") as fh:
            text = fh.read()
        assert old in text, (name, old)
        with open(path, "w", encoding="latin-1", newline="") as fh:
            fh.write(text.replace(old, new, 1))
    return f


def write(name, data):
    def f(level):
        with open(os.path.join(level, name), "wb") as fh:
            fh.write(data)
    return f


def scene_lines(level):
    with open(os.path.join(level, SCENE), encoding="latin-1") as fh:
        return fh.read().split("\n")


def save_scene(level, lines):
    with open(os.path.join(level, SCENE), "w", encoding="latin-1", newline="") as fh:
        fh.write("\n".join(lines))


def first_block(lines):
    """Line numbers (0-based) of the first block's vertex count and of its
    first triangle."""
    opening = lines.index("{")
    vcount = opening + 2
    at = vcount + 1 + int(lines[vcount])
    at += 1 + int(lines[at])  # texture coordinates
    at += 1 + int(lines[at])  # colours
    return vcount, at + 1


def set_vertex_count(value):
    def f(level):
        lines = scene_lines(level)
        vcount, _ = first_block(lines)
        lines[vcount] = value
        save_scene(level, lines)
    return f


def index_out_of_range(level):
    lines = scene_lines(level)
    _, tri = first_block(lines)
    lines[tri] = "9999 " + lines[tri].split(" ", 1)[1]
    save_scene(level, lines)


def truncate_in_triangles(level):
    """Cut in the middle of the first block's fourth triangle line."""
    lines = scene_lines(level)
    _, tri = first_block(lines)
    cut = lines[tri + 3].split(" ")[:2]
    save_scene(level, lines[:tri + 3] + [" ".join(cut)])


def extra_braces(level):
    """The closing lines of the last two blocks, skipped unread, become "{":
    two meshes more than blocks, which read from the end of the file."""
    lines = scene_lines(level)
    closing = [i for i, line in enumerate(lines) if line == "}"]
    for i in closing[-2:]:
        lines[i] = "{"
    save_scene(level, lines)


def read_bmp24(level):
    with open(os.path.join(level, TEXTURE), "rb") as fh:
        raw = fh.read()
    off = struct.unpack_from("<I", raw, 10)[0]
    w, h = struct.unpack_from("<ii", raw, 18)
    return raw, off, w, h


def bmp_header(width, height, bits, data_bytes, palette=b""):
    off = 54 + len(palette)
    return (b"BM" + struct.pack("<IHHI", off + data_bytes, 0, 0, off) +
            struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, data_bytes, 2835, 2835,
                        len(palette) // 4, 0) + palette)


def texture_top_down(level):
    raw, off, w, h = read_bmp24(level)
    stride = (w * 3 + 3) // 4 * 4
    rows = [raw[off + r * stride: off + (r + 1) * stride] for r in range(h)]
    data = b"".join(reversed(rows))
    write(TEXTURE, bmp_header(w, -h, 24, len(data)) + data)(level)


def texture_8_bit(level):
    _, _, w, h = read_bmp24(level)
    palette = b"".join(bytes((i, i, i, 0)) for i in range(256))
    data = bytes((x ^ y) & 0xFF for y in range(h) for x in range((w + 3) // 4 * 4))
    write(TEXTURE, bmp_header(w, h, 8, len(data), palette) + data)(level)


def texture_truncated(level):
    raw, _, _, _ = read_bmp24(level)
    write(TEXTURE, raw[:1000])(level)


def light_list_fifo(level):
    os.remove(os.path.join(level, "ligths.txt"))
    os.mkfifo(os.path.join(level, "ligths.txt"))


def huge_sparse_config(level):
    os.truncate(os.path.join(level, "VXcfg.txt"), (1 << 30) + 1)


def texture_listed_many_times(level):
    lines = scene_lines(level)
    assert lines[0] == "1"
    save_scene(level, ["5000"] + [lines[1]] * 5000 + lines[2:])


def textures_past_their_held_limit(level):
    """A second texture of 16384 x 16384 (pixels a hole in the file): 768 MiB
    of file, 2 GiB decoded and in OpenGL."""
    stride = 16384 * 3
    with open(os.path.join(level, "gms files", "big.bmp"), "wb") as fh:
        fh.write(bmp_header(16384, 16384, 24, stride * 16384))
        fh.truncate(54 + stride * 16384)
    lines = scene_lines(level)
    save_scene(level, ["2", lines[1], "big.bmp"] + lines[2:])


BODY = os.path.join("meshes", "boll.gms")


def scene_of_braces(count):
    """A scene without textures of count lines "{": count mesh blocks, each
    read empty from the end of the file."""
    return write(SCENE, b"0\n" + b"{\n" * count)


def body_of_balls(copies):
    """The player body made of copies of the bundled ball, one on the other:
    copies times its vertices and triangles, the same shape."""
    def f(level):
        with open(os.path.join(level, BODY)) as fh:
            lines = fh.read().split("\n")
        nv = int(lines[2])
        vertices = lines[3:3 + nv]
        at = 3 + nv
        nt = int(lines[at])
        texcoords = lines[at + 1:at + 1 + nt]
        at += 1 + nt
        nc = int(lines[at])
        colours = lines[at + 1:at + 1 + nc]
        at += 1 + nc
        triangles = [t.split() for t in lines[at + 1:at + 1 + int(lines[at])]]
        out = ["{", lines[1], str(nv * copies)] + vertices * copies
        out += [str(nt)] + texcoords + [str(nc)] + colours + [str(len(triangles) * copies)]
        for c in range(copies):
            out += [" ".join([str(int(i) + c * nv) for i in t[:3]] + t[3:]) for t in triangles]
        with open(os.path.join(level, BODY), "w") as fh:
            fh.write("\n".join(out + ["}", ""]))
        return nv * copies
    return f


# Runs to the window ("runs", with the "Invalid Bitmap" boxes shown first),
# or stops at startup with the error box ("error", its text the last line on
# stderr, a full stop added).
ROWS = [
    # name, breakage, outcome, what stderr ends with (error) or holds (runs)
    ("VXcfg.txt missing: keys and video keep defaults, the player reader fails",
     remove("VXcfg.txt"), "error", "File not found."),
    ("scene file missing", remove(SCENE), "error", "File not found."),
    ("texture missing", remove(TEXTURE), "error", "File not found."),
    ("light list missing", remove("ligths.txt"), "error", "File not found."),
    ("body missing", remove(os.path.join("meshes", "boll.gms")), "error", "File not found."),
    ("font missing", remove("font.bmp"), "error", "Cannot open file font.bmp."),
    ("key value not a number", replace_text("VXcfg.txt", "/BN_PREJK #32", "/BN_PREJK #sp"),
     "error", "Invalid numeric input."),
    ("video value not a number", replace_text("VXcfg.txt", "/SET_MAGL 9729", "/SET_MAGL linear"),
     "error", "Invalid numeric input."),
    ("player value not a number", replace_text("VXcfg.txt", "/set_grv 0 0 0.15", "/set_grv 0 0 0,15"),
     "error", "Invalid numeric input."),
    ("mesh vertex index out of range", index_out_of_range, "error",
     "triangle 1 uses vertex 9999, but the mesh has 242 vertices."),
    ("mesh block cut short in a triangle line", truncate_in_triangles, "error",
     "triangle 4 uses vertex 0, but the mesh has 242 vertices."),
    ("negative vertex count", set_vertex_count("-5"), "error", "Range check error."),
    ("huge vertex count", set_vertex_count("2000000000"), "error", "Out of memory."),
    ("more '{' lines than blocks: the extra meshes read empty", extra_braces, "runs", ""),
    ("texture cut short", texture_truncated, "error",
     "pixel data is shorter than a 256 x 256 picture needs."),
    ("texture shorter than its headers", write(TEXTURE, b"BM" + bytes(18)), "error",
     "Read beyond end of file."),
    ("texture stored top-down", texture_top_down, "runs", ""),
    ("texture with 8 bits a pixel", texture_8_bit, "runs", "Error: Invalid Bitmap"),
    ("texture not a BMP", write(TEXTURE, b"just some text\n" * 10), "runs", "Error: Invalid Bitmap"),
    ("font not an image", write("font.bmp", b"just some text\n"), "error", "Cannot open file font.bmp."),
    ("font header claiming 30000 x 30000 pixels",
     write("font.bmp", bmp_header(30000, 30000, 32, 0)), "error",
     "Cannot open file font.bmp: the picture is 30000 x 30000 pixels, more than the 67108864 "
     "pixels a bitmap may have."),
    ("light list with a letter in a number", replace_text("ligths.txt", "128 128 160", "128 128 1x60"),
     "error", "Invalid numeric input."),
    ("light list is a FIFO: refused, not waited on", light_list_fifo, "error", "File access denied."),
    ("texel size so small that a lightmap passes OpenGL's largest texture",
     replace_text("VXcfg.txt", "/SET_KSJL 8", "/SET_KSJL 0.01"), "error",
     "needs 32768 x 16384 texels, and OpenGL takes at most 16384 a side (SET_KSJL 0.01 world "
     "units a texel)."),
    ("texel size so small that the lightmaps pass 1.5 GiB",
     replace_text("VXcfg.txt", "/SET_KSJL 8", "/SET_KSJL 0.1"), "error",
     "Out of memory: the level's lightmaps need more than the 1536 MiB they may take together "
     "(SET_KSJL 0.1 world units a texel)."),
    ("configuration of 1 GiB and a byte (sparse)", huge_sparse_config, "error",
     "Out of memory: VXcfg.txt is 1073741825 bytes long, more than the 1024 MiB a text file may "
     "have."),
    ("texture listed 5,000 times: decoded and uploaded once", texture_listed_many_times, "runs", ""),
    ("textures past what they may hold decoded and in OpenGL", textures_past_their_held_limit,
     "error", "need more than the 1536 MiB they may take together decoded and in OpenGL (at "
     "big.bmp, 16384 x 16384)."),
    # Before: the values past the end read as 0, 40 million vertices loaded
    # and then probed every frame, one frame taking minutes.
    ("player body of 17 bytes claiming 40 million vertices",
     write(BODY, b"{\n0 0 4\n40000000"), "error",
     "Too many vertices: meshes\\boll.gms gives 40000000, more than the 131072 a player body "
     "may have."),
    # Before: the counts were cut to 16 bits (65,536 blocks an empty level,
    # 65,536 lights none, -1 light 65,535, 65,536 textures none and then a
    # name read as a number).
    ("65,536 mesh blocks", scene_of_braces(65536), "error",
     "Too many meshes: gms files\\VXktm1.gms gives 65536, more than the 65535 a level may have."),
    ("texture count 65,536", replace_text(SCENE, "1\nsandstone.bmp\n", "65536\nsandstone.bmp\n"),
     "error",
     "Too many textures: gms files\\VXktm1.gms gives 65536, more than the 65535 a level may "
     "have."),
    ("light count 65,536", replace_text("ligths.txt", "19 lights", "65536 lights"), "error",
     "Too many lights: ligths.txt gives 65536, more than the 65535 a level may have."),
    ("light count -1", replace_text("ligths.txt", "19 lights", "-1 lights"), "error",
     "Range check error."),
    # Before: a negative size baked streaks, an infinite one NaN coordinates.
    ("negative texel size", replace_text("VXcfg.txt", "/SET_KSJL 8", "/SET_KSJL -8"), "error",
     "Invalid lightmap setting: SET_KSJL -8 (a texel size of more than 0 world units, finite; 0 "
     "for the usual 8)."),
    ("texel size beyond the largest float",
     replace_text("VXcfg.txt", "/SET_KSJL 8", "/SET_KSJL 1e39"), "error",
     "Invalid lightmap setting: SET_KSJL 1e+39 (a texel size of more than 0 world units, "
     "finite; 0 for the usual 8)."),
]


class BadFilesTest(unittest.TestCase):
    def test_each_bad_file_gets_a_clear_message_and_a_clean_exit(self):
        for name, breakage, outcome, text in ROWS:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                level = vx.copy_level(tmp)
                breakage(level)
                before = vx.list_files(level)
                # The last row's box may still be closing: start on a screen
                # without one (window ids are reused, so none is told apart).
                vx.wait_until(lambda: not (vx.message_boxes() or vx.message_boxes("Error")), 10)
                # SDL shows a box from a forked child; with llvmpipe's
                # render threads running, that child now and then hangs
                # before its window appears. One render thread less makes
                # the table about the files, not about that race.
                engine = vx.Engine(level, {"LP_NUM_THREADS": "0"})
                passed = False
                try:
                    if outcome == "error":
                        self.check_error(engine, text)
                    else:
                        self.check_runs(engine, text)
                    passed = True
                finally:
                    # A box lives in a child process of its own (SDL forks
                    # for it): dismiss what a failed row left before killing.
                    for _ in range(0 if passed else 5):
                        left = self.boxes() + self.boxes("Error")
                        if not left:
                            break
                        vx.dismiss_box(left[0])
                        time.sleep(0.3)
                    engine.kill()
                self.assertEqual(vx.list_files(level), before, "files written")

    def boxes(self, caption=vx.CAPTION):
        return vx.message_boxes(caption)

    # An address space the bundled level starts in (it peaks below 1 GiB)
    # but not with a mesh block of 40 million vertices more (1 GiB of arrays,
    # within the limits of a level).
    ENGINE_ADDRESS_SPACE = 1536 << 20
    TOOL_ADDRESS_SPACE = 512 << 20

    @staticmethod
    def add_block_of_40_million_vertices(level):
        with open(os.path.join(level, SCENE), "a", encoding="latin-1", newline="") as fh:
            fh.write("\n0\n{\n0 0 4\n40000000\n")

    def test_memory_running_out_shows_the_out_of_memory_box(self):
        if vx.address_sanitized(vx.ENGINE):
            self.skipTest("AddressSanitizer needs more address space than the limit leaves")
        with tempfile.TemporaryDirectory() as tmp:
            level = vx.copy_level(tmp)
            self.add_block_of_40_million_vertices(level)
            vx.wait_until(lambda: not (vx.message_boxes() or vx.message_boxes("Error")), 10)
            engine = vx.Engine(level, {"LP_NUM_THREADS": "0"},
                               preexec_fn=vx.address_limit(self.ENGINE_ADDRESS_SPACE))
            passed = False
            try:
                # Before: std::bad_alloc ended it with SIGABRT and no box.
                self.check_error(engine, "Out of memory.")
                self.assertEqual(engine.proc.returncode, 1, engine.stderr())
                passed = True
            finally:
                for _ in range(0 if passed else 5):
                    left = self.boxes()
                    if not left:
                        break
                    vx.dismiss_box(left[0])
                    time.sleep(0.3)
                engine.kill()

    def test_memory_running_out_in_vxtool_is_its_out_of_memory_error(self):
        if vx.address_sanitized(vx.TOOL):
            self.skipTest("AddressSanitizer needs more address space than the limit leaves")
        import subprocess
        with tempfile.TemporaryDirectory() as tmp:
            level = vx.copy_level(tmp)
            self.add_block_of_40_million_vertices(level)
            for args in (["scene", SCENE], ["replay", "--frames", "1"]):
                with self.subTest(args[0]):
                    r = subprocess.run([vx.TOOL] + args, cwd=level, capture_output=True, text=True,
                                       timeout=120,
                                       preexec_fn=vx.address_limit(self.TOOL_ADDRESS_SPACE))
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertEqual(r.stderr.strip().splitlines()[-1], "Out of memory.")
                    self.assertEqual(r.stdout, "")

    def test_escape_ends_the_program_promptly_however_slow_its_frames(self):
        """A body just under the vertex limit (362 balls in one) makes every
        frame probe the level from 131,044 vertices: Escape still ends the
        program at the next frame."""
        with tempfile.TemporaryDirectory() as tmp:
            level = vx.copy_level(tmp)
            self.assertEqual(body_of_balls(362)(level), 131044)
            vx.xdotool("mousemove", "640", "360")
            engine = vx.Engine(level, {"VX_FRAME_STATS": "1"})
            try:
                engine.wait_window(timeout=120)
                time.sleep(2)  # frames on the floor, the ball touching it
                start = time.time()
                vx.xdotool("key", "Escape")
                self.assertEqual(engine.wait_exit(timeout=60), 0, engine.stderr())
                took = time.time() - start
                stats = engine.stderr().strip().splitlines()[-1]
            finally:
                engine.kill()
            self.assertIn("worst frame", stats)
            self.assertLess(took, 10, stats)

    @staticmethod
    def window_tree():
        import subprocess
        return subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout

    def check_error(self, engine, text):
        boxes = vx.wait_until(lambda: self.boxes() or engine.proc.poll() is not None, 60)
        self.assertTrue(boxes, "neither a box nor an exit; stderr: " + engine.stderr())
        self.assertIsInstance(boxes, list, "ended with status %s without a box; stderr: %s"
                              % (engine.proc.poll(), engine.stderr()))
        self.assertEqual(self.boxes("Error"), [], "an 'Invalid Bitmap' box as well")
        last = engine.stderr().strip().splitlines()[-1]
        self.assertTrue(last.endswith(text), "stderr ends with %r, not %r" % (last, text))
        self.assertEqual(vx.visible_windows(), [], "a frame before the box was dismissed")
        vx.dismiss_box(boxes[0])
        self.assertNotEqual(engine.wait_exit(), 0)
        vx.wait_until(lambda: not self.boxes(), 10)

    def check_runs(self, engine, text):
        # Each "Invalid Bitmap" box holds startup until it is dismissed.
        shown = 0
        while True:
            state = vx.wait_until(lambda: self.boxes("Error") or
                                  vx.visible_windows() or engine.proc.poll() is not None, 60)
            self.assertTrue(state, "neither a box nor a window; stderr: " + engine.stderr() +
                            "\nwindows:\n" + self.window_tree())
            boxes = self.boxes("Error")
            if not boxes:
                break
            shown += 1
            vx.dismiss_box(boxes[0])
            vx.wait_until(lambda: not self.boxes("Error"), 10)
        self.assertIsNone(engine.proc.poll(), "ended early; stderr: " + engine.stderr())
        self.assertEqual(shown, 1 if text else 0, engine.stderr())
        engine.wait_window()
        self.assertEqual(self.boxes() + self.boxes("Error"), [], engine.stderr())
        if text:
            self.assertIn(text, engine.stderr())
        engine.terminate()
        self.assertEqual(engine.wait_exit(), 0, engine.stderr())


if __name__ == "__main__":
    unittest.main()
