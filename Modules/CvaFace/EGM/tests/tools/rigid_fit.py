#!/usr/bin/python3
"""Least-squares rigid motion by the SVD closed form (Kabsch/Umeyama).

  rigid_fit.py FILE   FILE holds one pair per line: model X Y Z, partner X Y Z.
  Prints R (row-major, 9 values) and t (3 values) with partner = R model + t.
"""
import sys

import numpy as np

pairs = np.loadtxt(sys.argv[1], ndmin=2)
m, t = pairs[:, :3], pairs[:, 3:]
mc, tc = m.mean(axis=0), t.mean(axis=0)
h = (m - mc).T @ (t - tc)
u, _, vt = np.linalg.svd(h)
d = np.sign(np.linalg.det(vt.T @ u.T))
r = vt.T @ np.diag([1.0, 1.0, d]) @ u.T
print(" ".join("%.17g" % v for v in list(r.flatten()) + list(tc - r @ mc)))
