#!/usr/bin/python3
"""Outside reference for the orientation field and foreground of a work image.

Usage: block_reference.py RAW WIDTH HEIGHT. RAW holds WIDTH x HEIGHT grey
bytes, rows top-down. For every 8 x 8 block of the image (the blocks of the
engine's pyramid level 3, the last row and column clipped) prints one line
"bx by orientation coherence std mask":
  orientation  ridge direction in degrees 0..179 (x right, y down) from the
               structure tensor of Sobel gradients summed over a 16 x 16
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
    rows = []
    devs = np.zeros((bh, bw))
    cohs = np.zeros((bh, bw))
    for by in range(bh):
        for bx in range(bw):
            cx, cy = min(bx * 8 + 4, width - 1), min(by * 8 + 4, height - 1)
            x0, x1 = max(cx - half, 0), min(cx + half, width)
            y0, y1 = max(cy - half, 0), min(cy + half, height)
            wx, wy = gx[y0:y1, x0:x1], gy[y0:y1, x0:x1]
            sxx, syy, sxy = (wx * wx).sum(), (wy * wy).sum(), (wx * wy).sum()
            gradient = 0.5 * np.degrees(np.arctan2(2 * sxy, sxx - syy))
            ridge = (gradient + 90.0) % 180.0
            spread = np.hypot(sxx - syy, 2 * sxy)
            coherence = spread / (sxx + syy) if sxx + syy > 0 else 0.0
            dev = img[y0:y1, x0:x1].std()
            devs[by, bx] = dev
            cohs[by, bx] = coherence
            rows.append((bx, by, ridge, coherence, dev))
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
    for bx, by, ridge, coherence, dev in rows:
        out.append("%d %d %.2f %.4f %.2f %d" % (bx, by, ridge, coherence, dev, int(mask[by, bx])))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
