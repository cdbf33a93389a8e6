# Compares token portraits (PNG) with Pillow's cut of the source photos.
# One case per input line: source token lx ly rx ry width
# One line out per case: "equal" when the token equals Pillow's plain crop
# (level eyes at scale 1), else the PSNR in dB against Pillow's bicubic
# rotation, crop and resize, 3-pixel borders left out.
import math
import sys

import numpy as np
from PIL import Image

BORDER = 30
FILL = 128


def cut(pixels, x, y, w, h):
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
    source, token = args[0], args[1]
    lx, ly, rx, ry, w = (int(v) for v in args[2:7])
    wf = np.float32(w)
    ht = np.float32(wf / np.float32(0.75))
    e1 = np.float32(np.float32(0.375) * wf - np.float32(1))
    ey = np.float32(np.float32(0.6) * wf)
    e2 = np.float32(np.float32(0.625) * wf - np.float32(1))
    dt = float(e2) - float(e1)
    a = math.atan2(ry - ly, rx - lx) * 57.29577866666166
    mx, my = 0.5 * rx + 0.5 * lx, 0.5 * ry + 0.5 * ly
    cx, cy = int(mx + 0.5), int(my + 0.5)
    rad = a / 180 * 3.1415927
    cs, sn = math.cos(rad), math.sin(rad)

    def turn(px, py):
        return mx + (px - mx) * cs + (py - my) * sn, my + (py - my) * cs - (px - mx) * sn

    L, R = turn(lx, ly), turn(rx, ry)
    s = dt / math.hypot(R[0] - L[0], R[1] - L[1])
    left = int(L[0] - float(e1) / s + 0.5)
    top = int(L[1] - float(ey) / s + 0.5)
    width = int(float(wf) / s + 0.5)
    height = int(float(ht) / s + 0.5)
    photo = Image.open(source).convert('RGB')
    pixels = np.asarray(photo)
    H, W = pixels.shape[:2]
    padded = left < 0 or top < 0 or left + width - 1 > W - 1 or top + height - 1 > H - 1
    if padded:
        pixels = np.pad(pixels, ((BORDER, BORDER), (BORDER, BORDER), (0, 0)), constant_values=FILL)
        left, top, cx, cy = left + BORDER, top + BORDER, cx + BORDER, cy + BORDER
    ours = np.asarray(Image.open(token).convert('RGB'))
    if a == 0 and width == int(wf) and height == int(ht):
        region = cut(pixels, left, top, width, height)
        return "equal" if region.shape == ours.shape and np.array_equal(region, ours) else "differs"
    turned = Image.fromarray(pixels).rotate(a, resample=Image.BICUBIC, center=(cx, cy), fillcolor=(FILL,) * 3)
    region = cut(np.asarray(turned), left, top, width, height)
    theirs = np.asarray(Image.fromarray(region).resize((int(wf), int(ht)), Image.BICUBIC))
    if theirs.shape != ours.shape:
        return "shape %s %s" % (theirs.shape, ours.shape)
    return "%.2f" % psnr(theirs, ours)


if __name__ == "__main__":
    for line in sys.stdin:
        if line.split():
            print(verdict(line.split()), flush=True)
