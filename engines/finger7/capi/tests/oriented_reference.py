#!/usr/bin/python3
"""Turned-image reference in numpy float32: reads "WIDTH HEIGHT ANGLE SCALE" and
the raw grey source from FILE, writes "WIDTH HEIGHT" and the raw result to OUT.
Corners mapped by x' = s x c - s y n, y' = s x n + s y c (floor / ceil); source
position u = (xmin c + ymin n) / s + j c' - i n', v = (ymin c - xmin n) / s + i c' + j n'
with c' = cos(-r) / s, n' = sin(-r) / s; bilinear inside 2 <= U, U + 3 < w,
2 <= V, V + 3 < h, else 255.
usage: oriented_reference.py FILE OUT
"""
import sys

import numpy as np

f32 = np.float32
data = open(sys.argv[1], "rb").read()
head, _, raw = data.partition(b"\n")
w, h, angle, s = head.split()
w, h, angle, s = int(w), int(h), f32(float(angle)), f32(float(s))
P = np.frombuffer(raw, np.uint8).reshape(h, w).astype(np.float32)
r = f32(angle / f32(180) * f32(3.1415925))
c, n = np.cos(r), np.sin(r)
corners = [(f32(0), f32(0)), (f32(w - 1), f32(0)), (f32(0), f32(h - 1)), (f32(w - 1), f32(h - 1))]
xs = [s * x * c - s * y * n for x, y in corners]
ys = [s * x * n + s * y * c for x, y in corners]
xmin, xmax, ymin, ymax = np.floor(min(xs)), np.ceil(max(xs)), np.floor(min(ys)), np.ceil(max(ys))
W, H = int(xmax - xmin) + 1, int(ymax - ymin) + 1
cs, ns = np.cos(-r) / s, np.sin(-r) / s
j = np.arange(W, dtype=np.float32)[None, :]
i = np.arange(H, dtype=np.float32)[:, None]
u = (xmin * c + ymin * n) / s + j * cs - i * ns
v = (ymin * c - xmin * n) / s + i * cs + j * ns
U, V = np.trunc(u), np.trunc(v)
inside = (U >= 2) & (U + 3 < w) & (V >= 2) & (V + 3 < h)
Ui, Vi = np.where(inside, U, 2).astype(int), np.where(inside, V, 2).astype(int)
fu, fv = u - U, v - V
value = (P[Vi + 1, Ui] * (1 - fu) + P[Vi + 1, Ui + 1] * fu) * fv + (P[Vi, Ui] * (1 - fu) + P[Vi, Ui + 1] * fu) * (1 - fv)
out = np.where(inside, np.trunc(value), 255).astype(np.uint8)
open(sys.argv[2], "wb").write(b"%d %d\n" % (W, H) + out.tobytes())
