#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target into fuzz/corpus/<target>/.

Seeds come from the bundled level (data/: the configuration, the light list,
pieces of the scene and of the ball, a corner of the font) and from the kinds
of file the unit tests use (CR LF lines, Ctrl-Z, a block with an index out of
range, BMPs stored bottom-up, top-down, with row padding, 8-bit). run.sh
minimises the corpus after each run; run this again only to start over."""
import os
import struct
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
data = os.path.join(root, "data")
out = os.path.join(root, "fuzz", "corpus")


def put(target, name, content):
    d = os.path.join(out, target)
    os.makedirs(d, exist_ok=True)
    if isinstance(content, str):
        content = content.encode("latin-1")
    with open(os.path.join(d, name), "wb") as f:
        f.write(content)


def read(*parts):
    with open(os.path.join(data, *parts), "rb") as f:
        return f.read()


def bmp(width, height, bits=24, data_bytes=None, fill=0, palette=b""):
    stride = (width * bits // 8 + 3) // 4 * 4
    if data_bytes is None:
        data_bytes = stride * abs(height)
    pixels = bytes((fill + 37 * i) & 0xFF for i in range(data_bytes))
    off = 54 + len(palette)
    head = b"BM" + struct.pack("<IHHI", off + data_bytes, 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, data_bytes, 2835, 2835,
                       len(palette) // 4, 0)
    return head + info + palette + pixels


# Configuration: the bundled file and the reading rules' corners.
put("config", "bundled", read("VXcfg.txt"))
put("config", "crlf", "/GO_VPRED W\r\n/SET_MAGL 9729 trailing\r\n/set_grv 0 0 0.15\r\n/GO_NAZAD\r\n")
put("config", "mixed", "free /text /SET_KSJL 0 /set_cen1 2 3\n/ST_FOV_U #321/ST_FOV_D a\n/ENB_LGMP 257\n/SET_DEVM $1F x1F 0X1F\n")
put("config", "ctrlz", "/SET_MINL 9987\n\x1a/SET_MAGL 1\n")
put("config", "bad", "/SET_MAGF 97x29\n/set_upr 1.5e\n/GO_VPRED #\n")

# Mesh blocks: a tetrahedron, a textured square, a block with an index out of
# range, counts at the end of the file, the first 40 vertices of the ball.
tetra = """{
1 0 4
4
0 0 0
10 0 0
0 10 0
0 0 10
0
0
4
1 3 2 0 0 0 0 0 0
1 2 4 0 0 0 0 0 0
2 3 4 0 0 0 0 0 0
3 1 4 0 0 0 0 0 0
}
"""
square = """{
0 1 4
4
0 0 0
64 0 0
64 64 0
0 64 0
4
0 0
64 0
64 64
0 64
1
1 1 1 1
2
1 2 3 1 2 3 1 1 1
1 3 4 1 3 4 1 1 1
}
"""
put("mesh", "tetra", tetra)
put("mesh", "square", square)
put("mesh", "badindex", tetra.replace("3 1 4 0", "3 1 5 0"))
put("mesh", "short", "{\n257 -1 4\n3\n1 2 3\n")
ball = read("meshes", "boll.gms").decode("latin-1").split("\n")
put("mesh", "ball40", "\n".join(ball[:3]).replace("362", "40") + "\n" + "\n".join(ball[3:43]) +
    "\n0\n0\n2\n1 2 3 0 0 0 0 0 0\n1 3 4 0 0 0 0 0 0\n}\n")

# Scenes: one texture of each kind, two overlapping solids (hidden triangles),
# more "{" lines than blocks, the first two blocks of the bundled level.
cube = """{
0 1 4
8
0 0 0
20 0 0
20 20 0
0 20 0
0 0 20
20 0 20
20 20 20
0 20 20
1
0 0
12
1 3 2 1 1 1 0 0 0
1 4 3 1 1 1 0 0 0
5 6 7 1 1 1 0 0 0
5 7 8 1 1 1 0 0 0
1 2 6 1 1 1 0 0 0
1 6 5 1 1 1 0 0 0
2 3 7 1 1 1 0 0 0
2 7 6 1 1 1 0 0 0
3 4 8 1 1 1 0 0 0
3 8 7 1 1 1 0 0 0
4 1 5 1 1 1 0 0 0
4 5 8 1 1 1 0 0 0
}
"""
put("scene", "textures", "8\nok.bmp\ntop.bmp\nodd.bmp\npal.bmp\ntext.bmp\nshort.bmp\ntiny.bmp\nmissing.bmp\n0\n" + square)
put("scene", "hidden", "1\nok.bmp\n0\n" + cube + "0\n" + square.replace("64 0\n", "8 0\n").replace("0 0 0\n64", "2 2 2\n8"))
put("scene", "extrabraces", "1\nok.bmp\n0\n" + tetra + "{\n{\n")
level = read("gms files", "VXktm1.gms").decode("latin-1").split("\n")
first = level.index("{")
second = level.index("{", first + 1)
put("scene", "level1", "1\nok.bmp\n" + "\n".join(level[first - 1:second - 1]) + "\n")

# Lights: the bundled list, and its reading rules' corners.
put("lights", "bundled", read("ligths.txt"))
put("lights", "corners", "65537\n10 20 30 200 0.5\n-5 0\n12 100 1 extra\n")

# Raw 24-bit BMPs: bottom-up, top-down, padded rows, 8-bit, cut short.
put("bmp24", "rgb4x2", bmp(4, 2))
put("bmp24", "topdown", bmp(4, -2, fill=9))
put("bmp24", "pad3x4", bmp(3, 4, fill=3))
put("bmp24", "pal8", bmp(4, 4, bits=8, palette=bytes(1024)))
put("bmp24", "short", bmp(16, 16, data_bytes=100))
put("bmp24", "font_corner", read("font.bmp")[:54 + 256 * 3 * 8])

# Font: any BMP SDL reads; the bundled font's first rows, 8-bit and 32-bit.
f = bytearray(bmp(16, 16, fill=1))
put("font", "rgb16", bytes(f))
put("font", "pal8", bmp(8, 8, bits=8, palette=bytes(range(256)) * 4))
put("font", "argb32", bmp(4, 4, bits=32))
put("font", "topdown", bmp(4, -4, fill=7))

# Lightmaps: a texel size, then a mesh block.
put("lightmap", "tetra", "8\n" + tetra)
put("lightmap", "worked", "8\n{\n0 0 4\n3\n0 0 0\n64 0 0\n32 24 0\n0\n0\n1\n1 2 3 0 0 0 0 0 0\n}\n")
put("lightmap", "degenerate", "2\n{\n0 0 4\n3\n0 0 0\n0 0 0\n48 14 0\n0\n0\n2\n1 2 3 0 0 0 0 0 0\n1 1 1 0 0 0 0 0 0\n}\n")
put("lightmap", "negative", "-4\n" + tetra)

# Walks (fuzz/WalkHarness.h): eight bytes a record. held: bits W S A D Space
# C F X T; typed: index into kWalkTyped (4 G, 5 R, 6 ], 8 =, 10 0); sticks
# as nibbles (0x77 about centred); rep n: 4**n frames.
def walk(held=0, typed=0, dx=0, dy=0, left=0x77, right=0x77, btn=0, rep=None):
    b1 = ((held >> 8) & 1) | (typed << 4)
    b7 = (btn >> 8) & 0x7F
    if rep is not None:
        b1 |= (rep & 7) << 1
        b7 |= 0x80
    return bytes([held & 0xFF, b1, dx & 0xFF, dy & 0xFF, left, right, btn & 0xFF, b7])

W, S, A, D, J, C, F, X, T = [1 << i for i in range(9)]
put("walk", "forward-turning", walk(W, dx=2, rep=4) + walk(W | J, dx=-3, rep=3) + walk(D, rep=3))
put("walk", "fall-through-and-respawn", walk(rep=3) + walk(W | C, rep=5) + walk(typed=5) + walk(W, rep=4))
put("walk", "reverse-gravity", walk(typed=4) + walk(W, rep=5) + walk(typed=4) + walk(rep=4))
put("walk", "gamepad", walk(left=0x0F, right=0xF8, rep=4) + walk(btn=1, left=0x80) +
    walk(btn=0x40, rep=3) + walk(btn=0x0400, rep=3))
put("walk", "freeze-stop-nofriction", walk(W | F, rep=3) + walk(W | X, rep=3) + walk(W | T | J, rep=4) +
    walk(W | C | F, rep=2) + walk(C | X, rep=2))
put("walk", "steps-and-flicks", walk(W, dx=0x7F, dy=0x80) + walk(W, rep=5) + walk(typed=6) +
    walk(typed=8, rep=1) + walk(typed=10) + walk(W | J, rep=4))
