#!/usr/bin/env python3
"""Writes a large test model for the import benchmark, as a modelling tool
would export it: a hilly ground (a height field, one material) with a grid
of box houses on it (walls, roofs: two more materials) and crates (a fourth),
in metres, Y up, with four 256 x 256 PNG textures. The same geometry goes
into city.obj + city.mtl and into city.gltf + city.bin.

    bench/make_model.py TRIANGLES OUTDIR [--terrain]

With --terrain, a bare landscape instead: one height field of 2 m cells
(hills, slopes up to about 40 degrees and small bumps; one material), as
terrain.obj + .mtl and terrain.gltf + .bin.

Deterministic: the same arguments give the same files."""
import json
import math
import os
import struct
import sys
import zlib


def png(path, w, h, pixel):
    rows = b"".join(b"\0" + bytes(c for x in range(w) for c in pixel(x, y)) for y in range(h))
    def chunk(t, b):
        return struct.pack(">I", len(b)) + t + b + struct.pack(">I", zlib.crc32(t + b) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


def terrain_height(x, z):
    """Metres: rolling hills, a long ridge with steep flanks, and bumps of
    a few decimetres from a fixed hash (no random state)."""
    hills = 6.0 * math.sin(x * 0.021) * math.cos(z * 0.017) + 3.0 * math.sin((x + z) * 0.043)
    ridge = 9.0 * math.exp(-(((x - z * 0.6) % 160.0) - 80.0) ** 2 / 300.0)
    k = (int(x * 0.5) * 73856093 ^ int(z * 0.5) * 19349663) & 0xFFFF
    return hills + ridge + 0.3 * (k / 65535.0 - 0.5)


def write_terrain(total, out):
    g = max(2, int(math.sqrt(total / 2)))
    ground = []
    for i in range(g):
        for j in range(g):
            x0, z0, x1, z1 = i * 2.0, j * 2.0, i * 2.0 + 2, j * 2.0 + 2
            p = [(x0, terrain_height(x0, z0), z0), (x1, terrain_height(x1, z0), z0),
                 (x1, terrain_height(x1, z1), z1), (x0, terrain_height(x0, z1), z1)]
            t = [(x0 / 4, z0 / 4), (x1 / 4, z0 / 4), (x1 / 4, z1 / 4), (x0 / 4, z1 / 4)]
            ground.append(([p[0], p[3], p[2]], [t[0], t[3], t[2]]))
            ground.append(([p[0], p[2], p[1]], [t[0], t[2], t[1]]))
    return {"ground": ground}


def main():
    total, out = int(sys.argv[1]), sys.argv[2]
    terrain = "--terrain" in sys.argv[3:]
    os.makedirs(out, exist_ok=True)
    if terrain:
        png(os.path.join(out, "ground.png"), 256, 256,
            lambda x, y: (70 + (x * 7 + y * 13) % 40, 120 + (x ^ y) % 50, 60))
        write_model(out, "terrain", write_terrain(total, out))
        return
    # Ground: G x G cells, 2 triangles each, about 70 % of the total; houses
    # of 10 triangles (4 walls, a roof) and crates of 12 share the rest.
    g = max(2, int(math.sqrt(total * 0.7 / 2)))
    rest = max(0, total - 2 * g * g)
    houses = -(-rest // 22)  # at least TRIANGLES in all
    size = g * 2.0  # metres: 2 m cells
    parts = {"ground": [], "wall": [], "roof": [], "crate": []}  # lists of (positions, uvs) triangles

    def height(x, z):
        return 1.5 * math.sin(x * 0.05) * math.cos(z * 0.04)

    ground = parts["ground"]
    for i in range(g):
        for j in range(g):
            x0, z0, x1, z1 = i * 2.0, j * 2.0, i * 2.0 + 2, j * 2.0 + 2
            p = [(x0, height(x0, z0), z0), (x1, height(x1, z0), z0), (x1, height(x1, z1), z1), (x0, height(x0, z1), z1)]
            t = [(x0 / 4, z0 / 4), (x1 / 4, z0 / 4), (x1 / 4, z1 / 4), (x0 / 4, z1 / 4)]
            # Counter-clockwise seen from above (+Y): 0 3 2, 0 2 1.
            ground.append(([p[0], p[3], p[2]], [t[0], t[3], t[2]]))
            ground.append(([p[0], p[2], p[1]], [t[0], t[2], t[1]]))

    def box(cx, cz, w, d, h, y0, sides, top, bottom=None):
        x0, x1, z0, z1, y1 = cx - w / 2, cx + w / 2, cz - d / 2, cz + d / 2, y0 + h
        def quad(dest, a, b, c, d_, uv):
            dest.append(([a, b, c], [uv[0], uv[1], uv[2]]))
            dest.append(([a, c, d_], [uv[0], uv[2], uv[3]]))
        uvw = [(0, 0), (w, 0), (w, h), (0, h)]
        quad(sides, (x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1), uvw)  # +Z
        quad(sides, (x1, y0, z0), (x0, y0, z0), (x0, y1, z0), (x1, y1, z0), uvw)  # -Z
        quad(sides, (x1, y0, z1), (x1, y0, z0), (x1, y1, z0), (x1, y1, z1), uvw)  # +X
        quad(sides, (x0, y0, z0), (x0, y0, z1), (x0, y1, z1), (x0, y1, z0), uvw)  # -X
        quad(top, (x0, y1, z1), (x1, y1, z1), (x1, y1, z0), (x0, y1, z0), [(0, 0), (w, 0), (w, d), (0, d)])
        if bottom is not None:
            quad(bottom, (x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1), [(0, 0), (w, 0), (w, d), (0, d)])

    n = max(1, int(math.sqrt(max(houses, 1))))
    for k in range(houses):
        i, j = k % n, k // n
        cx, cz = (i + 0.5) * size / n, (j + 0.5) * size / n
        y0 = height(cx, cz) - 0.5
        box(cx, cz, 6, 5, 3.5, y0, parts["wall"], parts["roof"])
        box(cx + 4.5, cz + 3, 1, 1, 1, y0 + 0.5, parts["crate"], parts["crate"], parts["crate"])

    # Textures.
    png(os.path.join(out, "ground.png"), 256, 256, lambda x, y: (70 + (x * 7 + y * 13) % 40, 120 + (x ^ y) % 50, 60))
    png(os.path.join(out, "wall.png"), 256, 256,
        lambda x, y: (90, 90, 90) if y % 32 < 3 or (x + (y // 32) * 32) % 64 < 3 else (150 + (x * y) % 30, 80, 60))
    png(os.path.join(out, "roof.png"), 256, 256, lambda x, y: (110 + (y % 16) * 4, 50, 40))
    png(os.path.join(out, "crate.png"), 256, 256, lambda x, y: (170, 140 + (x % 32), 60) if x % 64 > 4 else (90, 70, 30))

    write_model(out, "city", parts)


def write_model(out, base, parts):
    """parts: material name to its triangles; base.obj + .mtl, base.gltf + .bin."""
    names = list(parts)
    with open(os.path.join(out, base + ".mtl"), "w") as f:
        for m in names:
            f.write(f"newmtl {m}\nKd 1 1 1\nmap_Kd {m}.png\n")
    with open(os.path.join(out, base + ".obj"), "w") as f:
        f.write("mtllib %s.mtl\n" % base)
        v = vt = 0
        for m in names:
            f.write(f"o {m}\nusemtl {m}\n")
            lines = []
            for ps, ts in parts[m]:
                for p in ps:
                    lines.append("v %.4f %.4f %.4f\n" % p)
                for t in ts:
                    lines.append("vt %.4f %.4f\n" % t)
                lines.append("f %d/%d %d/%d %d/%d\n" % (v + 1, vt + 1, v + 2, vt + 2, v + 3, vt + 3))
                v += 3
                vt += 3
            f.write("".join(lines))

    # glTF: one mesh per material, unindexed triangles.
    buf = bytearray()
    meshes, accessors, views, nodes = [], [], [], []
    for mi, m in enumerate(names):
        pos = [c for ps, _ in parts[m] for p in ps for c in p]
        uv = [c for _, ts in parts[m] for t in ts for c in (t[0], 1 - t[1])]
        count = len(pos) // 3
        lo = [min(pos[i::3]) for i in range(3)]
        hi = [max(pos[i::3]) for i in range(3)]
        views.append({"buffer": 0, "byteOffset": len(buf), "byteLength": 4 * len(pos)})
        buf += struct.pack("<%df" % len(pos), *pos)
        views.append({"buffer": 0, "byteOffset": len(buf), "byteLength": 4 * len(uv)})
        buf += struct.pack("<%df" % len(uv), *uv)
        accessors.append({"bufferView": 2 * mi, "componentType": 5126, "count": count, "type": "VEC3", "min": lo, "max": hi})
        accessors.append({"bufferView": 2 * mi + 1, "componentType": 5126, "count": count, "type": "VEC2"})
        meshes.append({"name": m, "primitives": [{"attributes": {"POSITION": 2 * mi, "TEXCOORD_0": 2 * mi + 1}, "material": mi}]})
        nodes.append({"name": m, "mesh": mi})
    with open(os.path.join(out, base + ".bin"), "wb") as f:
        f.write(buf)
    gltf = {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": list(range(len(nodes)))}], "nodes": nodes,
            "meshes": meshes, "accessors": accessors, "bufferViews": views,
            "buffers": [{"byteLength": len(buf), "uri": base + ".bin"}],
            "materials": [{"name": m, "pbrMetallicRoughness": {"baseColorTexture": {"index": i}}} for i, m in enumerate(names)],
            "textures": [{"source": i} for i in range(len(names))], "images": [{"uri": m + ".png"} for m in names]}
    with open(os.path.join(out, base + ".gltf"), "w") as f:
        json.dump(gltf, f)
    print(sum(len(p) for p in parts.values()), "triangles")


main()
