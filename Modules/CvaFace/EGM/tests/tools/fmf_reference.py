"""numpy reference of the FMF deficiency.

usage: fmf_reference.py <image.raw> <width> <height> <x1> <y1> <x2> <y2>"""
import math
import sys

import numpy as np

path = sys.argv[1]
W, H, x1, y1, x2, y2 = (int(v) for v in sys.argv[2:8])
gray = np.fromfile(path, np.uint8).reshape(H, W)
f32 = np.float32

d = np.sqrt(f32((x1 - x2) ** 2) + f32((y1 - y2) ** 2))
cx = f32(x1 + y1 + x2 - y2) / f32(2)
cy = f32(y1 - x1 + y2 + x2) / f32(2)
side = max(min(int(f32(2) * d + f32(0.5)), 512), 3)
half = side // 2
x0, y0 = int(cx - f32(half)), int(cy - f32(half))
w = h = side
if x0 < 0:
    w, x0 = side + x0, 0
if y0 < 0:
    h, y0 = side + y0, 0
if x0 + w - 1 >= W:
    w = W - x0
if y0 + h - 1 >= H:
    h = H - y0
if w < 10 or h < 10:
    print(1000.0)
    sys.exit(0)
m = side
crop = np.zeros((m, m), f32)
crop[:h, :w] = gray[y0:y0 + h, x0:x0 + w]
k = int(float(f32(math.log(m))) / float(f32(math.log(2))) + 1)
n = 2 ** k
rings = int(f32(math.sqrt(2)) * f32(n)) + 1
ramp = f32(2 * math.pi / m)
window = (f32(0.5) - f32(0.5) * np.cos(np.arange(m, dtype=f32) * ramp)).astype(f32)
crop = crop * np.sqrt(np.outer(window, window).astype(f32))
canvas = np.zeros((n, n), f32)
o = (n - m) // 2
canvas[o:o + m, o:o + m] = crop
dx = np.zeros((n, n), f32)
dy = np.zeros((n, n), f32)
dx[:, :-1] = np.abs(canvas[:, 1:] - canvas[:, :-1])
dy[:-1, :] = np.abs(canvas[1:, :] - canvas[:-1, :])
A = np.abs(np.fft.fft2(dx.astype(np.float64))).astype(f32)
B = np.abs(np.fft.fft2(dy.astype(np.float64))).astype(f32)

r = np.arange(n)
c = n // 2
dist = np.sqrt(((r[:, None] + 1 - c) ** 2 + (r[None, :] + 1 - c) ** 2).astype(f32))
ring = np.where((dist < f32(0.17) * n) | (dist > f32(0.47) * n), f32(0), dist)
ring = np.where(ring > f32(0.1), f32(1), ring)

points = np.zeros((n, n), f32)
for a in range((n - 1) // 16 + 1):
    for b in range((n - 1) // 16 + 1):
        points[n - 1 - 16 * a, 16 * b] = 1
lattice = points.copy()
padded = np.pad(points, 1)
neigh = sum(padded[1 + dr:1 + dr + n, 1 + dc:1 + dc + n] for dr in (-1, 0, 1) for dc in (-1, 0, 1))
lattice[1:-1, 1:-1] = neigh[1:-1, 1:-1]
lattice = np.where(lattice > f32(0.001), f32(1), lattice)

limit = n * 0.5 + 1
fold = np.where(r < limit, r, n - r).astype(f32)
index = np.floor(np.sqrt(fold[None, :] ** 2 + fold[:, None] ** 2) + f32(0.5)).astype(int)
out = A + B
sums = np.bincount(index.ravel(), weights=out.ravel().astype(np.float64), minlength=rings)
counts = np.bincount(index.ravel(), minlength=rings)
means = np.where(counts > 0, sums / np.maximum(counts, 1), 1.0)
out = (out / means[index]).astype(f32)
out = np.fft.fftshift(out)
product = ring * out
s1 = product.sum(dtype=np.float64)
above = np.where(product > f32(2.3), f32(1), np.where(product < f32(2.3), f32(0), product))
s2 = (product * lattice * above).sum(dtype=np.float64)
print("%.9g" % (s2 / s1))
