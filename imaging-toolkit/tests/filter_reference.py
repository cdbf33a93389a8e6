# scipy.ndimage reference for the toolkit's kernel filters. Reads cases from
# standard input, one per line:
#   op w h active x0 y0 x1 y1 sigma a b | kernel | pixels
# op: "corr" (kernel a x b as given, "valid" also checks the size), "grad"
# (gx then gy), "second" (gxx then gyy) or "sep" (a row kernel of a taps,
# then a column kernel of a taps, given one after the other), or grey
# morphology "erodeF"/"dilateF"/"otherF" (float), "erodeI"/"dilateI" (int)
# with the element as kernel and the iteration count as sigma (output,
# then the input as left behind), or binary morphology of a byte image
# "mask_<method>_<value>" or grey morphology "grey_<method>_<F|I>" (element as kernel, iteration count as sigma;
# the image as left behind). Prints per result image: the
# expected pixels, then a 0/1 flag per pixel saying where to compare.
import sys
import numpy as np
from scipy import ndimage

F = np.float32


def gauss_line(n, sigma):
    c = (n - 1) * 0.5
    i = np.arange(n, dtype=np.float64) - c
    return np.exp(-i * i / np.float64(F(2) * F(F(sigma) * F(sigma)))).astype(F)


def deriv_line(n, sigma):
    c = (n - 1) * 0.5
    i = np.arange(n, dtype=np.float64) - c
    v = (-i * np.exp(-i * i / np.float64(F(2) * F(F(sigma) * F(sigma))))).astype(F)
    return (v - F(np.cumsum(v, dtype=F)[-1] / F(n))).astype(F)


def norm_gauss(n, sigma):
    c = (n - 1) * 0.5
    i = np.arange(n, dtype=np.float64) - c
    v = np.exp(-i * i / (2.0 * np.float64(sigma) ** 2)).astype(F)
    return (v.astype(np.float64) / v.astype(np.float64).sum()).astype(F)


def second_line(n, sigma):
    c = (n - 1) * 0.5
    i = np.arange(n, dtype=np.float64) - c
    e = i * i / (np.float64(sigma) ** 2)
    v = ((e - 1.0) * np.exp(-e / 2.0)).astype(F)
    return (v.astype(np.float64) - v.astype(np.float64).sum() / n).astype(F)


def support(w, h, a, b):
    m = np.zeros((h, w), dtype=bool)
    m[b // 2:h - b + b // 2 + 1, a // 2:w - a + a // 2 + 1] = True
    return m


def roi_mask(w, h, act, r):
    x0, y0, x1, y1 = r
    m = np.zeros((h, w), dtype=bool)
    if (not act) or (x1 - x0 + 1 == w and y1 - y0 + 1 == h):
        m[:, :] = True
    elif x1 >= x0 and y1 >= y0:
        m[max(y0, 0):y1 + 1, max(x0, 0):x1 + 1] = True
    return m


def emit(expected, where):
    print(" ".join("%.9g" % v for v in expected.ravel()))
    print(" ".join("1" if v else "0" for v in where.ravel()))


def correlation(w, h, act, r, a, b, kernel, src):
    k = np.array(kernel, dtype=np.float64).reshape(b, a)
    full = ndimage.correlate(src.astype(np.float64), k, mode="constant")
    written = np.zeros((h, w), dtype=bool)
    if a <= w and b <= h:
        x0, y0, x1, y1 = r
        whole = (not act) or (x1 - x0 + 1 == w and y1 - y0 + 1 == h)
        if whole:
            xs, xe, ys, ye = 0, w - a, 0, h - b
        else:
            xs, xe = max(x0 - a // 2, 0), min(x1 - a // 2, w - a)
            ys, ye = max(y0 - b // 2, 0), min(y1 - b // 2, h - b)
        if xe >= xs and ye >= ys:
            written[ys + b // 2:ye + b // 2 + 1, xs + a // 2:xe + a // 2 + 1] = True
    emit(np.where(written, full, 0.0), np.ones((h, w), dtype=bool))


def separable(w, h, act, r, src, smooth, deriv, only_y=False):
    n = len(smooth)
    s = src.astype(np.float64)
    gx = ndimage.correlate1d(ndimage.correlate1d(s, smooth.astype(np.float64), axis=0, mode="constant"),
                             deriv.astype(np.float64), axis=1, mode="constant")
    gy = ndimage.correlate1d(ndimage.correlate1d(s, smooth.astype(np.float64), axis=1, mode="constant"),
                             deriv.astype(np.float64), axis=0, mode="constant")
    # Where the passes define the result: the ROI grown by h (clamped),
    # then narrowed by h on each side.
    hh = n >> 1
    x0, y0, x1, y1 = r
    if (not act) or (x1 - x0 + 1 == w and y1 - y0 + 1 == h):
        x0, y0, x1, y1 = 0, 0, w - 1, h - 1
    grown = (max(0, min(x0 - hh, w - 1)) + hh, max(0, min(y0 - hh, h - 1)) + hh,
             min(w - 1, max(x1 + hh, 0)) - hh, min(h - 1, max(y1 + hh, 0)) - hh)
    where = support(w, h, n, n) & roi_mask(w, h, True, grown)
    if only_y:  # the two-stage filter computes the source ROI itself
        where = support(w, h, n, n) & roi_mask(w, h, act, r)
    if not only_y:
        emit(gx, where)
    emit(gy, where)


def morphology(w, h, r, a, b, kernel, src, method, iterations, is_int, sequence=None, only_input=False):
    dt = np.int64 if is_int else F
    se = np.array(kernel, dtype=np.float64).astype(dt).reshape(b, a)
    inp = src.astype(dt).copy()
    out = np.zeros((h, w), dtype=np.float64)
    x0r, y0r, x1r, y1r = max(r[0], 0), max(r[1], 0), min(r[2], w - 1), min(r[3], h - 1)
    hx, hy = a // 2, b // 2
    x0, x1 = max(0, r[0] - hx), min(r[2] - hx, w - a)
    y0, y1 = max(0, r[1] - hy), min(r[3] - hy, h - b)
    region = x0r <= x1r and y0r <= y1r
    block = region and x0 <= x1 and y0 <= y1
    passes = [m for _ in range(max(iterations, 0) if region else 0) for m in (sequence or [method])]
    for method in passes:
        out[y0r:y1r + 1, x0r:x1r + 1] = inp[y0r:y1r + 1, x0r:x1r + 1]
        if not block:
            continue
        if method in ("erode", "dilate"):
            if method == "erode":
                full = ndimage.grey_erosion(inp, structure=se, mode="constant")
            else:
                full = -ndimage.grey_erosion(-inp, structure=se, mode="constant")
            res = full[y0 + hy:y1 + hy + 1, x0 + hx:x1 + hx + 1].astype(np.float64)
            top_left = inp[y0:y1 + 1, x0:x1 + 1].astype(np.float64)
            res = np.minimum(res, top_left) if method == "erode" else np.maximum(res, top_left)
            out[y0 + hy:y1 + hy + 1, x0 + hx:x1 + hx + 1] = res
        bx0, by0, bx1, by1 = x0 + hx, y0 + hy, x1 + hx, y1 + hy
        out[by0:by1 + 1, x0r:bx0] = out[by0:by1 + 1, bx0:bx0 + 1]
        out[by0:by1 + 1, bx1 + 1:x1r + 1] = out[by0:by1 + 1, bx1:bx1 + 1]
        out[y0r:by0, x0r:x1r + 1] = out[by0:by0 + 1, x0r:x1r + 1]
        out[by1 + 1:y1r + 1, x0r:x1r + 1] = out[by1:by1 + 1, x0r:x1r + 1]
        inp[y0r:y1r + 1, x0r:x1r + 1] = out[y0r:y1r + 1, x0r:x1r + 1].astype(dt)
    if region and iterations <= 0:
        out[y0r:y1r + 1, x0r:x1r + 1] = inp[y0r:y1r + 1, x0r:x1r + 1]
    everywhere = np.ones((h, w), dtype=bool)
    if not only_input:
        emit(out, everywhere)
    emit(inp.astype(np.float64), everywhere)


def mask_morphology(img, r, se, method, iterations, mark):
    h, w = img.shape
    eh, ew = se.shape
    hw, hh = ew // 2, eh // 2
    cx0, cy0, cx1, cy1 = max(r[0], 0), max(r[1], 0), min(r[2], w - 1), min(r[3], h - 1)
    work = np.zeros((h, w), dtype=np.int64)
    if cx0 <= cx1 and cy0 <= cy1:
        work[cy0:cy1 + 1, cx0:cx1 + 1] = img[cy0:cy1 + 1, cx0:cx1 + 1]
    x0, x1 = max(r[0] - hw, 0), min(r[2] - hw, w - ew)
    y0, y1 = max(r[1] - hh, 0), min(r[3] - hh, h - eh)
    fp = se != 0
    for _ in range(max(iterations, 0)):
        if method in ("open", "close"):
            first, second = ("erode", "dilate") if method == "open" else ("dilate", "erode")
            mask_morphology(img, r, se, first, 1, mark)
            mask_morphology(img, r, se, second, 1, mark)
            continue
        if method in ("erode", "dilate") and x0 <= x1 and y0 <= y1:
            if not fp.any():
                hit = np.full((h, w), method == "erode")
            elif method == "erode":
                hit = ndimage.binary_erosion(img != 0, structure=fp, border_value=1)
            else:  # some element pixel over foreground: not all over background
                hit = ~ndimage.binary_erosion(img == 0, structure=fp, border_value=1)
            window = hit[y0 + hh:y1 + hh + 1, x0 + hw:x1 + hw + 1]
            work[y0 + hh:y1 + hh + 1, x0 + hw:x1 + hw + 1] = np.where(window, mark, 0)
        work[:hh, :] = 0
        work[max(h - hh, 0):, :] = 0
        work[:, :hw] = 0
        work[:, max(w - hw, 0):] = 0
        if cx0 <= cx1 and cy0 <= cy1:
            img[cy0:cy1 + 1, cx0:cx1 + 1] = work[cy0:cy1 + 1, cx0:cx1 + 1] & 0xFF


def main():
    for line in sys.stdin:
        if not line.strip():
            continue
        head, kernel, pixels = line.split("|")
        f = head.split()
        op = f[0]
        w, h, act, x0, y0, x1, y1 = (int(v) for v in f[1:8])
        sigma = F(float(f[8]))
        a, b = int(f[9]), int(f[10])
        src = np.array([float(v) for v in pixels.split()], dtype=np.float64).reshape(h, w)
        r = (x0, y0, x1, y1)
        if op in ("corr", "valid"):
            correlation(w, h, act, r, a, b, [float(v) for v in kernel.split()], src)
        elif op == "grad":
            s = max(sigma, F(0.25))
            n = int(F(2) * s + F(1.5))
            separable(w, h, act, r, src, gauss_line(n, s), deriv_line(n, s))
        elif op == "second":
            s = max(sigma, F(0.203))
            n = 2 * int(s * F(2.464) + F(0.5)) + 1
            separable(w, h, act, r, src, norm_gauss(n, s), second_line(n, s))
        elif op in ("erodeF", "dilateF", "otherF", "erodeI", "dilateI"):
            method = {"erode": "erode", "dilat": "dilate", "other": "opening"}[op[:-1][:5]]
            morphology(w, h, r, a, b, [float(v) for v in kernel.split()], src, method, int(sigma), op.endswith("I"))
        elif op.startswith("grey_"):  # grey_<method>_<F|I>, passes as in mask_, the image left behind
            _, method, kind = op.split("_")
            sequence = {"open": ["erode", "dilate"], "close": ["dilate", "erode"]}.get(method, [method])
            morphology(w, h, r, a, b, [float(v) for v in kernel.split()], src, method, int(sigma), kind == "I",
                       sequence, True)
        elif op.startswith("mask_"):  # mask_<method>_<value>, element as kernel, iterations as sigma
            _, method, value = op.split("_")
            se = np.array([float(v) for v in kernel.split()], dtype=np.int64).reshape(b, a)
            img = src.astype(np.int64)
            mask_morphology(img, r, se, method, int(sigma), int(value) & 0xFF)
            emit(img.astype(np.float64), np.ones((h, w), dtype=bool))
        elif op == "sep":
            k = np.array([float(v) for v in kernel.split()], dtype=F)
            separable(w, h, act, r, src, k[:a], k[a:], only_y=True)
        sys.stdout.flush()


main()
