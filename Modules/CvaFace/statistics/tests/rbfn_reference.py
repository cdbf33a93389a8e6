# A seeded network written as a parameter file ("D M K", then the
# parameters one a line as %.17g) and numpy's outputs for seeded inputs.
# Arguments: file, D, M, K, N, seed. Output: inputs (N*D), outputs (N*M).
import sys
import numpy as np

path = sys.argv[1]
d, m, k, n, seed = (int(a) for a in sys.argv[2:7])
rng = np.random.default_rng(seed)
bias = rng.standard_normal(m)
weights = rng.standard_normal((m, k))
centres = rng.standard_normal((k, d))
widths = rng.uniform(0.8, 3.0, (k, d))
with open(path, "w") as out:
    out.write("%d %d %d\n" % (d, m, k))
    for v in np.concatenate([bias, weights.ravel(), centres.ravel(), widths.ravel()]):
        out.write("%.17g\n" % v)
x = rng.standard_normal((n, d)) * 1.5
phi = np.exp(-0.5 * (((x[:, None, :] - centres[None]) / widths[None]) ** 2).sum(axis=2))
y = phi @ weights.T + bias
for values in (x, y):
    print(" ".join(repr(float(v)) for v in np.ravel(values)))
