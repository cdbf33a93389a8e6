"""Affine mesh warp vs scipy.ndimage.affine_transform (order 1): +-1 inside the mesh, fill outside."""
import sys
import numpy as np
from scipy import ndimage
from matrix_common import Checker

c = Checker(sys.argv[1])
src = c.load("src")[:, :, 0].astype(np.float64)
dst = c.load("dst")[:, :, 0].astype(np.float64)
a = c.load("affine")
m = np.array([[a[0], a[1]], [a[3], a[4]]])
t = np.array([a[2], a[5]])
minv = np.linalg.inv(m)
# Output (row, col) -> input (row, col): swap x and y of source = minv (p - t).
swap = np.array([[0, 1], [1, 0]])
matrix = swap @ minv @ swap
offset = swap @ (-minv @ t)
ref = ndimage.affine_transform(src, matrix, offset=offset, order=1)
# Signed distance of each pixel to the target mesh outline (a parallelogram), positive inside.
v = c.load("target")[:, :2].astype(np.float64)
corners = np.array([v[0], v[5], v[29], v[24]])
h, w = dst.shape
yy, xx = np.mgrid[0:h, 0:w]
dist = np.full(dst.shape, np.inf)
for k in range(4):
    p, q = corners[k], corners[(k + 1) % 4]
    e = q - p
    n = np.array([-e[1], e[0]]) / np.hypot(*e)
    centre = corners.mean(axis=0)
    if np.dot(centre - p, n) < 0:
        n = -n
    dist = np.minimum(dist, (xx - p[0]) * n[0] + (yy - p[1]) * n[1])
inside, outside = dist > 1.5, dist < -1.5
c.check("inside pixels", inside.sum() > 3000, f"{inside.sum()}")
err = np.abs(dst - np.round(ref))[inside]
c.check("inside within 1 grey level", err.max() <= 1, f"max {err.max()} over {inside.sum()} pixels")
c.check("fill outside", np.all(dst[outside] == 17), f"{np.sum(dst[outside] != 17)} differ")
print(f"affine warp: {inside.sum()} inside pixels, max difference {err.max():.0f}, {outside.sum()} fill pixels")
c.finish()
