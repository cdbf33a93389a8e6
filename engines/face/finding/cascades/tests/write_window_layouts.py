#!/usr/bin/python3
"""Builds the two vector layouts of one window network from its plain layout,
using only the documented rules: 52 units over 26 rectangles (4 quadrants,
16 blocks of 5 x 5, 6 stripes of 20 x 5 starting every 3 rows); the window cut
into 50 chunks of 8 values; SSE2: per unit one group of 8 weights for every
chunk holding a value of its rectangle; level 4: the same, except block units
have one group per rectangle row starting at s - s % 8 when s % 8 <= 3, else
s; then biases, output weights, output bias.

usage: write_window_layouts.py <plain.txt> <sse2.bin> <level4.bin>"""
import struct
import sys


def rectangles():
    rects = [(10 * (k % 2), 10 * (k // 2), 10, 10) for k in range(4)]
    rects += [(5 * j, 5 * i, 5, 5) for i in range(4) for j in range(4)]
    rects += [(0, 3 * m, 20, 5) for m in range(6)]
    return [r for r in rects for _ in (0, 1)]  # two units per rectangle


def main():
    with open(sys.argv[1]) as f:
        plain = [int(v) for v in f.read().split()]
    assert len(plain) == 2905
    units = rectangles()
    weights, biases, pos = [], [], 0
    for x, y, w, h in units:
        cells = {}
        for r in range(h):
            for c in range(w):
                cells[20 * (y + r) + x + c] = plain[pos]
                pos += 1
        weights.append(cells)
        biases.append(plain[pos])
        pos += 1
    tail = biases + plain[pos:]
    assert len(tail) == 105

    def group(cells, start):
        return [cells.get(v, 0) for v in range(start, start + 8)]

    sse2, level4 = [], []
    for u, (x, y, w, h) in enumerate(units):
        cells = weights[u]
        chunked = []
        for n in range(50):
            if any(v in cells for v in range(8 * n, 8 * n + 8)):
                chunked += group(cells, 8 * n)
        sse2 += chunked
        if w == 5:
            for r in range(y, y + h):
                s = 20 * r + x
                level4 += group(cells, s - s % 8 if s % 8 <= 3 else s)
        else:
            level4 += chunked
    for path, values in ((sys.argv[2], sse2 + tail), (sys.argv[3], level4 + tail)):
        with open(path, "wb") as f:
            f.write(struct.pack("<%dh" % len(values), *values))


main()
