"""Recomputes remap, resize and rotation with scipy.ndimage / numpy and compares."""
import sys
import numpy as np
from scipy import ndimage
from common import Checker

c = Checker(sys.argv[1])
RX, RY, RW, RH = 4, 3, 30, 22


def region(a):
    return a[RY:RY + RH, RX:RX + RW].astype(np.float64)


def keys(d):
    a = -0.5
    d = np.abs(d)
    return np.where(d <= 1, ((a + 2) * d - (a + 3)) * d * d + 1,
                    np.where(d < 2, ((a * d - 5 * a) * d + 8 * a) * d - 4 * a, 0.0))


def cubic(img, xs, ys):
    """Keys cubic at (xs, ys) relative to img, neighbours clamped."""
    h, w = img.shape[:2]
    x0, y0 = np.floor(xs) - 1, np.floor(ys) - 1
    out = np.zeros(xs.shape + img.shape[2:])
    for j in range(4):
        for i in range(4):
            wx, wy = keys(xs - (x0 + i)), keys(ys - (y0 + j))
            px = np.clip(x0 + i, 0, w - 1).astype(int)
            py = np.clip(y0 + j, 0, h - 1).astype(int)
            wgt = wx * wy
            out += (wgt[..., None] if img.ndim == 3 else wgt) * img[py, px]
    return out


def sample(img, xs, ys, order):
    if order == 4:
        return cubic(img, xs, ys)
    if img.ndim == 3:
        return np.stack([sample(img[..., k], xs, ys, order) for k in range(img.shape[2])], axis=-1)
    return ndimage.map_coordinates(img, [ys, xs], order={1: 0, 2: 1}[order], mode="nearest")


def to8u(v):
    return np.clip(np.floor(v + 0.5), 0, 255)


def inside(xs, ys):
    return (xs >= RX - 0.5) & (xs < RX + RW - 0.5) & (ys >= RY - 0.5) & (ys < RY + RH - 0.5)


gray, rgb, f = c.load("gray"), c.load("rgb"), c.load("f")
xm, ym = c.load("xmap").astype(np.float64), c.load("ymap").astype(np.float64)
keep = inside(xm, ym)
for order in (1, 2, 4):
    for name, img, is8u in (("gray", gray, True), ("rgb", rgb, True), ("f", f, False)):
        ref = sample(region(img), xm - RX, ym - RY, order)
        ref = to8u(ref) if is8u else ref
        k = keep[..., None] if ref.ndim == 3 else keep
        ref = np.where(k, ref, 7)
        if is8u:
            c.close(f"remap_{name}_{order}", ref, abs_=1.0)
        else:
            c.close(f"remap_{name}_{order}", ref, rel=1e-5, abs_=1e-5)


def area_resize(img, w, h):
    def weights(n_dst, n_src):
        f = n_dst / n_src
        m = np.zeros((n_dst, n_src))
        for d in range(n_dst):
            lo, hi = d / f, (d + 1) / f
            for i in range(n_src):
                m[d, i] = max(0.0, min(hi, i + 1) - max(lo, i))
        return m / m.sum(axis=1, keepdims=True)
    wy, wx = weights(h, img.shape[0]), weights(w, img.shape[1])
    return np.einsum("yi,xj,ij...->yx...", wy, wx, img)


for name, w, h, order in (("up_linear", 45, 33, 2), ("up_cubic", 45, 33, 4), ("down_nearest", 13, 9, 1),
                          ("down_cubic", 13, 9, 4), ("down_super", 13, 9, 8), ("third_super", 10, 7, 8)):
    for kind, img, is8u in (("rgb", rgb, True), ("f", f, False)):
        src = region(img)
        if order == 8:
            ref = area_resize(src, w, h)
        else:
            ys, xs = np.meshgrid((np.arange(h) + 0.5) * RH / h - 0.5, (np.arange(w) + 0.5) * RW / w - 0.5, indexing="ij")
            ref = sample(src, xs, ys, order)
        if is8u:
            c.close(f"resize_{kind}_{name}", to8u(ref), abs_=1.0)
        else:
            c.close(f"resize_{kind}_{name}", ref, rel=1e-5, abs_=1e-5)

# Rotation by 30 degrees about (17.5, 12.25): destination (X, Y) reads the source at the inverse turn.
a = np.deg2rad(30)
Y, X = np.mgrid[0:40, 0:50].astype(np.float64)
dX, dY = X - 17.5, Y - 12.25
sx = 17.5 + np.cos(a) * dX - np.sin(a) * dY
sy = 12.25 + np.sin(a) * dX + np.cos(a) * dY
ref = sample(region(f), sx - RX, sy - RY, 2)
in_dst = (X >= 2) & (X < 46) & (Y >= 2) & (Y < 36)
ref = np.where(in_dst & inside(sx, sy), ref, -99.0)
c.close("rotate30", ref, rel=1e-5, abs_=1e-5)

# Cubic turns by 7.5 degrees about (18.25, 13.5) into the region (3, 2, 64, 44) of a 70 x 50 image.
a = np.deg2rad(7.5)
Y, X = np.mgrid[0:50, 0:70].astype(np.float64)
dX, dY = X - 18.25, Y - 13.5
sx = 18.25 + np.cos(a) * dX - np.sin(a) * dY
sy = 13.5 + np.sin(a) * dX + np.cos(a) * dY
keep = (X >= 3) & (X < 67) & (Y >= 2) & (Y < 46) & inside(sx, sy)
for name, img, fill in (("gray", gray, 7), ("rgb", rgb, 7), ("f", f, -99.0)):
    ref = cubic(region(img), sx - RX, sy - RY)
    k = keep[..., None] if ref.ndim == 3 else keep
    if name == "f":
        c.close(f"turn_{name}", np.where(k, ref, fill), rel=1e-5, abs_=1e-5)
    else:
        c.close(f"turn_{name}", np.where(k, to8u(ref), fill), abs_=1.0)
c.finish()
