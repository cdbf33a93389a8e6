#!/usr/bin/python3
"""Scale and translation fitted to node displacements by numpy.linalg.lstsq.

  fit_reference.py FILE   FILE: one node per line, position x y and its
                          displacement dx dy. Positions are taken about their
                          mean. Prints the connected fit (s, tx, ty) of
                          u = s x + t, v = s y + t, then the separate fits
                          (sx, tx, sy, ty).
"""
import sys

import numpy as np

rows = np.loadtxt(sys.argv[1], ndmin=2)
x, y = rows[:, 0] - rows[:, 0].mean(), rows[:, 1] - rows[:, 1].mean()
u, v = x + rows[:, 2], y + rows[:, 3]
n = len(x)
a = np.zeros((2 * n, 3))
a[:n, 0], a[:n, 1] = x, 1
a[n:, 0], a[n:, 2] = y, 1
connected = np.linalg.lstsq(a, np.concatenate([u, v]), rcond=None)[0]
sx, tx = np.linalg.lstsq(np.stack([x, np.ones(n)], axis=1), u, rcond=None)[0]
sy, ty = np.linalg.lstsq(np.stack([y, np.ones(n)], axis=1), v, rcond=None)[0]
print(" ".join("%.17g" % value for value in list(connected) + [sx, tx, sy, ty]))
