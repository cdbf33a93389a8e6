# Seeded mixture and its marginal, moments and latent estimate by numpy and
# scipy, printed with round-trip precision. Arguments: components, coordinates,
# inputs, seed. Output lines: weights, means, variances (K x D), x, A
# (D x (n + 1)), b, the marginal over coordinates (D-1, 0, D-1) (weights,
# means, variances), mixture mean, mixture variance, latent estimate near the
# mixture, latent estimate far from it (clamped exponents), then an array a
# (2 x 3), another c, sqrt(a), a * a, a + c and the sum of a.
import sys
import numpy as np
from scipy import integrate, stats

k, d, n, seed = (int(v) for v in sys.argv[1:5])
rng = np.random.default_rng(seed)
w = rng.dirichlet(np.ones(k))
m = rng.standard_normal((k, d)) * 2
v = rng.uniform(0.5, 2.0, (k, d))
x = rng.standard_normal(n)
A = rng.standard_normal((d, n + 1))
b = rng.standard_normal(d)

coords = [d - 1, 0, d - 1]
mu = w @ m
var = w @ (v + (m - mu) ** 2)


def latent(xx, bb, limit=230.259):
    # Per component: the Gaussian in t of z(t) = A [x; t] + b, completed to a square.
    beta, estimate = [], []
    for j in range(k):
        inv = np.diag(1.0 / v[j])
        r = A[:, :n] @ xx + bb - m[j]
        e = A[:, n]
        a = e @ inv @ e
        g = e @ inv @ r
        h = r @ inv @ r
        beta.append(w[j] * np.exp(np.clip((g * g / a - h) / 2, -limit, limit)) / np.sqrt(np.prod(v[j]) * a))
        estimate.append(-g / a)
    beta = np.array(beta)
    return float(beta @ np.array(estimate) / beta.sum()) if beta.sum() > 0 else 1.0


near = latent(x, b)
# The same posterior mean by integrating over t.
def density(t, j):
    return w[j] * stats.multivariate_normal.pdf(A @ np.append(x, t) + b, m[j], np.diag(v[j]))
num = sum(integrate.quad(lambda t: t * density(t, j), -np.inf, np.inf, epsabs=0, epsrel=1e-12)[0] for j in range(k))
den = sum(integrate.quad(lambda t: density(t, j), -np.inf, np.inf, epsabs=0, epsrel=1e-12)[0] for j in range(k))
assert abs(num / den - near) <= 1e-7 * max(1.0, abs(near)), (num / den, near)
far = latent(x, b + 1e3)

arr = rng.uniform(0.1, 5.0, (2, 3))
other = rng.standard_normal((2, 3))
for values in (w, m, v, x, A, b, w, m[:, coords], v[:, coords], mu, var, [near], [far],
               arr, other, np.sqrt(arr), arr * arr, arr + other, [arr.sum()]):
    print(" ".join(repr(float(value)) for value in np.ravel(values)))
