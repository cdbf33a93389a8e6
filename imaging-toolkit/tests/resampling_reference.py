# Reference samples for the resampler tests, from scipy.ndimage.map_coordinates
# (bilinear: order 1; cubic B-spline on raw samples: order 3, prefilter=False;
# reads beyond the edge: mode "nearest") and numpy (floor neighbour, 2 x 2
# minimum, lower median, maximum). One case per input line, one output line
# per case: the count, then the samples row-major over the output grid.
#   grid METHOD SX SY OFFX OFFY OUTW OUTH W H | pixels
#       position of output (j, i): ((j - OFFX) / SX, (i - OFFY) / SY), float32
#   rot METHOD X0 Y0 KC KS FILL OUTW OUTH W H | pixels
#       row start (X0 - r KS, Y0 + r KC) in double rounded to float32, then
#       KC and KS added per column in float32; truncated toward zero; the
#       fill value where the neighbourhood leaves the image
import sys
import numpy as np
from scipy import ndimage


def samples(method, image, xs, ys):
    h, w = image.shape
    if method in ("lin", "cub"):
        order = 1 if method == "lin" else 3
        return ndimage.map_coordinates(image.astype(np.float64), [ys.ravel().astype(np.float64),
                                       xs.ravel().astype(np.float64)], order=order, mode="nearest",
                                       prefilter=False, output=np.float64)
    xi = np.floor(xs).astype(np.int64).ravel()
    yi = np.floor(ys).astype(np.int64).ravel()
    def at(dx, dy):
        return image[np.clip(yi + dy, 0, h - 1), np.clip(xi + dx, 0, w - 1)].astype(np.float64)
    if method == "near":
        return at(0, 0)
    four = np.sort(np.stack([at(0, 0), at(1, 0), at(0, 1), at(1, 1)]), axis=0)
    return {"min": four[0], "med": four[1], "max": four[3]}[method]


for line in sys.stdin:
    head, pixels = line.split("|")
    words = head.split()
    op, method = words[0], words[1]
    if op == "grid":
        sx, sy = np.float32(words[2]), np.float32(words[3])
        offx, offy, outw, outh, w, h = (int(v) for v in words[4:10])
        image = np.array(pixels.split(), dtype=np.float64).reshape(h, w)
        j = np.arange(outw, dtype=np.float32) - np.float32(offx)
        i = np.arange(outh, dtype=np.float32) - np.float32(offy)
        xs = np.tile((j / sx).astype(np.float32), (outh, 1))
        ys = np.tile((i / sy).astype(np.float32)[:, None], (1, outw))
        values = samples(method, image, xs, ys)
    else:
        x0, y0 = float(np.float32(words[2])), float(np.float32(words[3]))
        kc, ks = np.float32(words[4]), np.float32(words[5])
        fill = float(words[6])
        outw, outh, w, h = (int(v) for v in words[7:11])
        image = np.array(pixels.split(), dtype=np.float64).reshape(h, w)
        xs = np.empty((outh, outw), dtype=np.float32)
        ys = np.empty((outh, outw), dtype=np.float32)
        r = np.arange(outh, dtype=np.float64)
        xcur = (x0 - r * float(ks)).astype(np.float32)
        ycur = (y0 + r * float(kc)).astype(np.float32)
        for q in range(outw):
            xs[:, q] = xcur
            ys[:, q] = ycur
            xcur = (xcur + kc).astype(np.float32)
            ycur = (ycur + ks).astype(np.float32)
        xi = np.trunc(xs)
        yi = np.trunc(ys)
        lo, hi = {"lin": (2, 3), "min": (2, 3), "med": (2, 3), "cub": (3, 4), "near": (2, 2)}[method]
        valid = (xi >= lo) & (xi + hi < w) & (yi >= lo) & (yi + hi < h)
        xs_safe = np.where(valid, xs, 0).astype(np.float32)
        ys_safe = np.where(valid, ys, 0).astype(np.float32)
        values = samples(method, image, xs_safe, ys_safe)
        if method == "cub":
            values = np.clip(values, 0, 255)
        values = np.where(valid.ravel(), values, fill)
    print(len(values), " ".join("%.6f" % v for v in values))
