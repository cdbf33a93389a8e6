"""Holes of a frontal view of a far sheet behind a near sheet, seen from a turned source view, vs a ray test."""
import sys
import numpy as np
from scipy import ndimage
from matrix_common import Checker

c = Checker(sys.argv[1])
holes = c.load("holes")[:, :, 0] != 0
cx, near_z, yaw = c.load("scene")
h, w = holes.shape
yy, xx = np.mgrid[0:h, 0:w].astype(np.float64)
far = (xx >= 20) & (xx <= 140) & (yy >= 20) & (yy <= 100)
near = (xx >= 60) & (xx <= 90) & (yy >= 40) & (yy <= 80)
# From a far-sheet point, the ray toward the turned viewer is (-sin, 0, cos); it meets z = near_z here.
x_hit = xx - near_z * np.tan(np.radians(yaw))
hidden = far & ~near & (x_hit >= 60) & (x_hit <= 90) & (yy >= 40) & (yy <= 80)
border = ndimage.binary_dilation(hidden) & ~ndimage.binary_erosion(hidden)
wrong = holes != hidden
c.check("hidden region found", hidden.sum() > 100, f"{hidden.sum()}")
c.check("holes equal the hidden region away from its border", not np.any(wrong & ~border),
        f"{np.sum(wrong & ~border)} pixels differ off the border")
print(f"occlusion: {hidden.sum()} hidden by the ray test, {holes.sum()} holes, {np.sum(wrong)} differ (all on the border)")
c.finish()
