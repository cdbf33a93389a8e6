"""Remap vs map_coordinates (orders 0, 1); fast-marching mask distance vs distance_transform_edt."""
import sys
import numpy as np
from scipy import ndimage
from matrix_common import Checker

c = Checker(sys.argv[1])
x, y = c.load("x").ravel().astype(np.float64), c.load("y").ravel().astype(np.float64)
src = c.load("src").astype(np.float64)
bytes_ = c.load("bytes")[:, :, 0].astype(np.float64)
for order in (0, 1):
    ref = ndimage.map_coordinates(src, [y, x], order=order, mode="nearest")
    c.close(f"float{order}", ref, abs_=1e-5, got=c.load(f"float{order}").ravel())
    ref = ndimage.map_coordinates(bytes_, [y, x], order=order, mode="nearest")
    c.close(f"byte{order}", ref, abs_=1.0, got=c.load(f"byte{order}").ravel())
mask = c.load("mask")[:, :, 0] != 0
exact = ndimage.distance_transform_edt(mask)
got = c.load("distances").astype(np.float64)
c.close("distances", exact, rel=0.1, abs_=0.5, got=got)
print(f"mask distance: max |fast marching - exact| {np.abs(got - exact).max():.3f} px")
c.finish()
