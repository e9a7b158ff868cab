#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the benchmark workloads: SVG documents for vexplot-convert and cut
jobs for ormelcut-tool.

    gen_workloads.py OUT_DIR [--scale S] [--seed N]

Every workload is drawn from one fixed-seed generator, so the same arguments
always give byte-identical files. --scale multiplies every count (0.1 gives
the CI-sized set); counts never drop below a handful.

Workloads (counts at scale 1):
  sign      2,000 glyph-like cubic outlines, most with one or two counters
  stickers  500 rounded rectangles drawn through 3,000 <use> references, with
            CSS classes and three levels of nested transforms
  stress    55,000 small circles, rectangles, polygons and paths, 10 % of them
            rings nested inside another shape, in shuffled document order
  huge      one closed path of 1,000,000 cubic segments
  corners   one closed path of 1,000,000 cubic segments meeting at sharp
            corners in random directions (a swivel arc at almost every joint)
  zigzag    one open path of 8,400,000 line segments (about 50 MB of path
            data) zigzagging in rows: a sharp corner at every vertex
  scan      a scan-and-cut job whose scan area is split into three segments

Files: <name>.svg (millimetre units, for vexplot-convert) and, except for the
scan job which only exists as a job, <name>.cutjob.json; the sticker job holds
the <use> copies already expanded (cut jobs carry plain path data only).
"""

import argparse
import math
import os
import random
import sys

SVG_NS = "http://www.w3.org/2000/svg"
XLINK_NS = "http://www.w3.org/1999/xlink"


def num(v):
    """Compact fixed-point text: three decimals, trailing zeros dropped."""
    s = "%.3f" % v
    if "." in s:
        s = s.rstrip("0").rstrip(".")
    if s in ("-0", ""):
        s = "0"
    return s


def scaled(count, scale, minimum):
    return max(minimum, int(round(count * scale)))


def svg_open(width, height, extra_ns=False):
    ns = ' xmlns:xlink="%s"' % XLINK_NS if extra_ns else ""
    return ('<svg xmlns="%s"%s width="%smm" height="%smm" viewBox="0 0 %s %s">\n'
            % (SVG_NS, ns, num(width), num(height), num(width), num(height)))


def json_text(s):
    out = []
    for ch in s:
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ord(ch) < 0x20:
            out.append("\\u%04x" % ord(ch))
        else:
            out.append(ch)
    return "".join(out)


def write_cutjob(path, name, paths, extra=None, page_paths=None):
    """paths: list of (id, d). Writes the job in the host application's layout."""
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write('{\n  "schema": "ormelcut.cutjob.v1",\n  "source": "bench",\n')
        f.write('  "documentName": "%s",\n  "unit": "mm",\n' % json_text(name))
        if extra:
            f.write(extra)
        f.write('  "paths": [\n')
        for k, (pid, d) in enumerate(paths):
            f.write('    { "id": "%s", "d": "%s", "strokeColor": "#000000" }%s\n'
                    % (json_text(pid), json_text(d), "," if k + 1 < len(paths) else ""))
        f.write("  ]")
        if page_paths is not None:
            f.write(',\n  "pagePaths": [\n')
            for k, (pid, d) in enumerate(page_paths):
                f.write('    { "id": "%s", "d": "%s" }%s\n'
                        % (json_text(pid), json_text(d), "," if k + 1 < len(page_paths) else ""))
            f.write("  ]")
        f.write("\n}\n")


# --- smooth closed loops -------------------------------------------------------

def loop_points(cx, cy, radius, count, wobble, rng):
    """Points on a wobbly closed curve around (cx, cy), counter-clockwise."""
    phase = rng.uniform(0, 2 * math.pi)
    lobes = rng.randint(2, 5)
    pts = []
    for k in range(count):
        t = 2 * math.pi * k / count
        r = radius * (1 + wobble * math.sin(lobes * t + phase))
        pts.append((cx + r * math.cos(t), cy + r * math.sin(t)))
    return pts


def closed_cubic_d(pts):
    """Catmull-Rom through the points, as one closed subpath of cubic segments."""
    n = len(pts)
    parts = ["M%s %s" % (num(pts[0][0]), num(pts[0][1]))]
    for i in range(n):
        p0, p1, p2, p3 = pts[i - 1], pts[i], pts[(i + 1) % n], pts[(i + 2) % n]
        c1 = (p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6)
        parts.append("C%s %s %s %s %s %s" % (num(c1[0]), num(c1[1]), num(c2[0]), num(c2[1]),
                                             num(p2[0]), num(p2[1])))
    parts.append("Z")
    return "".join(parts)


# --- sign ---------------------------------------------------------------------------

def gen_sign(out, scale, rng):
    count = scaled(2000, scale, 10)
    per_row = max(1, int(math.ceil(math.sqrt(count * 1.2))))
    pitch = 24.0
    rows = (count + per_row - 1) // per_row
    width, height = per_row * pitch + 20, rows * pitch * 1.25 + 20
    glyphs = []
    for g in range(count):
        row, col = divmod(g, per_row)
        cx = 10 + col * pitch + pitch / 2 + rng.uniform(-1, 1)
        cy = 10 + row * pitch * 1.25 + pitch / 2 + rng.uniform(-1, 1)
        radius = rng.uniform(8.0, 10.5)
        # The wobble keeps the outline at 0.78 of its radius or more, clear of the counters.
        d = closed_cubic_d(loop_points(cx, cy, radius, rng.randint(8, 14), 0.22, rng))
        counters = rng.choice((0, 1, 1, 2))
        if counters == 1:
            d += closed_cubic_d(loop_points(cx, cy, radius * 0.3, 6, 0.15, rng)[::-1])
        elif counters == 2:
            for dx in (-0.33, 0.33):
                d += closed_cubic_d(loop_points(cx + dx * radius, cy, radius * 0.17, 6, 0.1, rng)[::-1])
        glyphs.append(("g%d" % g, d))
    with open(os.path.join(out, "sign.svg"), "w", encoding="utf-8", newline="\n") as f:
        f.write(svg_open(width, height))
        for gid, d in glyphs:
            f.write('<path id="%s" fill="#000000" d="%s"/>\n' % (gid, d))
        f.write("</svg>\n")
    write_cutjob(os.path.join(out, "sign.cutjob.json"), "Sign of glyph outlines", glyphs)


# --- sticker sheet -------------------------------------------------------------------

def rounded_rect_pts(w, h, r):
    """Rounded rectangle at the origin as a list of path commands on absolute points."""
    k = 0.5522847498 * r
    return [
        ("M", [(r, 0)]), ("L", [(w - r, 0)]), ("C", [(w - r + k, 0), (w, r - k), (w, r)]),
        ("L", [(w, h - r)]), ("C", [(w, h - r + k), (w - r + k, h), (w - r, h)]),
        ("L", [(r, h)]), ("C", [(r - k, h), (0, h - r + k), (0, h - r)]),
        ("L", [(0, r)]), ("C", [(0, r - k), (r - k, 0), (r, 0)]), ("Z", []),
    ]


def cmds_d(cmds, m=None):
    parts = []
    for op, pts in cmds:
        coords = []
        for x, y in pts:
            if m is not None:
                x, y = m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]
            coords.append("%s %s" % (num(x), num(y)))
        parts.append(op + " ".join(coords))
    return "".join(parts)


def mat_mul(a, b):
    """a then b applied to a point is mat_mul(b, a); here: a * b in SVG order."""
    return (a[0] * b[0] + a[2] * b[1], a[1] * b[0] + a[3] * b[1],
            a[0] * b[2] + a[2] * b[3], a[1] * b[2] + a[3] * b[3],
            a[0] * b[4] + a[2] * b[5] + a[4], a[1] * b[4] + a[3] * b[5] + a[5])


def translate(x, y):
    return (1.0, 0.0, 0.0, 1.0, x, y)


def rotate(deg, cx=0.0, cy=0.0):
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    m = (c, s, -s, c, 0.0, 0.0)
    return mat_mul(mat_mul(translate(cx, cy), m), translate(-cx, -cy))


def scale_m(s):
    return (s, 0.0, 0.0, s, 0.0, 0.0)


def gen_stickers(out, scale, rng):
    shapes = scaled(500, scale, 5)
    uses = scaled(3000, scale, 30)
    pages = 6
    defs, sizes = [], []
    for i in range(shapes):
        w, h = rng.uniform(15, 40), rng.uniform(10, 30)
        r = rng.uniform(1, min(w, h) / 3)
        sizes.append((w, h))
        defs.append(rounded_rect_pts(w, h, r))
    per_page = (uses + pages - 1) // pages
    cols = max(1, int(math.ceil(math.sqrt(per_page))))
    cell = 50.0
    page_w = cols * cell
    items = []  # (page, group transform, use transform, shape index, class)
    lines = []
    expanded = []
    for u in range(uses):
        page, k = divmod(u, per_page)
        row, col = divmod(k, cols)
        shape = (u * 7 + rng.randrange(shapes)) % shapes
        items.append((page, row, col, shape, rng.uniform(-20, 20), rng.choice((0.9, 1.0, 1.1))))
    total_w = pages * (page_w + 20)
    total_h = (per_page // cols + 2) * cell + 40
    lines.append(svg_open(total_w, total_h, extra_ns=True))
    lines.append("<style>\n.sticker { fill: none; stroke: #000000 }\n"
                 ".red { fill: #cc2222 } .blue { fill: #2244cc } .cut { stroke-width: 0.1 }\n"
                 "use { fill: #777777 }\n</style>\n<defs>\n")
    for i, cmds in enumerate(defs):
        cls = ("sticker red", "sticker blue", "sticker cut")[i % 3]
        lines.append('<path id="s%d" class="%s" d="%s"/>\n' % (i, cls, cmds_d(cmds)))
    lines.append("</defs>\n")
    current_page = -1
    for u, (page, row, col, shape, angle, sc) in enumerate(items):
        if page != current_page:
            if current_page >= 0:
                lines.append("</g></g>\n")
            current_page = page
            page_m = translate(10 + page * (page_w + 20), 20)
            tilt = rotate(0.5 * (page % 3 - 1), page_w / 2, 100)
            lines.append('<g class="sheet" transform="translate(%s 20)">'
                         % num(10 + page * (page_w + 20)))
            lines.append('<g transform="rotate(%s %s 100)">' % (num(0.5 * (page % 3 - 1)), num(page_w / 2)))
            outer = mat_mul(page_m, tilt)
        w, h = sizes[shape]
        ux, uy = col * cell + 5, row * cell + 5
        use_m = mat_mul(mat_mul(translate(ux, uy), rotate(angle, w / 2, h / 2)), scale_m(sc))
        lines.append('<use xlink:href="#s%d" transform="translate(%s %s) rotate(%s %s %s) scale(%s)"/>\n'
                     % (shape, num(ux), num(uy), num(angle), num(w / 2), num(h / 2), num(sc)))
        expanded.append(("u%d" % u, cmds_d(defs[shape], mat_mul(outer, use_m))))
    if current_page >= 0:
        lines.append("</g></g>\n")
    lines.append("</svg>\n")
    with open(os.path.join(out, "stickers.svg"), "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(lines))
    write_cutjob(os.path.join(out, "stickers.cutjob.json"), "Sticker sheet", expanded)


# --- stress sheet --------------------------------------------------------------------

def polygon_pts(cx, cy, r, sides, turn):
    return [(cx + r * math.cos(turn + 2 * math.pi * k / sides), cy + r * math.sin(turn + 2 * math.pi * k / sides))
            for k in range(sides)]


def circle_d(cx, cy, r):
    return "M%s %sA%s %s 0 1 0 %s %sA%s %s 0 1 0 %s %sZ" % (
        num(cx + r), num(cy), num(r), num(r), num(cx - r), num(cy), num(r), num(r), num(cx + r), num(cy))


def gen_stress(out, scale, rng):
    total = scaled(55000, scale, 20)
    rings = total // 10
    sites = total - rings
    cols = max(1, int(math.ceil(math.sqrt(sites))))
    pitch = 6.0
    elements = []  # (svg element, cut job d)
    ring_sites = set(rng.sample(range(sites), rings))
    for s in range(sites):
        row, col = divmod(s, cols)
        cx = 5 + col * pitch + pitch / 2 + rng.uniform(-0.4, 0.4)
        cy = 5 + row * pitch + pitch / 2 + rng.uniform(-0.4, 0.4)
        kind = rng.randrange(4)
        r = rng.uniform(1.6, 2.4)
        if kind == 0:
            elements.append(('<circle cx="%s" cy="%s" r="%s"/>' % (num(cx), num(cy), num(r)), circle_d(cx, cy, r)))
        elif kind == 1:
            w, h = r * 1.6, r * 1.4
            x, y = cx - w / 2, cy - h / 2
            elements.append(('<rect x="%s" y="%s" width="%s" height="%s"/>' % (num(x), num(y), num(w), num(h)),
                             "M%s %sH%sV%sH%sZ" % (num(x), num(y), num(x + w), num(y + h), num(x))))
        elif kind == 2:
            pts = polygon_pts(cx, cy, r, rng.randint(3, 8), rng.uniform(0, math.pi))
            text = " ".join("%s,%s" % (num(x), num(y)) for x, y in pts)
            elements.append(('<polygon points="%s"/>' % text,
                             "M" + "L".join("%s %s" % (num(x), num(y)) for x, y in pts) + "Z"))
        else:
            d = closed_cubic_d(loop_points(cx, cy, r, 5, 0.12, rng))
            if rng.random() < 0.3:  # an open stroke beside the shape, cut in either direction
                d = "M%s %sL%s %s" % (num(cx - r), num(cy + r + 0.2), num(cx + r), num(cy + r + 0.2))
            elements.append(('<path d="%s"/>' % d, d))
        if s in ring_sites:
            ri = r * 0.35
            elements.append(('<circle cx="%s" cy="%s" r="%s"/>' % (num(cx), num(cy), num(ri)),
                             circle_d(cx, cy, ri)))
    rng.shuffle(elements)
    width, height = cols * pitch + 10, ((sites + cols - 1) // cols) * pitch + 10
    with open(os.path.join(out, "stress.svg"), "w", encoding="utf-8", newline="\n") as f:
        f.write(svg_open(width, height))
        f.write('<g fill="none" stroke="#000000">\n')
        for el, _ in elements:
            f.write(el + "\n")
        f.write("</g>\n</svg>\n")
    write_cutjob(os.path.join(out, "stress.cutjob.json"), "Stress sheet",
                 [("e%d" % k, d) for k, (_, d) in enumerate(elements)])


# --- one huge curve ------------------------------------------------------------------

def gen_huge(out, scale, rng):
    segments = scaled(1000000, scale, 100)
    # Coordinates stay within 100..999 and carry two decimals: about 40 bytes a
    # segment, the size of a real traced outline's path data.
    cx = cy = 550.0
    base = 400.0
    phase = rng.uniform(0, 2 * math.pi)

    def point(t):
        r = base * (1 + 0.02 * math.sin(997 * t + phase) + 0.05 * math.sin(7 * t))
        return cx + r * math.cos(t), cy + r * math.sin(t)

    def num2(v):
        return "%.2f" % v

    parts = []
    x0, y0 = point(0.0)
    x0, y0 = float(num2(x0)), float(num2(y0))
    parts.append("M%s %s" % (num2(x0), num2(y0)))
    step = 2 * math.pi / segments
    for i in range(segments):
        t1, t2 = (i + 1 / 3) * step, (i + 2 / 3) * step
        end = (x0, y0) if i + 1 == segments else point((i + 1) * step)
        a, b = point(t1), point(t2)
        parts.append("C%s %s %s %s %s %s" % (num2(a[0]), num2(a[1]), num2(b[0]), num2(b[1]), num2(end[0]),
                                             num2(end[1])))
    parts.append("Z")
    d = "".join(parts)
    with open(os.path.join(out, "huge.svg"), "w", encoding="utf-8", newline="\n") as f:
        f.write(svg_open(1100, 1100))
        f.write('<path fill="none" stroke="#000000" d="')
        f.write(d)
        f.write('"/>\n</svg>\n')
    write_cutjob(os.path.join(out, "huge.cutjob.json"), "One huge curve", [("curve", d)])


# --- single paths with a sharp corner at every joint ------------------------------------

def gen_corners(out, scale, rng):
    segments = scaled(1000000, scale, 100)
    # Joints on a ring of radius 400 +- 3 mm, each cubic bulging to a random
    # side by up to 2 mm: a few flattened points per cubic and a tangent
    # that jumps at every joint. About 40 bytes a segment.
    cx = cy = 550.0

    def num2(v):
        return "%.2f" % v

    def joint(i):
        t = 2 * math.pi * i / segments
        r = 400 + rng.uniform(-3, 3)
        return float(num2(cx + r * math.cos(t))), float(num2(cy + r * math.sin(t)))

    first = joint(0)
    x0, y0 = first
    parts = ["M%s %s" % (num2(x0), num2(y0))]
    for i in range(segments):
        x1, y1 = first if i + 1 == segments else joint(i + 1)
        dx, dy = x1 - x0, y1 - y0
        a = (x0 + dx / 3 - dy * rng.uniform(-0.5, 0.5), y0 + dy / 3 + dx * rng.uniform(-0.5, 0.5))
        b = (x0 + 2 * dx / 3 - dy * rng.uniform(-0.5, 0.5), y0 + 2 * dy / 3 + dx * rng.uniform(-0.5, 0.5))
        parts.append("C%s %s %s %s %s %s" % (num2(a[0]), num2(a[1]), num2(b[0]), num2(b[1]), num2(x1), num2(y1)))
        x0, y0 = x1, y1
    parts.append("Z")
    with open(os.path.join(out, "corners.svg"), "w", encoding="utf-8", newline="\n") as f:
        f.write(svg_open(1100, 1100))
        f.write('<path fill="none" stroke="#000000" d="')
        f.write("".join(parts))
        f.write('"/>\n</svg>\n')


def gen_zigzag(out, scale, rng):
    segments = scaled(8400000, scale, 100)
    # Rows of 1,000 segments, 2 mm wide and 1.5 mm up or down, left to right
    # and back, 8 mm apart: relative coordinates of six bytes a segment.
    row = 1000
    rows = (segments + row - 1) // row
    with open(os.path.join(out, "zigzag.svg"), "w", encoding="utf-8", newline="\n") as f:
        f.write(svg_open(2020, 8 * rows + 10))
        f.write('<path fill="none" stroke="#000000" d="M10 10l')
        left = segments
        for r in range(rows):
            n = min(row, left)
            left -= n
            step = " 2" if r % 2 == 0 else "-2"
            f.write("".join(step + ("-1.5" if k % 2 == 0 else " 1.5") for k in range(n)))
            if left:
                f.write(" 0 8" if n % 2 == 0 else " 0 9.5")
        f.write('"/>\n</svg>\n')


# --- scan and cut --------------------------------------------------------------------

def gen_scan(out, scale, rng):
    labels = scaled(300, scale, 6)
    left, top = 12.5, 10.0
    right, bottom = 312.5, 430.0
    cols = 6
    paths, page = [], []
    for k in range(labels):
        row, col = divmod(k, cols)
        w, h = rng.uniform(20, 40), rng.uniform(12, 25)
        # Label as drawn in the design (own origin) and as placed on the printed page.
        x = left + 5 + col * 49 + rng.uniform(0, 4)
        y = top + 5 + (row % 40) * 10.4 + rng.uniform(0, 1)
        r = min(w, h) / 4
        cmds = rounded_rect_pts(w, h, r)
        paths.append(("L%d" % k, cmds_d(cmds)))
        page.append(("L%d" % k, cmds_d(cmds, translate(x, y))))
    extra = ('  "mode": "ScanAndCut",\n  "scanArea": { "left": %s, "top": %s, "right": %s, "bottom": %s, '
             '"segments": 3 },\n' % (num(left), num(top), num(right), num(bottom)))
    write_cutjob(os.path.join(out, "scan.cutjob.json"), "Scan and cut labels", paths, extra, page)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("out", help="output folder (created when missing)")
    ap.add_argument("--scale", type=float, default=1.0, help="multiplies every count (default 1)")
    ap.add_argument("--seed", type=int, default=20261213, help="generator seed (default fixed)")
    ap.add_argument("--only", action="append", choices=("sign", "stickers", "stress", "huge", "corners", "zigzag", "scan"),
                    help="write only this workload (repeatable)")
    args = ap.parse_args(argv)
    if not (args.scale > 0 and math.isfinite(args.scale)):
        ap.error("--scale must be a positive number")
    os.makedirs(args.out, exist_ok=True)
    gens = (("sign", gen_sign), ("stickers", gen_stickers), ("stress", gen_stress), ("huge", gen_huge),
            ("corners", gen_corners), ("zigzag", gen_zigzag), ("scan", gen_scan))
    for name, gen in gens:
        if args.only and name not in args.only:
            continue
        # One generator per workload, so each file is the same whichever others are written.
        gen(args.out, args.scale, random.Random("%d:%s" % (args.seed, name)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
