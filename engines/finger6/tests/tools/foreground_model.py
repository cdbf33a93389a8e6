#!/usr/bin/python3
"""Strength clean-up and foreground region of a level from the engine's inputs.

Usage: foreground_model.py INPUT OUTPUT WIDTH HEIGHT G
INPUT holds five WIDTH x HEIGHT byte planes: orientation (0..179), previous
orientation, raw strength, reduced strength and cleaned strength. OUTPUT
receives four planes computed here: the reduced strength (the raw strength
lowered by the last orientation change, at least 7), the cleaned strength
from the raw strength, the region map (2 region, 4 filled gap, 0 outside)
and the join round, both from the given orientation and cleaned strength
with G ring classes. Written from the rules alone, in
numpy, as an independent check of the stages.
"""
import math
import sys

import numpy as np

# Ring positions (dx, dy, angle code) of rings 1 to 4, in walk order.
RING = [
    (1, 0, 0), (1, 1, 45), (0, 1, 90), (-1, 1, 135), (-1, 0, 180), (-1, -1, 225), (0, -1, 270), (1, -1, 315),
    (2, -1, 338), (2, 0, 0), (2, 1, 23), (2, 2, 45), (1, 2, 68), (0, 2, 90), (-1, 2, 113), (-2, 2, 135),
    (-2, 1, 158), (-2, 0, 180), (-2, -1, 203), (-2, -2, 225), (-1, -2, 248), (0, -2, 270), (1, -2, 293),
    (2, -2, 315),
    (3, -2, 324), (3, -1, 342), (3, 0, 0), (3, 1, 18), (3, 2, 36), (2, 3, 54), (1, 3, 72), (0, 3, 90),
    (-1, 3, 108), (-2, 3, 126), (-3, 2, 144), (-3, 1, 162), (-3, 0, 180), (-3, -1, 198), (-3, -2, 216),
    (-2, -3, 234), (-1, -3, 252), (0, -3, 270), (1, -3, 288), (2, -3, 306),
    (3, -3, 315), (4, -2, 330), (4, -1, 345), (4, 0, 0), (4, 1, 15), (4, 2, 30), (3, 3, 45), (2, 4, 60),
    (1, 4, 75), (0, 4, 90), (-1, 4, 105), (-2, 4, 120), (-3, 3, 135), (-4, 2, 150), (-4, 1, 165), (-4, 0, 180),
    (-4, -1, 195), (-4, -2, 210), (-3, -3, 225), (-2, -4, 240), (-1, -4, 255), (0, -4, 270), (1, -4, 285),
    (2, -4, 300),
]
SIZES = [8, 24, 44, 68]

# First index of each octant angle 0..45 of the direction table.
FIRST = [0, 1, 4, 7, 9, 11, 13, 16, 18, 20, 22, 25, 27, 29, 32, 34, 36, 39, 41, 44, 46, 49, 51, 54, 57, 59, 62, 65,
         68, 70, 73, 77, 79, 82, 86, 89, 92, 96, 99, 103, 107, 110, 114, 118, 122, 127]
TANGENT = np.array([max(t for t, f in enumerate(FIRST) if f <= i) for i in range(130)], dtype=np.int64)


def half_away(v):
    return np.sign(v) * np.floor(np.abs(v) + 0.5)


def round13(v):
    v = np.asarray(v, dtype=np.int64)
    return np.sign(v) * ((np.abs(v) + 4096) >> 13)


DEG = np.pi / 180
C2 = half_away(8192 * np.cos(2 * np.arange(180) * DEG)).astype(np.int64)
S2 = half_away(8192 * np.sin(2 * np.arange(180) * DEG)).astype(np.int64)
COS1 = half_away(8192 * np.cos(np.arange(360) * DEG)).astype(np.int64)
COS_SQ = half_away(8192 * np.cos(np.arange(360) * DEG) * np.abs(np.cos(np.arange(360) * DEG))).astype(np.int64)
C64 = round13(COS1[np.arange(-180, 181) % 360] * 64)  # index d + 180


def fold180(d):
    """Into -180..180 (both ends kept as they come)."""
    d = np.where(d > 180, d - 360, d)
    return np.where(d < -180, d + 360, d)


def signed_deviation(a, b):
    d = np.mod(a - b, 360) % 180
    return np.where(d > 90, d - 180, d)


def vector_direction(dx, dy):
    dx = np.asarray(dx, dtype=np.int64)
    dy = np.asarray(dy, dtype=np.int64)
    ax, ay = np.abs(dx), np.abs(dy)
    big, small = np.maximum(ax, ay), np.minimum(ax, ay)
    t = TANGENT[np.where(big > 0, (128 * small + big) // np.maximum(big, 1), 0)]
    flat = ay <= ax
    out = np.where(flat, t, 90 - t)
    out = np.where((dx < 0) & (dy > 0), np.where(flat, 180 - t, 90 + t), out)
    out = np.where((dx < 0) & (dy < 0), np.where(flat, 180 + t, 270 - t), out)
    out = np.where((dx > 0) & (dy < 0), np.where(flat, 360 - t, 270 + t), out)
    out = np.where(dx == 0, np.where(dy > 0, 90, 270), out)
    out = np.where(dy == 0, np.where(dx > 0, 0, 180), out)
    return np.where((dx == 0) & (dy == 0), 0, out)


def integer_sqrt_one(v):
    if v < 0:
        return 0
    if v < 65025:
        n = math.isqrt(v)
        return n + (1 if v > n * n + n else 0)
    s = integer_sqrt_one
    return (6 * (s(v // 5) + s(v // 3) + s(v // 2)) + 4 * (s(v // 6) + 2 * s(v // 4))) // 16


integer_sqrt = np.vectorize(integer_sqrt_one, otypes=[np.int64])


def tdiv(a, b):
    """Integer division truncating towards zero."""
    q = np.abs(a) // np.maximum(np.abs(b), 1)
    return np.where((a < 0) != (b < 0), -q, q)


def shifted(plane, dx, dy, fill=0):
    """plane[y + dy, x + dx], `fill` outside, and where that position lies inside."""
    h, w = plane.shape
    out = np.full_like(plane, fill)
    inside = np.zeros(plane.shape, dtype=bool)
    ys, yd = slice(max(0, dy), h + min(0, dy)), slice(max(0, -dy), h - max(0, dy))
    xs, xd = slice(max(0, dx), w + min(0, dx)), slice(max(0, -dx), w - max(0, dx))
    out[yd, xd] = plane[ys, xs]
    inside[yd, xd] = True
    return out, inside


def strength_cleanup(raw):
    h, w = raw.shape
    inner = np.zeros(raw.shape, dtype=bool)
    inner[1:h - 1, 1:w - 1] = True

    def ranked(plane, rank):
        stack = np.stack([shifted(plane, dx, dy)[0] for dy in (-1, 0, 1) for dx in (-1, 0, 1)])
        return np.sort(stack, axis=0)[rank]

    low = np.where(inner, ranked(raw, 1), 0)
    out = ranked(low, 7)
    # Border: the value one step inward.
    for y in range(h):
        for x in range(w):
            if inner[y, x]:
                continue
            dx = 1 if x == 0 else (-1 if x == w - 1 else 0)
            dy = 1 if y == 0 else (-1 if y == h - 1 else 0)
            if w == 1:
                dx = 0
            if h == 1:
                dy = 0
            out[y, x] = low[y + dy, x + dx]
    diff = raw - out
    counts = np.bincount(diff[inner & (diff > 0)], minlength=256)
    target = counts.sum() * 4 // 100
    upper = 0
    run = 0
    for b in range(255, 0, -1):
        run += counts[b]
        if run >= target:
            upper = b
            break
    return np.where(inner & (diff < upper + 1), raw, out)


def sector_sums(orient, strength, k):
    """Sector orientations o[8] and mean-vector lengths m[8] over ring class k."""
    h, w = orient.shape
    X = np.zeros((8, h, w), dtype=np.int64)
    Y = np.zeros((8, h, w), dtype=np.int64)
    W = np.zeros((8, h, w), dtype=np.int64)
    for dx, dy, a in RING[:SIZES[k]]:
        o, inside = shifted(orient, dx, dy)
        s, _ = shifted(strength, dx, dy)
        for d in range(8):
            delta = fold180(np.mod(orient + 45 * d, 360) - a)
            wt = C64[delta + 180]
            take = inside & (wt > 0)
            X[d] += np.where(take, round13(C2[o % 180] * s * wt), 0)
            Y[d] += np.where(take, round13(S2[o % 180] * s * wt), 0)
            W[d] += np.where(take, wt, 0)
    sectors = np.where((X != 0) | (Y != 0), vector_direction(X, Y) // 2, orient[None])
    mx, my = tdiv(X, W), tdiv(Y, W)
    lengths = np.where(W != 0, integer_sqrt(mx * mx + my * my), 0)
    return sectors, lengths


def quality(orient, strength, k):
    """Quality and discontinuity score of every pixel over ring class k."""
    sectors, lengths = sector_sums(orient, strength, k)
    a = np.max(np.abs(signed_deviation(orient[None], sectors)), axis=0)
    b = np.max(np.stack([np.abs(signed_deviation(orient, sectors[d]) + signed_deviation(orient, sectors[d + 4]))
                         for d in range(4)]), axis=0)
    score = 3 * a + 8 * b
    angle = np.clip(score * 90 // 370, 0, 90)
    q = np.minimum(strength, round13(lengths.sum(axis=0) * COS_SQ[angle]) // 8)
    weak = strength < 7
    return np.where(weak, strength, q), np.where(weak, 400, score)


def next_to_region(region):
    near = np.zeros(region.shape, dtype=bool)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            if dx or dy:
                near |= shifted(region == 2, dx, dy)[0]
    return near


def foreground(orient, strength, g):
    h, w = orient.shape
    region = np.zeros((h, w), dtype=np.int64)
    joined = np.full((h, w), 255, dtype=np.int64)
    kept = np.zeros((h, w), dtype=np.int64)
    scores = np.full((4, h, w), 400, dtype=np.int64)
    for k in range(g, -1, -1):
        q, score = quality(orient, strength, k)
        marked = region != 0
        kept = np.where(marked, kept, q)
        scores[k] = np.where(marked, scores[k], score)
        threshold = 45 * int(kept.max()) // 100
        while True:
            grow = (region == 0) & (kept >= threshold)
            if k != g:
                grow &= next_to_region(region)
            if not grow.any():
                break
            region[grow] = 2
            joined[grow] = 0
    for j in range(2 * g):
        k = j if j <= g else 2 * g - j
        counts = np.zeros((8, h, w), dtype=np.int64)
        for dx, dy, a in RING[:SIZES[k]]:
            r, inside = shifted(joined, dx, dy, 255)
            octant = np.digitize(np.mod(a - orient, 360), [23, 68, 113, 158, 203, 248, 293, 338]) % 8
            hit = inside & (r < j)
            for d in range(8):
                counts[d] += hit & (octant == d)
        opposite = np.zeros((h, w), dtype=bool)
        for d in range(4):
            opposite |= (counts[d] > 0) & (counts[d + 4] > 0)
        fill = (region == 0) & opposite & (scores[k] < 370)
        region[fill] = 4
        joined[fill] = j
    return region, joined


def main():
    src, dst, width, height, g = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    planes = np.fromfile(src, dtype=np.uint8).astype(np.int64).reshape(5, height, width)
    orient, previous, raw, _, cleaned = planes
    change = np.abs(signed_deviation(orient, previous))
    reduced = np.maximum(7, round13(raw * COS_SQ[change]))
    region, joined = foreground(orient, cleaned, g)
    out = np.stack([reduced, strength_cleanup(raw), region, joined]).astype(np.uint8)
    out.tofile(dst)


if __name__ == "__main__":
    main()
