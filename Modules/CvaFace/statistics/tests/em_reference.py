# One EM iteration of a diagonal Gaussian mixture on seeded data, as numpy
# computes it. Arguments: N, D, K, seed, relaxation, power, kind ("plain" or
# "jackknife": leave-one-out estimates with the full responsibilities).
# Output: data (N*D), weights, means (K*D), variances (K*D) before, then after.
import sys
import numpy as np

n, d, k, seed = (int(a) for a in sys.argv[1:5])
eta, power, kind = float(sys.argv[5]), float(sys.argv[6]), sys.argv[7]
rng = np.random.default_rng(seed)
centres = rng.uniform(-4, 4, (k, d))
x = centres[rng.integers(0, k, n)] + rng.standard_normal((n, d))
w = rng.uniform(0.5, 1.5, k)
w /= w.sum()
m = rng.uniform(-4, 4, (k, d))
v = rng.uniform(0.5, 2.0, (k, d))

dens = np.exp(-0.5 * (((x[:, None, :] - m[None]) ** 2) / v[None]).sum(axis=2)) / np.sqrt(
    np.prod(2 * np.pi * v, axis=1))[None]
r = w[None] * dens
if power < 1:
    r = r ** power
r /= r.sum(axis=1, keepdims=True)
s0, s1, s2 = r.sum(axis=0), r.T @ x, r.T @ (x * x)
if kind == "jackknife":
    loo_mean = np.zeros((k, d))
    loo_second = np.zeros((k, d))
    for i in range(n):
        keep = np.arange(n) != i
        c0 = r[keep].sum(axis=0)
        loo_mean += (r[keep].T @ x[keep]) / c0[:, None]
        loo_second += (r[keep].T @ (x[keep] ** 2)) / c0[:, None]
    mean = n * s1 / s0[:, None] - (n - 1) * loo_mean / n
    second = n * s2 / s0[:, None] - (n - 1) * loo_second / n
    w1, m1, v1 = s0 / n, mean, second - mean ** 2
elif eta <= 1:
    w1, m1 = s0 / n, s1 / s0[:, None]
    v1 = s2 / s0[:, None] - m1 ** 2
else:
    m1 = (1 - eta) * m + eta * s1 / s0[:, None]
    v1 = (1 - eta) * v + eta * (s2 / s0[:, None] - m1 ** 2)
    w1 = (1 - eta) * w + eta * s0 / n
v1 = np.maximum(v1, 0.0)  # variance floor 0
w1 = w1 / w1.sum()
for values in (x, w, m, v, w1, m1, v1):
    print(" ".join(repr(float(t)) for t in np.ravel(values)))
