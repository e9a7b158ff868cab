#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the two button icons (cut.png, save.png) of the main window.

Only the standard library: shapes are signed distance functions sampled 4x4
per pixel, composited front to back, written as RGBA PNG. Run it from this
folder after changing a shape; the PNGs are committed and compiled in through
window_icons.qrc.
"""
import math
import os
import struct
import zlib

SIZE = 32
SS = 4  # samples per pixel side


def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    head = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def hexrgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


# Shapes: functions (x, y) -> signed distance, negative inside.
def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, w):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - w / 2


def capsule(ax, ay, bx, by, r):
    def f(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - vx * t, py - vy * t) - r
    return f


def tapered(ax, ay, ra, bx, by, rb):
    # A stroke whose radius runs from ra at a to rb at b (a blade).
    def f(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - vx * t, py - vy * t) - (ra + (rb - ra) * t)
    return f


def rrect(x0, y0, x1, y1, r):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def f(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return f


def render(layers):
    """layers: (shape, colour) from back to front."""
    rows = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(SS):
                for sx in range(SS):
                    x = px + (sx + 0.5) / SS
                    y = py + (sy + 0.5) / SS
                    c = [0.0, 0.0, 0.0, 0.0]
                    for shape, colour in layers:
                        if shape(x, y) <= 0:
                            r, g, b = hexrgb(colour)
                            c = [r, g, b, 1.0]
                    acc[0] += c[0] * c[3]
                    acc[1] += c[1] * c[3]
                    acc[2] += c[2] * c[3]
                    acc[3] += c[3]
            n = SS * SS
            a = acc[3] / n
            if a > 0:
                row += [round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(a * 255)]
            else:
                row += [0, 0, 0, 0]
        rows.append(row)
    return rows


def cut_icon():
    # Open scissors: two steel blades crossing at the pivot, red ring handles.
    steel, edge, handle, pivot = "#8a96a3", "#4c5966", "#d23c2a", "#2d3640"
    return render([
        (tapered(10.5, 22.0, 2.6, 26.5, 3.5, 0.6), edge),
        (tapered(10.5, 22.0, 1.9, 26.5, 3.5, 0.1), steel),
        (tapered(21.5, 22.0, 2.6, 5.5, 3.5, 0.6), edge),
        (tapered(21.5, 22.0, 1.9, 5.5, 3.5, 0.1), steel),
        (ring(8.0, 25.0, 4.3, 2.8), handle),
        (ring(24.0, 25.0, 4.3, 2.8), handle),
        (circle(16.0, 14.0, 1.7), pivot),
    ])


def save_icon():
    # A diskette: blue body, grey shutter with its slot, white label.
    body, dark, shutter, slot, label, line = "#2f6db3", "#1d4a80", "#c9d1da", "#2f6db3", "#f7f9fb", "#9fb2c8"
    return render([
        (rrect(3, 3, 29, 29, 3), dark),
        (rrect(4, 4, 28, 28, 2.2), body),
        (rrect(9, 4, 23, 12.5, 1), shutter),
        (rrect(18, 5.5, 21, 11, 0.5), slot),
        (rrect(7, 16, 25, 28, 1.2), label),
        (rrect(9.5, 19.5, 22.5, 20.7, 0.4), line),
        (rrect(9.5, 23.0, 22.5, 24.2, 0.4), line),
    ])


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    png(os.path.join(here, "cut.png"), cut_icon())
    png(os.path.join(here, "save.png"), save_icon())
