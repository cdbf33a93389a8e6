"""Loading of matrices and regions shared by the matrix library's check scripts."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../platform/ipp/tests"))
import numpy as np  # noqa: E402
from common import Checker  # noqa: E402,F401


def roi(c, name):
    x, y, w, h = (int(v) for v in c.load(name))
    return np.s_[y:y + h, x:x + w]


def region(c, matrix, roi_name):
    return c.load(matrix)[roi(c, roi_name)]
