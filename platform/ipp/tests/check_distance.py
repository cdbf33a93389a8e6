"""Compares fast-marching distances with scipy's exact Euclidean distance transform."""
import sys
import numpy as np
from scipy import ndimage
from common import Checker

c = Checker(sys.argv[1])
mask = c.load("mask")
ref = ndimage.distance_transform_edt(mask != 0)
c.close("dist", ref, rel=0.10, abs_=0.5)
c.finish()
