"""numpy references of the portrait image measures.

shadow <image.raw> <mask.raw>: |left - right| of the masked means of a 256 x 256 image.
region <image.raw> <width> <height> <x1> <y1> <x2> <y2> <upperRight 0|1>:
    population standard deviation of the upper triangle of the region."""
import sys

import numpy as np

kind = sys.argv[1]
if kind == "shadow":
    image = np.fromfile(sys.argv[2], np.uint8).reshape(256, 256).astype(np.float64)
    mask = np.fromfile(sys.argv[3], np.uint8).reshape(256, 256) != 0
    means = [image[:, s][mask[:, s]].mean() if mask[:, s].any() else 0.0 for s in (slice(0, 128), slice(128, 256))]
    print("%.9g" % np.float32(abs(means[0] - means[1])))
elif kind == "region":
    W, H, x1, y1, x2, y2, upper = (int(v) for v in sys.argv[3:10])
    image = np.fromfile(sys.argv[2], np.uint8).reshape(H, W).astype(np.float64)
    w, h = x2 - x1, y2 - y1
    rows, cols = np.mgrid[0:h, 0:w]
    if upper:
        selected = cols * h > rows * w          # j > i w / h
    else:
        selected = cols * h <= (h - rows) * w   # j <= (h - i) w / h
    print("%.9g" % np.float32(image[y1:y2, x1:x2][selected].std()))
