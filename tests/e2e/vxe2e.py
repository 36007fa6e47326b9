"""Helpers for the end-to-end tests: run the real vxengine in a copy of the
bundled level under the X display that ./test provides, drive it with xdotool,
and read the screen back with xwd."""
import atexit
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time

ENGINE = os.environ.get("VX_ENGINE", "")
TOOL = os.environ.get("VX_TOOL", "")
XCLOSE = os.environ.get("VX_XCLOSE", "")
SOURCE = os.environ.get("VX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
DATA = os.path.join(SOURCE, "data")
CAPTION = "VX eNgine by Quillmar"
LIGHTMAP_FILE = "lightmaps.vxl"


def copy_level(tmp):
    """A private copy of the bundled level, so that tests can break files."""
    dest = os.path.join(tmp, "level")
    shutil.copytree(DATA, dest)
    return dest


def edit_config(level, edit):
    """Rewrites the level's VXcfg.txt as edit(text) returns it."""
    path = os.path.join(level, "VXcfg.txt")
    with open(path) as f:
        text = f.read()
    with open(path, "w") as f:
        f.write(edit(text))


def list_files(root):
    """The files under root, but for the lightmap file the program keeps in
    the level folder with ENB_LMCF (on in the bundled VXcfg.txt)."""
    out = set()
    for d, _, files in os.walk(root):
        for f in files:
            out.add(os.path.relpath(os.path.join(d, f), root))
    out.discard(LIGHTMAP_FILE)
    return out


def xdotool(*args, check=False):
    r = subprocess.run(["xdotool", *args], capture_output=True, text=True)
    if check and r.returncode != 0:
        raise RuntimeError("xdotool %s failed: %s" % (args, r.stderr))
    return r.stdout.strip()


def visible_windows(name=CAPTION):
    out = xdotool("search", "--onlyvisible", "--name", name)
    return [w for w in out.split() if w]


def message_boxes(caption=CAPTION):
    """Mapped message-box windows with this title: [(id, x, y, w, h)].
    (xdotool does not match their UTF-8 names, so the tree is read instead.)"""
    import re
    out = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    boxes = []
    for line in out.splitlines():
        m = re.match(r'\s*(0x[0-9a-f]+) "(.*)": \(\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)', line)
        if m and m.group(2) == caption:
            wid = m.group(1)
            info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
            if "IsViewable" in info:
                boxes.append((wid, int(m.group(5)), int(m.group(6)), int(m.group(3)), int(m.group(4))))
    return boxes


def dismiss_box(box, key="Return"):
    """Puts the pointer on the box (no window manager: focus follows it) and
    presses a key, as a person would."""
    wid, x, y, w, h = box
    xdotool("windowfocus", str(int(wid, 16)))
    xdotool("mousemove", str(x + w // 2), str(y + h // 2))
    time.sleep(0.2)
    xdotool("key", key)


def wait_until(pred, timeout, step=0.1):
    end = time.time() + timeout
    while time.time() < end:
        v = pred()
        if v:
            return v
        time.sleep(step)
    return None


class Screen:
    """The root window's pixels, read with xwd (24/32-bit TrueColor)."""

    def __init__(self):
        raw = subprocess.run(["xwd", "-root", "-silent"], capture_output=True, check=True).stdout
        hdr = struct.unpack(">25I", raw[:100])
        header_size, width, height = hdr[0], hdr[4], hdr[5]
        byte_order, bpp, bpl, ncolors = hdr[7], hdr[11], hdr[12], hdr[19]
        rmask, gmask, bmask = hdr[14], hdr[15], hdr[16]
        data = raw[header_size + ncolors * 12:]
        self.width, self.height = width, height
        self.pixels = bytearray(width * height * 3)
        step = bpp // 8
        fmt = "<I" if byte_order == 0 else ">I"

        def shift(mask):
            s = 0
            while mask and not (mask >> s) & 1:
                s += 1
            return s

        rs, gs, bs = shift(rmask), shift(gmask), shift(bmask)
        if step == 4 and byte_order == 0 and (rmask, gmask, bmask) == (0xFF0000, 0xFF00, 0xFF):
            # The usual Xvfb layout, B G R X in memory: slice channels per row.
            for y in range(height):
                row = data[y * bpl: y * bpl + width * 4]
                o = y * width * 3
                self.pixels[o:o + width * 3:3] = row[2::4]
                self.pixels[o + 1:o + width * 3:3] = row[1::4]
                self.pixels[o + 2:o + width * 3:3] = row[0::4]
            return
        for y in range(height):
            row = data[y * bpl: y * bpl + width * step]
            for x in range(width):
                if step == 4:
                    (p,) = struct.unpack_from(fmt, row, x * 4)
                else:
                    p = int.from_bytes(row[x * 3: x * 3 + 3], "little" if byte_order == 0 else "big")
                i = (y * width + x) * 3
                self.pixels[i] = (p & rmask) >> rs
                self.pixels[i + 1] = (p & gmask) >> gs
                self.pixels[i + 2] = (p & bmask) >> bs

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def region_colours(self, x0, y0, x1, y1, step=1):
        cols = set()
        for y in range(y0, y1, step):
            for x in range(x0, x1, step):
                cols.add(self.at(x, y))
        return cols

    def distinct_colours(self, step=7):
        return len(self.region_colours(0, 0, self.width, self.height, step))

    def diff_fraction(self, other, step=5):
        n = d = 0
        for y in range(0, self.height, step):
            for x in range(0, self.width, step):
                n += 1
                if self.at(x, y) != other.at(x, y):
                    d += 1
        return d / n


_running = []


@atexit.register
def _kill_leftovers():
    for p in _running:
        if p.poll() is None:
            p.kill()
            p.wait()


def address_limit(limit_bytes):
    """A preexec_fn for subprocess that caps the child's address space
    (RLIMIT_AS), so that its allocations fail beyond it."""
    def apply():
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (limit_bytes, limit_bytes))
    return apply


def address_sanitized(program):
    """True when the program was built with AddressSanitizer, which maps
    terabytes of shadow memory and cannot run under an address-space limit."""
    with open(program, "rb") as f:
        return b"__asan_init" in f.read()


class Engine:
    """One run of vxengine in a working directory (preexec_fn: run in the
    child before the program starts, e.g. address_limit)."""

    def __init__(self, cwd, env=None, preexec_fn=None):
        self.cwd = cwd
        e = dict(os.environ)
        e.update(env or {})
        self.err_path = os.path.join(tempfile.mkdtemp(), "stderr.txt")
        self.err = open(self.err_path, "w")
        self.proc = subprocess.Popen([ENGINE], cwd=cwd, env=e, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=self.err,
                                     preexec_fn=preexec_fn)
        _running.append(self.proc)

    def wait_window(self, timeout=60):
        """The id of the main window once it is shown and has drawn."""
        w = wait_until(lambda: self.proc.poll() is None and visible_windows(), timeout)
        if not w:
            raise AssertionError("no visible window; stderr: " + self.stderr())
        time.sleep(1.0)  # a few frames
        return w[0]

    def wait_exit(self, timeout=30):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("vxengine did not end; stderr: " + self.stderr())

    def stderr(self):
        self.err.flush()
        with open(self.err_path) as f:
            return f.read()

    def terminate(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.err.close()


def run_walk(level, script, env=None, timeout=300):
    """Plays a VX_WALK script in the level to its end (extra environment in
    env); returns the program's stderr, and fails when it did not end with
    status 0."""
    engine = Engine(level, dict(env or {}, VX_WALK=script))
    try:
        status = engine.wait_exit(timeout=timeout)
        err = engine.stderr()
    finally:
        engine.kill()
    if status != 0:
        raise AssertionError("vxengine failed: " + err)
    return err


def differing_pixels(a, b):
    """Pixels of two pictures (width, height, rows) that differ outside the
    frame-rate lines (rows 16 to 47)."""
    (w, h, ra), (_, _, rb) = a, b
    n = 0
    for y in range(h):
        if 16 <= y < 48 or ra[y] == rb[y]:
            continue
        n += sum(1 for x in range(w) if ra[y][3 * x:3 * x + 3] != rb[y][3 * x:3 * x + 3])
    return n


def read_bmp(path):
    """(width, height, rows) of an uncompressed 24- or 32-bit BMP, rows top
    first, each a bytes object of R G B triples."""
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:2] != b"BM":
        raise ValueError(path + " is not a BMP file")
    off = struct.unpack_from("<I", raw, 10)[0]
    width, height = struct.unpack_from("<ii", raw, 18)
    bpp = struct.unpack_from("<H", raw, 28)[0]
    step = bpp // 8
    stride = (width * step + 3) & ~3
    rows = []
    for r in range(abs(height)):
        src = r if height < 0 else abs(height) - 1 - r
        row = raw[off + src * stride: off + src * stride + width * step]
        rgb = bytearray(width * 3)
        rgb[0::3] = row[2::step]
        rgb[1::3] = row[1::step]
        rgb[2::3] = row[0::step]
        rows.append(bytes(rgb))
    return width, abs(height), rows


def read_png(path):
    """(width, height, rows) of an 8-bit RGB or RGBA PNG without interlace,
    rows top first, each a bytes object of R G B triples (read with zlib,
    every row filter undone)."""
    import zlib
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + " is not a PNG file")
    at, idat, header = 8, b"", None
    while at < len(raw):
        length, kind = struct.unpack_from(">I4s", raw, at)
        body = raw[at + 8: at + 8 + length]
        if zlib.crc32(kind + body) != struct.unpack_from(">I", raw, at + 8 + length)[0]:
            raise ValueError(path + ": bad CRC in chunk " + kind.decode("latin-1"))
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(path + ": only 8-bit RGB or RGBA without interlace is read here")
    step = 3 if colour == 2 else 4
    stride = width * step
    data = zlib.decompress(idat)
    rows, prev = [], bytearray(stride)
    for r in range(height):
        kind = data[r * (stride + 1)]
        line = bytearray(data[r * (stride + 1) + 1: (r + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = prev[i]
            c = prev[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        prev = line
        rgb = bytearray(width * 3)
        rgb[0::3] = line[0::step]
        rgb[1::3] = line[1::step]
        rgb[2::3] = line[2::step]
        rows.append(bytes(rgb))
    return width, height, rows
