"""Mean absolute grey difference of two 320 x 320 grey images inside a face.

usage: check_multiview.py A.raw B.raw VERTICES.txt
VERTICES.txt holds x0 y0 x1 y1 ... of the face's vertices on one line; the
face is their convex hull shrunk by 2 px. Prints "mean N pixels P".
"""
import sys

import numpy as np
from scipy.ndimage import binary_erosion
from scipy.spatial import Delaunay

SIDE = 320


def main():
    a = np.fromfile(sys.argv[1], np.uint8).reshape(SIDE, SIDE).astype(float)
    b = np.fromfile(sys.argv[2], np.uint8).reshape(SIDE, SIDE).astype(float)
    pts = np.array(open(sys.argv[3]).read().split(), float).reshape(-1, 2)
    ys, xs = np.mgrid[0:SIDE, 0:SIDE]
    inside = Delaunay(pts).find_simplex(np.stack([xs.ravel(), ys.ravel()], 1).astype(float)) >= 0
    face = binary_erosion(inside.reshape(SIDE, SIDE), iterations=2)
    print('mean %.4f pixels %d' % (np.abs(a - b)[face].mean(), face.sum()))


if __name__ == '__main__':
    main()
