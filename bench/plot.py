#!/usr/bin/env python3
"""Draws the speed-ups of a bench/all.sh results file as an SVG bar chart
(logarithmic scale), without any plotting library.

Usage: bench/plot.py RESULTS.txt OUT.svg
"""
import math
import re
import sys


def speedups(text):
    """(group, label, factor) for every figure the chart shows, in order."""
    rows = []

    def section(name):
        m = re.search(r"^## .*%s.*?$(.*?)(?=^## |\Z)" % re.escape(name), text, re.M | re.S)
        return m.group(1) if m else ""

    bake = section("bench_lightmaps")
    for lights in ("4", "16", "64"):
        m = re.search(r"bake/fast/lights:%s\s+\S+ ns\s+x([\d.]+)" % lights, bake)
        if m:
            rows.append(("Baking", "one triangle, %s lights, 1 core" % lights, float(m.group(1))))
    for kind, label in (("serial_fast", "4000 triangles, 1 core"), ("parallel_fast", "4000 triangles, 2 cores")):
        m = re.search(r"mesh4000_all_reach/%s\s+\S+ ns\s+x([\d.]+)" % kind, bake)
        if m:
            rows.append(("Baking", label, float(m.group(1))))
    for m in re.finditer(r"^\s+(\d+x\d+)\s+glu\s+\S+ us\s+fast\s+\S+ us\s+x([\d.]+)", section("bench_upload"), re.M):
        if m.group(1) in ("16x16", "64x64"):
            rows.append(("Upload", "lightmap %s with mipmaps" % m.group(1), float(m.group(2))))
    for m in re.finditer(r"^\s+(\d+)\s+scan\s+\S+ ms\s+fast\s+\S+ ms\s+speed-up\s+([\d.]+)x",
                         section("bench_removal"), re.M):
        rows.append(("Removal", "%dk triangles" % (int(m.group(1)) // 1000), float(m.group(2))))
    for m in re.finditer(r"^\s+(\d+) (floor|corner)\s+scan\s+\S+ ms\s+index\s+\S+ ms\s+speed-up\s+([\d.]+)x",
                         section("bench_collision"), re.M):
        n = int(m.group(1))
        size = "1M" if n >= 1000000 else "%dk" % (n // 1000)
        rows.append(("Collision step", "%s triangles, %s" % (size, m.group(2)), float(m.group(3))))
    for m in re.finditer(r"^(bundled|stress \d+)\s+\S+ / \S+\s+\S+ / \S+\s+([\d.]+)x\s+\S+ / \S+\s+([\d.]+)x",
                         section("startup.sh"), re.M):
        name = level_name(m.group(1))
        rows.append(("Startup", "%s, fast" % name, float(m.group(2))))
        rows.append(("Startup", "%s, fast + atlas" % name, float(m.group(3))))
    for m in re.finditer(r"^(bundled|stress \d+)\s+[\d.]+\s+[\d.]+\s+([\d.]+)x", section("fps.sh"), re.M):
        rows.append(("Frame rate", "%s, atlas" % level_name(m.group(1)), float(m.group(2))))
    idle = section("idle.sh")
    a = re.search(r"waiting for events:\s+(\d+)%", idle)
    b = re.search(r"busy polling loop:\s+(\d+)%", idle)
    if a and b and int(a.group(1)) > 0:
        rows.append(("Idle CPU", "capped at 200 ms, sleep vs spin", int(b.group(1)) / int(a.group(1))))
    return rows


def level_name(s):
    if s == "bundled":
        return "bundled level"
    return "%dk level" % (int(s.split()[1]) // 1000)


def svg(rows, title):
    bar_h, gap, left, right, top = 18, 4, 300, 90, 50
    width = 900
    groups = []
    for g, _, _ in rows:
        if g not in groups:
            groups.append(g)
    height = top + len(rows) * (bar_h + gap) + len(groups) * 14 + 40
    hi = max(10.0, max(f for _, _, f in rows))
    decades = math.ceil(math.log10(hi))
    scale = (width - left - right) / decades

    def x_of(f):
        return left + max(0.0, math.log10(max(f, 1.0))) * scale

    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" font-size="12">'
           % (width, height),
           '<rect width="100%" height="100%" fill="white"/>',
           '<text x="%d" y="22" font-size="15" font-weight="bold">%s</text>' % (left - 290, title),
           '<text x="%d" y="40" fill="#555">speed-up of the fast path over the straightforward one '
           '(logarithmic; 1x = no gain)</text>' % (left - 290)]
    for d in range(decades + 1):
        x = left + d * scale
        out.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="#ddd"/>' % (x, top - 4, x, height - 30))
        out.append('<text x="%.1f" y="%d" text-anchor="middle" fill="#555">%gx</text>' % (x, height - 14, 10 ** d))
    y = top
    colours = ["#4878a8", "#6a9f58", "#d08a3c", "#b05050", "#8064a2", "#3a9a9a", "#9a8a3a", "#777777"]
    for gi, g in enumerate(groups):
        out.append('<text x="%d" y="%d" font-weight="bold">%s</text>' % (left - 290, y + 11, g))
        y += 14
        for rg, label, f in rows:
            if rg != g:
                continue
            out.append('<text x="%d" y="%d" text-anchor="end">%s</text>' % (left - 8, y + 13, label))
            out.append('<rect x="%d" y="%d" width="%.1f" height="%d" fill="%s"/>'
                       % (left, y, max(1.0, x_of(f) - left), bar_h, colours[gi % len(colours)]))
            out.append('<text x="%.1f" y="%d">%s</text>' % (x_of(f) + 5, y + 13, fmt(f)))
            y += bar_h + gap
    out.append("</svg>")
    return "\n".join(out) + "\n"


def fmt(f):
    if f >= 100:
        return "%.0fx" % f
    if f >= 10:
        return "%.1fx" % f
    return "%.2fx" % f


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: bench/plot.py RESULTS.txt OUT.svg")
    text = open(sys.argv[1], encoding="utf-8").read()
    rows = speedups(text)
    if not rows:
        sys.exit("no figures found in " + sys.argv[1])
    first = text.splitlines()[0].lstrip("# ") if text else ""
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(svg(rows, first))
    print("%d figures -> %s" % (len(rows), sys.argv[2]))


if __name__ == "__main__":
    main()
