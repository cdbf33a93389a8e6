"""Element-wise operations equal float32 numpy; norms and sums 1e-6 relative;
the recursive filter equals scipy's lfilter forward then backward."""
import sys
import numpy as np
from scipy.signal import lfilter
from matrix_common import Checker, roi, region

c = Checker(sys.argv[1])
a_all, ra = c.load("a"), roi(c, "ra")
a, b = region(c, "a", "ra"), region(c, "b", "rb")
f32 = np.float32


def in_region(values):
    out = a_all.copy()
    out[ra] = values
    return out


c.exact("add", in_region(a + b))
c.exact("sub", in_region(a - b))
c.exact("mul", in_region(a * b))
c.exact("div", in_region(a / b))
c.exact("addk", in_region(a + f32(0.3)))
c.exact("subk", in_region(a - f32(0.3)))
c.exact("mulk", in_region(a * f32(-1.7)))
c.exact("divk", in_region(a / f32(3.1)))
c.exact("abs", in_region(np.abs(a)))
c.exact("sqr", in_region(a * a))
c.exact("sqrt", in_region(np.sqrt(np.abs(a))))
c.exact("addAssign", a + b)
c.exact("subAssign", a - b)
c.exact("mulAssignK", a * f32(0.7))
c.exact("subAssignK", a_all - f32(0.25))

norms = c.load("norms")
a64 = a_all.astype(np.float64)
c.close("norms", [np.linalg.norm(a64), a64[ra].sum(), c.load("b").astype(np.float64).sum(),
                  np.linalg.norm(a64[2, 1:6])], rel=1e-6, got=norms)
row_norms = np.zeros((a_all.shape[0], 1))
row_norms[:a64[ra].shape[0], 0] = np.linalg.norm(a64[ra], axis=1)
c.close("rowNorms", row_norms, rel=1e-6)
normalized = a64.copy()
normalized[ra] = a64[ra] / np.linalg.norm(a64[ra], axis=1, keepdims=True)
c.close("rowNormalized", normalized, rel=1e-6, abs_=1e-7)

b_coef, q = 0.6, 0.4


def smooth(x):
    """Forward then backward pass along the last axis; each starts at its first value."""
    y = lfilter([q], [1, -b_coef], x, axis=-1, zi=(b_coef * x[..., :1]))[0]
    y = y[..., ::-1]
    y = lfilter([q], [1, -b_coef], y, axis=-1, zi=(b_coef * y[..., :1]))[0]
    return y[..., ::-1]


x = c.load("filterIn").astype(np.float64).reshape(4, 21)
x = smooth(smooth(x).T).T
c.close("filtered", x.reshape(7, 12), abs_=1e-5)
c.finish()
