"""Recomputes the window and kernel filters with numpy and compares."""
import sys
import numpy as np
from numpy.lib.stride_tricks import sliding_window_view
from common import Checker

c = Checker(sys.argv[1])
f, gray, rgb, s16 = c.load("f"), c.load("gray"), c.load("rgb"), c.load("s16")
# Mask 7 x 4 with anchor (2, 1) over the interior (2, 1) of size (W - 6) x (H - 3): windows start at (0, 0).
def windows(img):
    return sliding_window_view(img, (4, 7))  # (H - 3, W - 6, 4, 7)

box = windows(f.astype(np.float64)).mean(axis=(2, 3))
c.close("box", box, rel=1e-5, abs_=1e-5)
c.exact("box8", np.rint(windows(gray.astype(np.float64)).mean(axis=(2, 3))).astype(np.uint8))
def median(img):
    w = windows(img).reshape(img.shape[0] - 3, img.shape[1] - 6, -1)
    return np.sort(w, axis=-1)[..., w.shape[-1] // 2]
c.exact("med8", median(gray))
c.exact("med16", median(s16))

ref = rgb.copy()
H, W = rgb.shape[:2]
src = rgb.astype(np.int64)
for y in range(2, H - 2):
    for x in range(2, W - 2):
        win = src[y - 2:y + 3, x - 2:x + 3].reshape(25, 3)
        dist = np.abs(win[:, None, :] - win[None, :, :]).sum(axis=(1, 2))
        ref[y, x] = win[np.argmin(dist)]  # argmin: the first of equals
c.exact("vmedian", ref)

k = c.load("kernel").astype(np.float64)
region = f[2:21, 3:28].astype(np.float64)
h, w = region.shape
out = np.zeros((h, w))
for j in range(3):
    for i in range(5):
        # dst(x, y) += K(i, j) * S(x + 1 - i, y + 2 - j), zero outside.
        dy, dx = 2 - j, 1 - i
        shifted = np.zeros((h, w))
        ys, yd = (slice(dy, h), slice(0, h - dy)) if dy >= 0 else (slice(0, h + dy), slice(-dy, h))
        xs, xd = (slice(dx, w), slice(0, w - dx)) if dx >= 0 else (slice(0, w + dx), slice(-dx, w))
        shifted[yd, xd] = region[ys, xs]
        out += k[j, i] * shifted
c.close("conv", out, rel=1e-5, abs_=1e-5)
c.finish()
