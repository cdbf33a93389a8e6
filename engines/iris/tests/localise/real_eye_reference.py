"""Writes a PNG eye image as 640 x 480 raw grey bytes and prints the centroid
column, row and equivalent radius of its dark pupil disc: the largest
connected region darker than grey 50, holes (reflections) filled."""
import sys

import numpy as np
from PIL import Image
from scipy import ndimage


def main(source, raw_path, result_path):
    grey = np.asarray(Image.open(source).convert("L"))
    if grey.shape != (480, 640):
        return 2
    grey.astype(np.uint8).tofile(raw_path)
    labels, count = ndimage.label(grey < 50)
    sizes = ndimage.sum(np.ones_like(grey), labels, range(1, count + 1))
    disc = ndimage.binary_fill_holes(labels == int(np.argmax(sizes)) + 1)
    row, column = ndimage.center_of_mass(disc)
    with open(result_path, "w") as out:
        out.write("%f %f %f\n" % (column, row, np.sqrt(disc.sum() / np.pi)))
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
