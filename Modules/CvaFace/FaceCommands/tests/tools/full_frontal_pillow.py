# Compares full-frontal portraits (PNG) with Pillow's cuts of the source photos.
# One case per input line:
#   source portrait mode lx ly rx ry R Q RHW minV maxV maxHH T child rotate
# One line out per case: "equal" when the portrait equals Pillow's plain crop, else the PSNR
# in dB against Pillow's bicubic resize or rotation, 3-pixel borders left out.
import math
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import full_frontal_reference as ref  # noqa: E402

BORDER = 30
FILL = 128


def cut(pixels, x, y, w, h):
    """The region (x, y, w, h) of the array, FILL outside it."""
    out = np.full((h, w) + pixels.shape[2:], FILL, dtype=np.uint8)
    H, W = pixels.shape[:2]
    x0, y0, x1, y1 = max(x, 0), max(y, 0), min(x + w, W), min(y + h, H)
    if x1 > x0 and y1 > y0:
        out[y0 - y:y1 - y, x0 - x:x1 - x] = pixels[y0:y1, x0:x1]
    return out


def psnr(a, b):
    a = a[3:-3, 3:-3].astype(np.float64)
    b = b[3:-3, 3:-3].astype(np.float64)
    mse = np.mean((a - b) ** 2)
    return 99.0 if mse == 0 else 10 * math.log10(255.0 ** 2 / mse)


def verdict(args):
    source, portrait, mode = args[0], args[1], int(args[2])
    lx, ly, rx, ry = (int(v) for v in args[3:7])
    R, Q, RHW, minV, maxV, maxHH = (ref.f(float(v)) for v in args[7:13])
    T, child, rotate = int(args[13]), args[14] == '1', args[15] == '1'
    photo = Image.open(source)
    pixels = np.asarray(photo)
    ours = np.asarray(Image.open(portrait))
    pts = [(lx, ly), (rx, ry), (lx, ly)]
    W, H = photo.size
    if mode == 0:
        out, roi, _, _, padded, _, _ = ref.fixed(W, H, pts, R, Q, RHW, minV, maxV, maxHH, T)
        if padded:
            pixels = np.pad(pixels, ((BORDER, BORDER), (BORDER, BORDER), (0, 0)), mode='edge')
            roi = (roi[0] + BORDER, roi[1] + BORDER, roi[2], roi[3])
        region = cut(pixels, *roi)
        if not T:
            return "equal" if region.shape == ours.shape and np.array_equal(region, ours) else "differs"
        theirs = np.asarray(Image.fromarray(region).resize(out, Image.BICUBIC))
    else:
        ref.mincrop(W, H, pts, child, rotate)
        state = ref.LAST_MINCROP
        x, y, w, h = state['roi']
        cx, cy = state['centre']
        if state['padded']:
            pixels = np.pad(pixels, ((BORDER, BORDER), (BORDER, BORDER), (0, 0)), mode='edge')
            x, y, cx, cy = x + BORDER, y + BORDER, cx + BORDER, cy + BORDER
        turned = Image.fromarray(pixels).rotate(state['degrees'], resample=Image.BICUBIC, center=(cx, cy),
                                                fillcolor=(FILL,) * 3)
        theirs = cut(np.asarray(turned), x, y, w, h)
    if theirs.shape != ours.shape:
        return "shape %s %s" % (theirs.shape, ours.shape)
    return "%.2f" % psnr(theirs, ours)


if __name__ == "__main__":
    for line in sys.stdin:
        if line.split():
            print(verdict(line.split()), flush=True)
