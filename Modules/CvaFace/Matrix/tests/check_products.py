"""Products within 1e-5 of |a| |b| (Frobenius norms of the operand regions)."""
import sys
import numpy as np
from matrix_common import Checker, roi, region

c = Checker(sys.argv[1])
d = lambda m, r: region(c, m, r).astype(np.float64)
a, b, cc = d("a", "ra"), d("b", "rb"), d("c", "rc")
A, B, C = (c.load(name).astype(np.float64) for name in ("a", "b", "c"))
n = np.linalg.norm


def product(name, ref, x, y):
    c.close(name, ref, abs_=1e-5 * n(x) * n(y))


product("ab", a @ b, a, b)
product("act", a @ cc.T, a, cc)
k = min(A.shape[1], B.shape[0])
product("incomplete", A[:, :k] @ B[:k, :], A, B)
v = c.load("vec").astype(np.float64)
product("avec", a @ v, a, v)
c.exact("bt", c.load("b").T.copy())
D = c.load("d").astype(np.float64)
# The region forms take regions of the whole matrices.
D[6:10, 4:9] = A[0:4, 0:3] @ B[5:8, 2:7]
product("regionProduct", D, A, B)
D[0:2, 5:11] = A[1:3, 1:6] @ C[2:8, 0:5].T
product("regionProduct2T", D, A, C)
c.finish()
