"""Recomputes statistics, histograms and sorts with numpy/scipy and compares."""
import sys
import numpy as np
from scipy import special
from common import Checker

c = Checker(sys.argv[1])
F, G, B = c.load("f"), c.load("g"), c.load("bytes")
f, g, b = F[2:27, 3:43].astype(np.float64), G[2:27, 3:43].astype(np.float64), B[2:27, 3:43].astype(np.float64)
m = (B[2:27, 3:43] < 64)
c.close("moments", [f.sum(), f.mean(), f.std(), b.sum(), b.mean(), b.std(), f[m].mean(), f[m].std()], rel=1e-9)


def first(arr, v):
    y, x = np.argwhere(arr == v)[0]
    return [v, x, y]


fr, br = F[2:27, 3:43], B[2:27, 3:43]
c.exact("minmax", np.array(first(fr, fr.min()) + first(fr, fr.max()) + first(br, br.min()) + first(br, br.max()),
                           dtype=np.float64))
d = f - g
c.close("norms", [np.abs(f).max(), np.abs(d).max(), np.abs(f).sum(), np.abs(d).sum(),
                  np.sqrt((f * f).sum()), np.sqrt((d * d).sum()),
                  (F.astype(np.float64) * G.astype(np.float64)).sum()], rel=1e-9)


def hist(values, levels):
    values = values.ravel()
    idx = np.searchsorted(levels, values, side="right") - 1
    keep = (values >= levels[0]) & (values < levels[-1])
    return np.bincount(idx[keep], minlength=len(levels) - 1).astype(np.int32)


c.exact("hist8_levels", np.array([i * 16 for i in range(17)], dtype=np.int32))
c.exact("hist8", hist(br, c.load("hist8_levels")))
c.exact("hist32", hist(fr, c.load("hist32_levels")))
c.exact("sort_up", np.sort(F.ravel()))
c.exact("sort_down", np.sort(F.ravel())[::-1])
tied = c.load("tied")
order = np.argsort(tied, kind="stable")
c.exact("sortidx_up", tied[order])
c.exact("sortidx_up_index", order.astype(np.int32))
order = np.argsort(-tied, kind="stable")
c.exact("sortidx_down", tied[order])
c.exact("sortidx_down_index", order.astype(np.int32))
c.exact("sort8_up", np.sort(B.ravel()))
c.exact("sort8_down", np.sort(B.ravel())[::-1])
x = c.load("erf_in").astype(np.float64)
c.close("erf32", special.erf(x), rel=1e-6, abs_=1e-7)
c.close("erf64", special.erf(x), rel=1e-13, abs_=1e-15)
c.finish()
