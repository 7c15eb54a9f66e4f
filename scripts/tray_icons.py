#!/usr/bin/env python3
"""Draws the tray icons (our own mark) into app/assets/images as 16, 24, 32 and 48 pixel ICO files."""
import math
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "assets", "images")

# (file, disc colour or None, mark colour)
ICONS = [
    ("tray_icon.ico", None, (255, 255, 255)),          # light mark for a dark taskbar
    ("tray_icon_dark.ico", None, (27, 31, 59)),        # dark mark for a light taskbar
    ("tray_icon_connected.ico", (46, 158, 91), (255, 255, 255)),
    ("tray_icon_disconnected.ico", (217, 130, 43), (255, 255, 255)),
]

# The mark: a "W" of four strokes inside a ring, in a 1 x 1 square.
W = [(0.27, 0.36), (0.38, 0.68), (0.5, 0.45), (0.62, 0.68), (0.73, 0.36)]


def seg_dist(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def coverage(x, y, disc):
    """(disc alpha, mark alpha) at a point of the unit square."""
    r = math.hypot(x - 0.5, y - 0.5)
    stroke = 0.085
    w = min(seg_dist(x, y, W[i], W[i + 1]) for i in range(len(W) - 1)) <= stroke / 2
    if disc:
        return (1.0 if r <= 0.48 else 0.0), (1.0 if w else 0.0)
    ring = 0.40 <= r <= 0.48
    return 0.0, (1.0 if (w or ring) else 0.0)


def render(size, disc, mark):
    s = 4  # samples per side
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            d = m = 0.0
            for sy in range(s):
                for sx in range(s):
                    cd, cm = coverage((px + (sx + 0.5) / s) / size, (py + (sy + 0.5) / s) / size, disc)
                    d += cd
                    m += cm
            d /= s * s
            m /= s * s
            if disc:
                a = d
                col = [disc[i] * (1 - m) + mark[i] * m for i in range(3)] if a > 0 else [0, 0, 0]
            else:
                a = m
                col = list(mark)
            row.append((int(col[0]), int(col[1]), int(col[2]), int(round(a * 255))))
        rows.append(row)
    return rows


def dib(size, pixels):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    data = b""
    for row in reversed(pixels):  # bottom-up
        for r, g, b, a in row:
            data += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    data += b"\0" * (mask_row * size)
    return header + data


def write_ico(path, disc, mark):
    sizes = [16, 24, 32, 48]
    images = [dib(n, render(n, disc, mark)) for n in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, img in zip(sizes, images):
        out += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    for name, disc, mark in ICONS:
        write_ico(os.path.join(OUT, name), disc, mark)
        print("wrote", name)
