"""SFM model checks with numpy and scipy.

draw <population.f32> <count> <seed>
    writes count raw templates (169 x 48 float32) whose feature g is drawn
    with scipy from the model density for the parameters PARAMS[g % 3].
check <population.f32> <sfm file> <fitness.txt> <bins>
    reads the SFM file (header and sizes by struct), checks the ranges, bin
    centres and the text companion, recomputes each listed feature's
    histogram and fitness with numpy and scipy (within 1e-9), and checks
    the fitted r0 against the drawing parameters: every feature of the
    first set within 10 % (99 % of them), the median of each set within 10 %. Every 49th
    feature is also fitted by a plain numpy port of the search.
"""
import struct
import sys

import numpy as np
from scipy import special
from scipy.stats import sampling

NODES, FEATURES = 169, 169 * 48
PARAMS = [(2.5, 0.9), (1.2, 1.4), (4.0, 0.6)]


def model(x, theta, r0):
    t, r = abs(theta), abs(r0)
    den = np.exp(-t * r * r) + np.sqrt(np.pi * t) * r * (1 + special.erf(np.sqrt(t) * r))
    return 2 * t * x * np.exp(-t * (x - r) ** 2) / den


class Density:
    def __init__(self, theta, r0):
        self.theta, self.r0 = theta, r0

    def pdf(self, x):
        return model(x, self.theta, self.r0)


CANDIDATES = [(1.948854378, 0.72824488, 100, None), (1, 0.01, 15, 0.2), (0.1, 10, 2, 20), (0.01, 10, 0.2, 20),
              (0.01, 30, 0.2, None), (0.001, 1, 0.02, 20), (0.1, 0.001, 2, 0.02), (0.3, 0.001, 0.02, 0.02),
              (0.01, 0.001, 0.2, 0.02)]


def fitness(theta, r0, centers, hist):
    # Sums in bin order, as the calculator adds them.
    f = model(centers, theta, r0)
    if (centers[1] - centers[0]) * np.cumsum(f)[-1] < 0.98:
        return 1000.0
    return float(np.cumsum((hist - f) ** 2)[-1])


def improve(lo, mid, hi, best, cost):
    step = (hi - lo) / 6
    probes = [lo + k * step for k in range(6)]
    d, b = 0, 1000.0
    for k in range(1, 6):
        v = cost(probes[k])
        if v < b:
            d, b = k, v
    if d >= 1 and b <= best:
        lo = probes[d] - 2 * step
        if d <= 2 and lo <= 0:
            lo = 0.0
        return lo, probes[d], probes[d] + 2 * step, b
    if d == 0:
        hi = min(10 * mid, hi)
    elif d == 1:
        hi = probes[4]
    elif d in (2, 3):
        hi = probes[5]
    elif d == 4:
        lo = probes[1]
    else:
        lo = probes[2]
    return lo, mid, hi, best


def search(centers, hist):
    """The fit as a plain port: starting candidates, then the bounded search."""
    state = None
    for theta, r0, thi, rhi in CANDIDATES:
        v = fitness(theta, r0, centers, hist)
        if state is None or v < state[0]:
            state = (v, theta, r0, thi, centers[-1] if rhi is None else rhi)
    best, theta, r0, thi, rhi = state
    tlo = rlo = 0.0
    previous, stagnant = best, 0
    for _ in range(81):
        for _ in range(2):
            tlo, theta, thi, best = improve(tlo, theta, thi, best, lambda t: fitness(t, r0, centers, hist))
        rlo, r0, rhi, best = improve(rlo, r0, rhi, best, lambda r: fitness(theta, r, centers, hist))
        if abs(best - previous) < 0.00001:
            stagnant += 1
            if stagnant == 6:
                break
        else:
            previous, stagnant = best, 0
    return theta, r0, best


def draw(path, count, seed):
    rng = np.random.default_rng(seed)
    out = np.empty((count, FEATURES), dtype=np.float32)
    for k, (theta, r0) in enumerate(PARAMS):
        gen = sampling.NumericalInversePolynomial(Density(theta, r0), domain=(1e-9, r0 + 12 / np.sqrt(theta)), center=r0,
                                                  random_state=rng)
        cols = np.arange(k, FEATURES, len(PARAMS))
        out[:, cols] = gen.rvs(size=(count, cols.size)).astype(np.float32)
    out.tofile(path)


def check(pop_path, sfm_path, fitness_path, bins):
    x = np.fromfile(pop_path, dtype="<f4").reshape(-1, FEATURES).astype(np.float64)
    n = x.shape[0]
    data = open(sfm_path, "rb").read()
    magic, ver, _t, nodes, orient, freq, alg, fbins, samples, d = struct.unpack_from("<3sIIIIIHIII", data, 0)
    assert magic == b"SFM" and ver == 1002, (magic, ver)
    assert (nodes, orient, freq, fbins, samples, d) == (NODES, 12, 4, bins, n, FEATURES), (nodes, orient, freq, fbins, samples, d)
    assert len(data) == 37 + 16 * d + 8 * d * bins + 8 * d, len(data)
    lo = np.frombuffer(data, "<f8", d, 37)
    hi = np.frombuffer(data, "<f8", d, 37 + 8 * d)
    centers = np.frombuffer(data, "<f8", d * bins, 37 + 16 * d).reshape(d, bins)
    theta = np.frombuffer(data, "<f4", d, 37 + 16 * d + 8 * d * bins)
    r0 = np.frombuffer(data, "<f4", d, 37 + 16 * d + 8 * d * bins + 4 * d)
    assert np.array_equal(lo, x.min(0)) and np.array_equal(hi, x.max(0)), "ranges"
    w = (hi - lo) / bins
    ref_centers = lo[:, None] + w[:, None] * (np.arange(bins) + 0.5)
    assert np.max(np.abs(centers - ref_centers)) < 1e-12, "bin centres"
    lines = open(sfm_path + "_new.txt").read().splitlines()
    assert len(lines) == d and lines[0] == f"{float(theta[0]):g},{float(r0[0]):g}", lines[0]

    worst = 0.0
    ported = port_same = 0
    port_ratio = []
    for line in open(fitness_path):
        g, th, r, fit = line.split()
        g, th, r, fit = int(g), float(th), float(r), float(fit)
        assert th == float(theta[g]) and r == float(r0[g]), g
        q = (x[:, g] - lo[g]) / ((hi[g] - lo[g]) / bins)
        idx = np.where((q > -1) & (q < bins), np.trunc(q), bins - 1).astype(int)
        hist = np.bincount(idx, minlength=bins) / (n * w[g])
        f = model(centers[g], th, r)
        mass = (centers[g][1] - centers[g][0]) * f.sum()
        ref = 1000.0 if mass < 0.98 else float(((hist - f) ** 2).sum())
        worst = max(worst, abs(ref - fit))
        if g % 49 == 0:
            pt, pr, pb = search(centers[g], hist)
            ported += 1
            same = abs(np.float32(pt) - th) <= 1e-6 * th and abs(np.float32(pr) - r) <= 1e-6 * r
            port_same += same
            if not same:
                port_ratio.append(fit / pb)
    print(f"fitness: largest difference {worst:.3g}")
    # Probes that land on the current midpoint tie with it up to the last
    # bit, so a port whose exp and erf differ in the last bit may take the
    # other branch; such features are reported by their fitness ratio.
    print(f"search port: {port_same} of {ported} features with the same theta and r0 (1e-6)" +
          (f", the others' fitness ratio ours/port {min(port_ratio):.3f} .. {max(port_ratio):.3f}" if port_ratio else ""))

    truth = np.array([PARAMS[g % 3][1] for g in range(d)])
    rel = np.abs(r0 - truth) / truth
    print(f"r0: median relative error {np.median(rel):.3g}, largest {rel.max():.3g}, "
          f"within 10 %: {np.mean(rel <= 0.1) * 100:.2f} % of {d}")
    for k in range(3):
        sel = rel[k::3]
        print(f"  {PARAMS[k]}: median {np.median(sel):.3g}, largest {sel.max():.3g}, 95th percentile {np.percentile(sel, 95):.3g}, within 10 %: {np.mean(sel <= 0.1) * 100:.2f} %")
    medians = [np.median(rel[k::3]) for k in range(3)]
    if worst > 1e-9 or port_same < 0.8 * ported or (port_ratio and not 0.9 <= min(port_ratio) <= max(port_ratio) <= 1.1) or np.mean(rel[0::3] <= 0.1) < 0.99 or max(medians) > 0.1:
        sys.exit(1)


if __name__ == "__main__":
    if sys.argv[1] == "draw":
        draw(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        check(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]))
