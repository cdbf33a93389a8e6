# Seeded clustered data, start codes, and scipy's k-means from those codes,
# printed with round-trip precision. Arguments: samples, dimension, codes, seed.
# Output: data (n*d), start codes (k*d), trained codes (k*d).
import sys
import numpy as np
from scipy.cluster.vq import kmeans2

n, d, k, seed = (int(a) for a in sys.argv[1:5])
rng = np.random.default_rng(seed)
centres = rng.uniform(-10, 10, (k, d))
data = centres[rng.integers(0, k, n)] + rng.standard_normal((n, d))
start = data[:k].copy()
trained, _ = kmeans2(data, start.copy(), iter=100, minit="matrix")
for values in (data, start, trained):
    print(" ".join(repr(float(v)) for v in np.ravel(values)))
