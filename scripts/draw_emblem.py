#!/usr/bin/env python3
# Usage: scripts/draw_emblem.py app/assets/images/emblem.png
# Draws the connect button's emblem: a shield in the logo's colours with its white mark.
import math, struct, zlib, sys
N = 192
SS = 3
def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx-ax, by-ay
    t = max(0.0, min(1.0, ((px-ax)*dx+(py-ay)*dy)/(dx*dx+dy*dy)))
    cx, cy = ax+t*dx, ay+t*dy
    return math.hypot(px-cx, py-cy)
def in_shield(x, y):
    if y < 0.12: return False
    hw = 0.34
    top = 0.12 + 0.035*((x-0.5)/hw)**2
    if y < top: return False
    if y <= 0.5: return abs(x-0.5) <= hw
    r = (y-0.5)/0.42
    if r >= 1: return False
    return abs(x-0.5) <= hw*math.sqrt(1-r*r)
mark = [(0.31,0.40),(0.405,0.66),(0.5,0.47),(0.595,0.66),(0.69,0.40)]
def in_mark(x, y):
    for i in range(len(mark)-1):
        if seg_dist(x, y, *mark[i], *mark[i+1]) <= 0.042: return True
    return math.hypot(x-0.5, y-0.29) <= 0.038
c0 = (0x5B,0x6C,0xF0); c1 = (0x2F,0xB8,0xA6)
rows = []
for j in range(N):
    row = bytearray([0])
    for i in range(N):
        a = 0; w = 0
        for sj in range(SS):
            for si in range(SS):
                x = (i + (si+0.5)/SS)/N; y = (j + (sj+0.5)/SS)/N
                if in_shield(x, y):
                    a += 1
                    if in_mark(x, y): w += 1
        if a == 0:
            row += bytes(4); continue
        t = min(1.0, max(0.0, (i/N + j/N)/2))
        base = [c0[k]+(c1[k]-c0[k])*t for k in range(3)]
        f = w/a
        col = [int(round(base[k]*(1-f)+255*f)) for k in range(3)]
        row += bytes(col + [int(round(255*a/(SS*SS)))])
    rows.append(bytes(row))
raw = b''.join(rows)
def chunk(tag, data):
    return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag+data) & 0xffffffff)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', N, N, 8, 6, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
