#!/usr/bin/python3
"""Outside reference for the orientation field and foreground of a work image.

Usage: block_reference.py RAW WIDTH HEIGHT. RAW holds WIDTH x HEIGHT grey
bytes, rows top-down. For every 8 x 8 block of the image (the blocks of the
engine's pyramid level 3, the last row and column clipped) prints one line
"bx by orientation coherence std mask":
  orientation  ridge direction in degrees 0..179 (x right, y down) from the
               structure tensor of Sobel gradients averaged over a 16 x 16
               window around the block centre (the reach of the engine's
               rays; REF_HALF sets the half side);
  coherence    (l1 - l2) / (l1 + l2) of that tensor, 0..1;
  std          grey-level standard deviation over the same window;
  mask         1 when the block is foreground: local deviation above
               half of the 90th percentile of all blocks' deviations and
               coherence at least 0.2 (ridges, not blots), closed,
               hole-filled and opened (scipy.ndimage); parts under 5 % of
               the blocks (card print, specks) are dropped.
"""
import os
import sys

import numpy as np
from scipy import ndimage


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    img = np.fromfile(path, dtype=np.uint8).reshape(height, width).astype(np.float64)
    gx = ndimage.sobel(img, axis=1)
    gy = ndimage.sobel(img, axis=0)
    half = int(os.environ.get('REF_HALF', '8'))
    bw, bh = (width + 7) // 8, (height + 7) // 8
    side = 2 * half

    # Window means around every pixel (reflected at the edges), read at the
    # block centres.
    def window(a):
        return ndimage.uniform_filter(a, size=side, mode="reflect")

    sxx, syy, sxy = window(gx * gx), window(gy * gy), window(gx * gy)
    mean, square = window(img), window(img * img)
    cys = np.minimum(np.arange(bh) * 8 + 4, height - 1)
    cxs = np.minimum(np.arange(bw) * 8 + 4, width - 1)
    at = np.ix_(cys, cxs)
    sxx, syy, sxy = sxx[at], syy[at], sxy[at]
    gradient = 0.5 * np.degrees(np.arctan2(2 * sxy, sxx - syy))
    ridges = (gradient + 90.0) % 180.0
    energy = sxx + syy
    cohs = np.where(energy > 0, np.hypot(sxx - syy, 2 * sxy) / np.where(energy > 0, energy, 1), 0.0)
    devs = np.sqrt(np.maximum(square[at] - mean[at] ** 2, 0.0))
    level = 0.5 * np.percentile(devs, 90)
    mask = (devs > max(level, 8.0)) & (cohs >= 0.2)
    mask = ndimage.binary_closing(mask, iterations=1)
    mask = ndimage.binary_fill_holes(mask)
    mask = ndimage.binary_opening(mask, iterations=1)
    labels, count = ndimage.label(mask)
    if count > 0:
        sizes = ndimage.sum(mask, labels, range(1, count + 1))
        keep = [i + 1 for i, n in enumerate(sizes) if n >= 0.05 * bw * bh]
        mask = np.isin(labels, keep)
    out = []
    for by in range(bh):
        for bx in range(bw):
            out.append("%d %d %.2f %.4f %.2f %d" % (bx, by, ridges[by, bx], cohs[by, bx], devs[by, bx],
                                                    int(mask[by, bx])))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
