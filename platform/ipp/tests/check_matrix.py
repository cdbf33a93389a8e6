"""Recomputes matrix products with numpy and checks the SVDs against numpy.linalg.svd."""
import sys
import numpy as np
from common import Checker

c = Checker(sys.argv[1])
d = lambda name: c.load(name).astype(np.float64)
a, b, bt, at = d("a"), d("b"), d("bt"), d("at")
c.close("ab", a @ b, rel=1e-5, abs_=1e-6)
c.close("abt", a @ bt.T, rel=1e-5, abs_=1e-6)
c.close("atb", a.T @ at, rel=1e-5, abs_=1e-6)
c.exact("a_t", c.load("a").T.copy())
c.close("strided", a[:, ::2] @ b[::2, :], rel=1e-5, abs_=1e-6)
m, pts = d("m"), d("pts")
warped = pts @ m.T
c.close("warped", warped, rel=1e-5, abs_=1e-5)
diff = pts[:, :3] - d("warped")[:, :3]
c.close("diff", diff, rel=1e-6, abs_=1e-6)
c.close("norms", np.linalg.norm(d("diff"), axis=1), rel=1e-6)

for name in ["general6", "tall10x4", "symmetric_indefinite", "psd_rank5", "psd_full", "diag"]:
    p = "svd_" + name
    A, U, W, V = d(p + "_a"), d(p + "_u"), d(p + "_w"), d(p + "_v")
    ref = np.linalg.svd(A, compute_uv=False)
    scale = max(ref[0], 1.0)
    c.close(p + "_w", ref, abs_=1e-12 * scale)
    c.check(p + " descending", np.all(np.diff(W) <= 0))
    c.check(p + " reconstructs", np.abs(U @ np.diag(W) @ V.T - A).max() <= 1e-12 * scale,
            f"max error {np.abs(U @ np.diag(W) @ V.T - A).max()}")
    n = W.size
    for M, label in ((U, "u"), (V, "v")):
        err = np.abs(M.T @ M - np.eye(n)).max()
        c.check(f"{p} {label} orthonormal", err <= 1e-12, f"max error {err}")
    # Singular vectors of distinct, non-zero singular values agree with numpy's up to sign.
    Ur, _, Vh = np.linalg.svd(A, full_matrices=False)
    for j in range(n):
        gaps = np.abs(ref - ref[j])
        gaps[j] = np.inf
        if ref[j] > 1e-9 * scale and gaps.min() > 1e-6 * scale:
            c.check(f"{p} v{j}", abs(abs(V[:, j] @ Vh[j]) - 1) < 1e-10, f"{abs(V[:, j] @ Vh[j])}")
c.finish()
