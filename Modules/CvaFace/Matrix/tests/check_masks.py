"""Masks against numpy compares and logic (counts exact), masked set and
copy, and the row selection against numpy indexing."""
import sys
import numpy as np
from matrix_common import Checker, roi, region

c = Checker(sys.argv[1])
a, b = region(c, "a", "ra"), region(c, "b", "rb")
rm = roi(c, "rm")
ops = [np.less, np.less_equal, np.equal, np.greater_equal, np.greater]


def mask_of(selected, shape=(8, 9), where=rm):
    m = np.zeros(shape, np.uint8)
    m[where] = np.where(selected, 255, 0)
    return m


def check_mask(name, ref, count_region):
    c.exact(name, ref)
    c.exact(name + "_count", np.array([np.count_nonzero(ref[count_region] == 255)], np.float64))


for i, op in enumerate(ops):
    check_mask(f"cmpk{i}", mask_of(op(a, np.float32(0.25))), rm)
    check_mask(f"cmp{i}", mask_of(op(a, b)), rm)
check_mask("epsk", mask_of(np.abs(a - np.float32(0.2)) <= np.float32(0.3)), rm)
check_mask("eps", mask_of(np.abs(a - b) <= np.float32(0.5)), rm)

p, q = c.load("p"), c.load("q")
rp, rq = roi(c, "rp"), roi(c, "rq")
for name, f in (("and", np.bitwise_and), ("or", np.bitwise_or), ("xor", np.bitwise_xor)):
    ref = q.copy()
    ref[rq] = f(p[rp], q[rq])
    check_mask(name, ref, rq)
ref = q.copy()
ref[rq] = p[rp] ^ 255
check_mask("xork", ref, rq)
ref = q.copy()
ref[rq] = ~q[rq]
check_mask("not", ref, rq)

A = c.load("a")
ref = A.copy()
ref[0:5, 0:5] = np.where(p[rp] != 0, np.float32(-9), A[0:5, 0:5])
c.exact("setMasked", ref)
ref = A.copy()
ref[1:6, 4:9] = np.where(p[rp] != 0, c.load("b")[2:7, 1:6], A[1:6, 4:9])
c.exact("copyMasked", ref)

flags = c.load("flags")[:, 0] == 255
src = c.load("src")[:, 1:5]
selected = np.flatnonzero(flags)
for mode, (dst_rows, src_rows) in enumerate((
        (np.arange(len(selected)), selected),       # gathered into consecutive rows
        (selected, np.arange(len(selected))),       # consecutive rows scattered
        (selected, selected))):                      # same rows
    ref = np.full((9, 7), -5, np.float32)
    ref[dst_rows, 2:6] = src[src_rows]
    c.exact(f"rows{mode}", ref)
c.finish()
