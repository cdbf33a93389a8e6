"""Gauss-Jordan inversion against numpy.linalg.inv (condition <= 100), 1e-4;
the SVD pseudo-inverse against numpy's SVD with the absolute limit, 1e-5."""
import sys
import numpy as np
from matrix_common import Checker

c = Checker(sys.argv[1])
for n in (2, 3, 5, 8):
    m = c.load(f"inv_in{n}").astype(np.float64)
    block = m[1:1 + n, 1:1 + n]
    cond = np.linalg.cond(block)
    c.check(f"condition {n}", cond <= 100, f"{cond}")
    ref = m.copy()
    ref[1:1 + n, 1:1 + n] = np.linalg.inv(block)
    c.close(f"inv_out{n}", ref, abs_=1e-4 * max(1.0, np.abs(ref).max()))


def pinv(a, limit):
    u, s, vt = np.linalg.svd(a)
    keep = np.where(s > limit, 1.0 / np.where(s > limit, s, 1.0), 0.0)
    return vt.T @ np.diag(keep) @ u.T


for name, limit in (("svd_low", 1e-2), ("svd_full", 0.0)):
    a = c.load(name).astype(np.float64)
    s = np.linalg.svd(a, compute_uv=False)
    c.check(f"{name} limit apart from the singular values", np.all(np.abs(s - limit) > 1e-3), f"{s}")
    ref = pinv(a, limit)
    c.close(name + "_inv", ref, abs_=1e-5 * max(1.0, np.abs(ref).max()))
c.finish()
