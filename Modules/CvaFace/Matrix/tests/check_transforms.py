"""Transform setters against numpy's rotations (1e-6), derivative setters
against central differences (1e-3), and a composed pose applied to points."""
import sys
import numpy as np
from matrix_common import Checker

c = Checker(sys.argv[1])
angle, h = (float(v) for v in c.load("angle"))
ca, sa = np.cos(np.float32(angle)), np.sin(np.float32(angle))


def rot(axis, t):
    co, si = np.cos(t), np.sin(t)
    # Points are rows: p' = p @ R.
    if axis == "x":
        return np.array([[1, 0, 0, 0], [0, co, si, 0], [0, -si, co, 0], [0, 0, 0, 1]])
    if axis == "y":
        return np.array([[co, 0, -si, 0], [0, 1, 0, 0], [si, 0, co, 0], [0, 0, 0, 1]])
    return np.array([[co, si, 0, 0], [-si, co, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])


for axis in "xyz":
    c.close("rot" + axis, rot(axis, np.float64(np.float32(angle))), abs_=1e-6)
    plus, minus = c.load("rot" + axis + "_plus").astype(np.float64), c.load("rot" + axis + "_minus").astype(np.float64)
    step = np.float64(np.float32(angle + h)) - np.float64(np.float32(angle - h))
    central = (plus - minus) / step
    central[3, 3] = 0.0  # the derivative of the constant 1
    c.close("drot" + axis, central, abs_=1e-3)

scale = np.diag([1.3, 1.3, 1.3, 1.0])
shift = np.eye(4)
shift[3, :3] = [0.5, -2, 3]
c.close("scale", scale, abs_=1e-6)
c.close("shift", shift, abs_=1e-6)
pose = scale @ rot("y", -0.4) @ rot("x", 0.7) @ rot("z", 1.1) @ shift
c.close("pose", pose, abs_=1e-6)
points = c.load("points").astype(np.float64)
c.close("moved", points @ pose, abs_=1e-5 * max(1.0, np.abs(points @ pose).max()))
c.finish()
