#!/usr/bin/env python3
"""Peak memory of vxengine (and vxtool) on levels that sit right at the
documented limits (README, "Limits"), measured as the peak resident set
size that /usr/bin/time -v reports.

Each level is a copy of the bundled one (data/) with one thing pushed to a
limit:
  lightmaps    four triangles whose lightmaps take exactly 1.5 GiB at
               SET_KSJL 1 (each 16384 x 8192 texels), with the atlas on
               (ENB_ATLS 1, the bundled setting) and off
  textures     the bundled texture listed 5,400 times (just under 1 GiB of
               files) and the bundled meshes
  both         the two together (lightmaps with the atlas on)
  big textures four different textures, two of 8192 x 8192, one of 8192 x 4096
               and one of 4096 x 4096 (0.89 GiB of files, 1,466 of the 1,536 MiB
               the textures may hold decoded and in OpenGL)
  nul ...      a scene file, the configuration or the lights: 1 GiB of NUL
               bytes
The program plays a two-frame VX_WALK script and ends by itself.

Usage: bench/memory_peaks.py [BUILD_DIR] [NAME...]   (DISPLAY must be set)
Prints one line per level: name, exit status, peak MiB, seconds.
"""
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "build")
ONLY = sys.argv[2:]
SCENE = os.path.join("gms files", "VXktm1.gms")


def edit_config(level, settings):
    path = os.path.join(level, "VXcfg.txt")
    with open(path) as f:
        lines = f.read().splitlines()
    keys = {s.split()[0] for s in settings}
    lines = [l for l in lines if not (l.split() and l.split()[0] in keys)]
    with open(path, "w") as f:
        f.write("\n".join(lines + list(settings)) + "\n")


def copy_level(tmp, name):
    level = os.path.join(tmp, name)
    shutil.copytree(os.path.join(ROOT, "data"), level)
    return level


def block(vertices, faces):
    """A mesh block (untextured, no colours) of the triangles given."""
    out = ["{", "0 0 4", str(len(vertices))]
    out += ["%g %g %g" % v for v in vertices]
    out += ["1", "0 0", "1", "1 1 1 1", str(len(faces))]
    out += ["%d %d %d 1 1 1 1 1 1" % (a + 1, b + 1, c + 1) for a, b, c in faces]
    out.append("}")
    return "\n".join(out) + "\n"


def lightmap_scene():
    """Four right triangles with legs of 10,000 units, side by side in the
    plane z = 0, facing up: at SET_KSJL 1 each lightmap is 16384 x 8192."""
    vertices, faces = [], []
    for k in range(4):
        x = k * 12000.0
        n = len(vertices)
        vertices += [(x, 0, 0), (x + 10000, 0, 0), (x, 10000, 0)]
        faces.append((n, n + 1, n + 2))
    return "1\nsandstone.bmp\n0\n" + block(vertices, faces)


def write_bmp(path, width, height):
    """An uncompressed 24-bit BMP, its pixels left as a hole in the file
    (black)."""
    stride = (width * 3 + 3) // 4 * 4
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 54 + stride * height, 0, 0, 54, 40, width,
                         height, 1, 24, 0, stride * height, 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header)
        f.truncate(54 + stride * height)


def make_levels(tmp):
    levels = {}
    levels["bundled"] = copy_level(tmp, "bundled")

    for atlas in (1, 0):
        name = "lightmaps atlas %d" % atlas
        level = copy_level(tmp, name)
        with open(os.path.join(level, SCENE), "w") as f:
            f.write(lightmap_scene())
        with open(os.path.join(level, "ligths.txt"), "w") as f:
            f.write("1\n5000 3000 100 250 1\n")
        edit_config(level, ["/SET_KSJL 1", "/ENB_ATLS %d" % atlas, "/ENB_SHDW 0", "/SET_SMPL 1",
                            "/ENB_AOCC 0", "/SET_LRAD 0"])
        levels[name] = level

    def many_textures(level):
        with open(os.path.join(level, SCENE)) as f:
            text = f.read()
        first, rest = text.split("\n", 2)[0], text.split("\n", 2)[2]
        assert first.strip() == "1"
        with open(os.path.join(level, SCENE), "w") as f:
            f.write("5400\n" + "sandstone.bmp\n" * 5400 + rest)

    level = copy_level(tmp, "textures")
    many_textures(level)
    levels["textures"] = level

    level = copy_level(tmp, "both")
    with open(os.path.join(level, SCENE), "w") as f:
        f.write(lightmap_scene().replace("1\nsandstone.bmp\n", "5400\n" + "sandstone.bmp\n" * 5400, 1))
    with open(os.path.join(level, "ligths.txt"), "w") as f:
        f.write("1\n5000 3000 100 250 1\n")
    edit_config(level, ["/SET_KSJL 1", "/ENB_SHDW 0", "/SET_SMPL 1", "/ENB_AOCC 0", "/SET_LRAD 0"])
    levels["both"] = level

    level = copy_level(tmp, "big textures")
    with open(os.path.join(level, SCENE)) as f:
        rest = f.read().split("\n", 2)[2]
    sizes = [(8192, 8192), (8192, 8192), (8192, 4096), (4096, 4096)]
    names = ["big%d.bmp" % i for i in range(len(sizes))]
    for n, (w, h) in zip(names, sizes):
        write_bmp(os.path.join(level, "gms files", n), w, h)
    with open(os.path.join(level, SCENE), "w") as f:
        f.write("%d\n" % len(names) + "".join(n + "\n" for n in names) + rest)
    levels["big textures"] = level

    for name, path in (("nul text", SCENE), ("nul config", "VXcfg.txt"),
                       ("nul lights", "ligths.txt")):
        level = copy_level(tmp, name)
        with open(os.path.join(level, path), "wb") as f:
            f.truncate(1 << 30)
        levels[name] = level
    return levels


def measure(cmd, cwd, env=None):
    e = dict(os.environ)
    e.update(env or {})
    err_path = os.path.join(cwd, "time-stderr.txt")
    with open(err_path, "w") as err:
        p = subprocess.Popen(["/usr/bin/time", "-v"] + cmd, cwd=cwd, env=e,
                             stdout=subprocess.DEVNULL, stderr=err)
        # A refused level waits on its error box: once its text is on stderr,
        # the program is ended (its peak is already reached).
        seen = None
        while p.poll() is None:
            time.sleep(0.5)
            with open(err_path) as f:
                text = f.read()
            if text.strip() and seen is None:
                seen = time.time()
            if seen is not None and time.time() - seen > 3:
                children = subprocess.run(["ps", "-o", "pid=", "--ppid", str(p.pid)],
                                          capture_output=True, text=True).stdout.split()
                for pid in children:
                    os.kill(int(pid), signal.SIGTERM)
                p.wait()
    with open(err_path) as f:
        text = f.read()
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1))
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): ([\d:.]+)", text).group(1)
    seconds = 0.0
    for part in wall.split(":"):
        seconds = seconds * 60 + float(part)
    status = re.search(r"Exit status: (\d+)", text)
    status = int(status.group(1)) if status else -1
    lines = [l for l in text.splitlines()
             if l.strip() and not l.startswith("\t") and "Command" not in l]
    return status, peak / 1024.0, seconds, (lines[-1] if lines else "")


def main():
    tmp = tempfile.mkdtemp(prefix="vxpeaks")
    try:
        levels = make_levels(tmp)
        walk = os.path.join(tmp, "walk.txt")
        with open(walk, "w") as f:
            f.write("1 mouse 0 0\n2 mouse 0 0\n")
        print("%-22s %6s %9s %8s  %s" % ("level", "status", "peak MiB", "seconds", "last message"))
        for name, level in levels.items():
            if ONLY and name not in ONLY:
                continue
            status, peak, seconds, last = measure(
                [os.path.join(BUILD, "vxengine")], level,
                {"VX_WALK": walk, "SDL_VIDEODRIVER": "x11"})
            print("%-22s %6d %9.0f %8.1f  %s" % (name, status, peak, seconds,
                                                  last), flush=True)
            # The level's files (some of them large) are not needed again.
            shutil.rmtree(level, ignore_errors=True)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
