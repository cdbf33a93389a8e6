"""Recomputes the element-wise primitives with numpy and compares."""
import sys
import numpy as np
from common import Checker

c = Checker(sys.argv[1])
x = c.load("conv_in").astype(np.float64)
rounders = {"even": np.rint, "zero": np.trunc, "away": lambda v: np.sign(v) * np.floor(np.abs(v) + 0.5)}
for rname, rnd in rounders.items():
    for tname, dt in [("u8", np.uint8), ("i16", np.int16), ("u16", np.uint16), ("i32", np.int32)]:
        info = np.iinfo(dt)
        with np.errstate(invalid="ignore"):
            ref = np.clip(rnd(x), info.min, info.max)
        ref = np.where(np.isnan(x), 0, ref).astype(dt)
        c.exact(f"conv_{tname}_{rname}", ref)

bytes_ = c.load("bytes")
c.exact("bytes_f", bytes_.astype(np.float32))
with np.errstate(divide="ignore"):
    for scale in (5, 6, -1):
        v = np.log(bytes_.astype(np.float64)) * 2.0 ** scale
        ref = np.where(bytes_ == 0, 0, np.clip(np.rint(np.nan_to_num(v, neginf=0)), 0, 255)).astype(np.uint8)
        c.exact(f"ln_scale{scale}", ref)

a, b, p = c.load("a"), c.load("b"), c.load("p")
f = np.float32
c.exact("op_add", a + b)
c.exact("op_sub", a - b)
c.exact("op_mul", a * b)
c.exact("op_div", a / b)
c.exact("op_addc", a + f(0.25))
c.exact("op_subc", a - f(0.25))
c.exact("op_csub", f(1) - a)
c.exact("op_mulc", a * f(0.3))
c.exact("op_divc", a / f(0.3))
c.exact("op_abs", np.abs(a))
c.exact("op_sqr", a * a)
c.exact("op_sqrt", np.sqrt(b))
c.close("op_ln", np.log(b.astype(np.float64)), rel=1e-6, abs_=1e-7)
c.close("op_exp", np.exp(a.astype(np.float64)), rel=1e-6)
c.close("op_powc", b.astype(np.float64) ** np.float64(f(0.24)), rel=1e-6)
c.close("op_pow", b.astype(np.float64) ** p.astype(np.float64), rel=1e-6)
c.exact("op_thrlt", np.maximum(a, f(0.5)))
c.exact("op_thrgt", np.minimum(a, f(0.5)))
for i, op in enumerate([np.less, np.less_equal, np.equal, np.greater_equal, np.greater]):
    c.exact(f"cmp{i}", np.where(op(a, b), 255, 0).astype(np.uint8))
    c.exact(f"cmpc{i}", np.where(op(a, f(0.5)), 255, 0).astype(np.uint8))
b2 = c.load("bytes2")
c.exact("and", bytes_ & b2)
c.exact("or", bytes_ | b2)
c.exact("xor", bytes_ ^ b2)
c.exact("not", ~bytes_)
region = c.load("rgb")[4:14, 5:25]
c.exact("mirror_h", region[::-1])
c.exact("mirror_v", region[:, ::-1])
c.exact("mirror_both", region[::-1, ::-1])
c.exact("masked", np.where(bytes_ != 0, a, f(-7)))
c.finish()
