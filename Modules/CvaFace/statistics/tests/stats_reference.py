# Seeded sample table and its numpy statistics, printed with round-trip
# precision. Arguments: rows, columns, seed.
# Output: X (rows*cols), cov(bias=True) (cols*cols), corrcoef, column means, column variances,
# eigenvalues of the covariance (descending).
import sys
import numpy as np

rows, cols, seed = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
x = np.random.default_rng(seed).standard_normal((rows, cols)) * np.arange(1, cols + 1) + 3
for values in (x, np.cov(x, rowvar=False, bias=True), np.corrcoef(x, rowvar=False), x.mean(0), x.var(0),
               np.linalg.eigh(np.atleast_2d(np.cov(x, rowvar=False, bias=True)))[0][::-1]):
    print(" ".join(repr(float(v)) for v in np.ravel(values)))
