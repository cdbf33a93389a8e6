# Seeded test matrices and their numpy decompositions, printed with
# round-trip precision.
#   eigh <n> <seed> <random|rankdef|repeated>: n, A (n*n), eigenvalues descending
#   geigh <n> <seed>: n, A, B (positive definite), eigenvalues of A x = l B x descending
#   svd <rows> <cols> <seed> <random|rankdef>: A, singular values descending, pinv(A) (cols*rows)
import sys
import numpy as np


def out(values):
    print(" ".join(repr(float(v)) for v in np.ravel(values)))


mode = sys.argv[1]
if mode == "eigh":
    n, seed, kind = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    rng = np.random.default_rng(seed)
    if kind == "random":
        x = rng.standard_normal((n, n))
        a = x + x.T
    elif kind == "rankdef":
        b = rng.standard_normal((n, max(1, n // 2)))
        a = b @ b.T
    else:
        q, _ = np.linalg.qr(rng.standard_normal((n, n)))
        d = np.repeat([3.0, -1.0, 2.0], (n + 2) // 3)[:n]
        a = (q * d) @ q.T
        a = (a + a.T) / 2
    out([n])
    out(a)
    out(np.linalg.eigh(a)[0][::-1])
elif mode == "geigh":
    import scipy.linalg
    n, seed = int(sys.argv[2]), int(sys.argv[3])
    rng = np.random.default_rng(seed)
    x = rng.standard_normal((n, n))
    a = x + x.T
    y = rng.standard_normal((n, n))
    b = y @ y.T + n * np.eye(n)
    out([n])
    out(a)
    out(b)
    out(scipy.linalg.eigh(a, b, eigvals_only=True)[::-1])
else:
    rows, cols, seed, kind = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    rng = np.random.default_rng(seed)
    if kind == "random":
        a = rng.standard_normal((rows, cols))
    else:
        r = max(1, min(rows, cols) // 2)
        a = rng.standard_normal((rows, r)) @ rng.standard_normal((r, cols))
    out(a)
    out(np.linalg.svd(a, compute_uv=False))
    out(np.linalg.pinv(a))
