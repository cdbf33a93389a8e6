# Densities and probabilities from scipy.stats at fixed points, printed with
# round-trip precision, one line per distribution in the test's order.
import numpy as np
from scipy import stats

xs = [0.1, 0.5, 1.0, 2.5, 7.0]
ks = [0, 1, 3, 7, 20]
k, a = 4, 1.0 / 3  # Erlang(12, 36): k = 4, rate 1/3
lines = [
    stats.binom.pmf(ks, 20, 0.3),
    stats.binom.pmf([0, 10, 25, 50], 50, 0.5),
    stats.poisson.pmf(ks, 3.5),
    stats.geom.pmf([1, 2, 5, 9, 20], 0.25),
    stats.cauchy.pdf([-3.0, 0.0, 0.5, 2.0, 10.0]),
    stats.lognorm.pdf(xs, s=0.8, scale=np.exp(0.3)),
    stats.gamma.pdf(xs, a=k, scale=1 / a),
    stats.expon.pdf(xs, scale=2.0),
    stats.weibull_min.pdf(xs, c=1.7, scale=2.0 ** (1 / 1.7)),
]
for values in lines:
    print(" ".join(repr(float(v)) for v in values))
