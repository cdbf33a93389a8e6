# numpy reference for the toolkit's image operations. Reads cases from
# standard input, one per line:
#   op w h active x0 y0 x1 y1 p0 p1 | pixels | mask-or-"-" | second-or-"-"
# and prints one line per case: the result count, then the results.
# With the argument "order": order statistics of the sets in the binary
# file named on standard input (per set int32 kind (0 float, 1 byte), n,
# rank k, lo, hi, then n float32 values); prints per set the lower median,
# rank k, and the median of values[lo..hi] (the mean of the middle two
# for an even count; bytes truncated).
import sys
import numpy as np

F = np.float32


def area(r):
    x0, y0, x1, y1 = r
    return F(F(x1 - x0 + 1) * F(y1 - y0 + 1))


def clip(w, h, r):
    x0, y0, x1, y1 = r
    return max(x0, 0), max(y0, 0), min(x1, w - 1), min(y1, h - 1)


def whole(w, h, act, r):
    x0, y0, x1, y1 = r
    return (not act) or (x1 - x0 + 1 == w and y1 - y0 + 1 == h)


def working(w, h, act, r):
    return (0, 0, w - 1, h - 1) if whole(w, h, act, r) else clip(w, h, r)


def view(a, r):
    x0, y0, x1, y1 = r
    if x1 < x0 or y1 < y0:
        return a[0:0, 0:0]
    return a[y0:y1 + 1, x0:x1 + 1]


def fsum(v):
    v = np.asarray(v, dtype=np.float32).ravel()
    return F(0) if v.size == 0 else np.cumsum(v, dtype=np.float32)[-1]


def trunc_int(v):
    v = np.float64(v)
    if not np.isfinite(v):
        return 0
    if v <= -2147483649.0 or v >= 2147483648.0:
        return -2147483648
    return int(np.trunc(v))


def low_byte(v):
    v = np.asarray(v, dtype=np.float64)
    t = np.where(np.isfinite(v), np.fmod(np.trunc(np.where(np.isfinite(v), v, 0)), 256.0), 0.0)
    return np.where(t < 0, t + 256, t)


def var_mean(a, w, h, act, r):
    v = view(a, working(w, h, act, r)).ravel().astype(F)
    s = fsum(v)
    q = fsum(v * v)
    A = area(r)
    if A > 0:
        m = F(s / A)
        var = F(F(q / A) - F(m * m))
    else:
        m, var = s, q
    return (var if var > 0 else F(0)), m


def mad(a, w, h, act, r):
    A = area(r)
    if A <= 0:
        return F(0), F(0)
    v = view(a, working(w, h, act, r)).ravel().astype(F)
    m = F(fsum(v) / A)
    return F(fsum(np.abs(v - m)) / A), m


def extreme(a, w, h, act, r, high):
    v = view(a, working(w, h, act, r)).ravel()
    if v.size == 0:
        return F(0)
    return F(v.max() if high else v.min())


def contrast(a, w, h, act, r, kind, ref, float_image):
    ref = F(ref)
    if kind == 0:
        if not float_image and area(r) <= 0:
            return F(0)
        var, m = var_mean(a, w, h, act, r)
        return F(np.sqrt(var) / m) if m > 0 else F(0)
    if kind == 1:
        d, m = mad(a, w, h, act, r)
        return F(d / m) if m > 0 else F(0)
    if kind == 2:
        hi, lo = extreme(a, w, h, act, r, True), extreme(a, w, h, act, r, False)
        return F(F(hi - lo) / F(hi + lo)) if F(hi + lo) > 0 else F(0)
    if kind == 3:
        v = view(a, working(w, h, act, r)).ravel().astype(F)
        d = fsum(np.abs(v - ref))
        if v.size > 0 and ref > 0:
            return F(d / F(F(v.size) * ref))
        return d if float_image else F(0)
    return F(0)


def asymmetry(a, w, h, act, r):
    A = area(r)
    v = view(a, working(w, h, act, r)).ravel().astype(F)
    m = F(0) if A <= 0 else F(fsum(v) / A)
    d = v - m
    up, lo = fsum(d[d >= 0] ** 2), fsum(d[d < 0] ** 2)
    nu, nl = F((d >= 0).sum()), F((d < 0).sum())
    if nu > 0:
        up = F(up / nu)
    if nl > 0:
        lo = F(lo / nl)
    if up > lo:
        return F(np.sqrt(F(lo / up))) if nu > 0 else F(0)
    return F(np.sqrt(F(up / lo))) if nl > 0 else F(0)


def histogram(values):
    counts = np.zeros(256, dtype=np.int64)
    total = 0
    for v in values:
        k = trunc_int(v)
        if 0 <= k < 256:
            counts[k] += 1
            total += 1
    return counts, np.cumsum(counts.astype(np.float32), dtype=np.float32), F(total)


def cdf(cum, total, k):
    if k < 0 or k >= 256 or total == 0:
        return F(0)
    return F(np.float64(cum[k]) / np.float64(total))


def equalize_bytes(block, values_from):
    _, cum, total = histogram(values_from.ravel())
    out = block.copy()
    for idx, v in np.ndenumerate(block):
        out[idx] = int(F(cdf(cum, total, int(v)) * F(255)))
    return out


def min_max(values):
    lo = hi = None
    for v in values:
        if lo is None:
            lo = hi = v
        elif v > hi:
            hi = v
        elif v < lo:
            lo = v
    return lo, hi


def stretch_log(a, w, h, act, r, x):
    reg = view(a, working(w, h, act, r))
    v = reg.ravel().astype(np.float64)
    m = v.mean() if v.size else 0.0
    lo = v[v < m].mean() if (v < m).any() else 0.0
    hi = v[v >= m].mean() if (v >= m).any() else 0.0
    L, H = (lo - 1) / 20, (255 - hi - 1) / 20
    s = min(L, H) if min(L, H) >= 4 else (max(L, H) if max(L, H) >= 4 else 1.0)
    if x < -2:
        return F(0.5 * np.log10(9 / s + 1))
    if x < 0:
        q = max(s * 0.25, 1.0)
        e = np.log10(9 * q / s + 1)
        if x < -1:
            return F(0.5 * e)
    else:
        e = min(max(2.0 * np.float64(F(x)), 0.0), 10.0)
    g = s * (10.0 ** e - 1) / 9
    reg[...] = np.trunc(np.clip(reg.astype(np.float64) * g + (1 - g) * m, 0, 255))
    return F(0.5 * e)


def convert(a, w, h, act, r, to_byte):
    out = np.zeros((h, w), dtype=np.float64)
    src = a.astype(np.float64)
    if act:
        rr = clip(w, h, r)
        view(out, rr)[...] = view(src, rr)
    else:
        out[...] = src
    if to_byte:
        out = low_byte(out)
        if act:
            keep = np.zeros((h, w), dtype=bool)
            view(keep, clip(w, h, r))[...] = True
            out[~keep] = 0
    return out


def run(op, w, h, act, r, p0, p1, a, mask, b):
    wr = working(w, h, act, r)
    if op == "sumScan":
        return [fsum(view(a, wr))]
    if op in ("sum",):
        return [fsum(a)]
    if op == "sumStored":
        return [fsum(view(a, clip(w, h, r)))]
    if op == "mean":
        if not whole(w, h, act, r):
            A = area(r)
            return [F(fsum(view(a, clip(w, h, r))) / A) if A > 0 else F(0)]
        return [F(np.float64(fsum(a)) / (w * h))]
    if op == "varMean":
        return list(var_mean(a, w, h, act, r))
    if op == "stdDev":
        var, m = var_mean(a, w, h, act, r)
        return [F(np.sqrt(var)), m]
    if op == "mad":
        return list(mad(a, w, h, act, r))
    if op in ("contrast", "contrastInt", "contrastByte"):
        return [contrast(a, w, h, act, r, int(p0), p1, op == "contrast")]
    if op == "asym":
        return [asymmetry(a, w, h, act, r)]
    if op == "maskMean":
        v = a.ravel()[mask.ravel() != 0]
        return [F(np.float64(fsum(v)) / v.size) if v.size else F(0)]
    if op == "meanByte":
        A = area(r)
        return [F(fsum(view(a, wr)) / A) if A > 0 else F(0)]
    if op == "maskedMV":
        v = view(a, wr).ravel().astype(F)
        mk = view(mask, wr).ravel()
        s, q = fsum(v[mk != 0]), fsum(v[mk != 0] ** 2)
        n = int((view(mask, clip(w, h, r)) != 0).sum())
        if n <= 0:
            return [F(0), s, F(0)]
        m = F(s / F(n))
        var = F(F(q / F(n)) - F(m * m))
        return [var if var > 0 else F(0), m, F(n)]
    if op == "centroid":
        x0, y0, x1, y1 = clip(w, h, r)
        xs, ys = [], []
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                if a[y, x] != 0:
                    xs.append(x)
                    ys.append(y)
        if not xs:
            return [F(0.5 * (r[0] + r[2])), F(0.5 * (r[1] + r[3]))]
        return [F(fsum(xs) / F(len(xs))), F(fsum(ys) / F(len(ys)))]
    if op == "bbox":
        ys, xs = np.nonzero(a.astype(np.float64) > np.float64(F(p0)))
        if xs.size == 0:
            return [w, h, 0, 0]
        return [xs.min(), ys.min(), xs.max(), ys.max()]
    if op == "histInt":
        counts, _, total = histogram(view(a, clip(w, h, r)).ravel())
        return list(counts) + [total]
    out = a.astype(np.float64).copy()
    result = []
    reg = view(out, wr)
    if op == "normRange" or op == "normLog" or op == "stretch" or op == "stretchExp":
        high, low = (F(p0), F(p1)) if op.startswith("norm") else (F(p1), F(p0))
        rr = clip(w, h, r) if op == "normRange" else wr
        reg = view(out, rr)
        src = view(a, rr).astype(F)
        vals = np.log(src + F(1)) if op == "normLog" else (F(np.exp(src.astype(np.float64))) if op == "stretchExp" else src)
        vals = np.asarray(vals, dtype=F)
        if vals.size:
            lo, hi = min_max(vals.ravel())
            spread = F(F(hi) - F(lo))
            if spread < F(1e-6):
                reg[...] = low
            elif op == "normRange" or op == "normLog":
                k = F((np.float64(high) - np.float64(low)) / np.float64(spread))
                reg[...] = F((vals.astype(np.float64) - np.float64(lo)) * np.float64(k) + np.float64(low))
            else:
                scale = F(F(np.float64(high) - np.float64(low)) / spread)
                reg[...] = F((vals.astype(np.float64) - np.float64(lo)) * np.float64(scale) + np.float64(low))
    elif op == "divideBy":
        reg[...] = F(reg / np.float64(F(p0)))
    elif op == "addScalar":
        reg[...] = F(reg + np.float64(F(p0)))
    elif op == "multiplyScalar":
        reg[...] = F(reg * np.float64(F(p0)))
    elif op == "clampRange":
        src = reg.copy()
        reg[src < F(p0)] = -1
        reg[src > F(p1)] = 999
    elif op == "subtract":
        reg[...] = F(view(a, wr).astype(F) - view(b, wr).astype(F))
    elif op == "suppress":
        counts, cum, total = histogram(view(a, wr).ravel())
        threshold = F(total * F(p0))
        t = 0
        for n in range(255, -1, -1):
            if np.float64(total) - np.float64(cum[n]) > np.float64(threshold):
                t = n + 1 if n < 255 else 255
                break
        src = reg.copy()
        reg[src < F(t)] = 0
        reg[src > F(255)] = 255
    elif op == "equalize":
        _, cum, total = histogram(a.ravel())
        for idx, v in np.ndenumerate(a):
            out[idx] = F(cdf(cum, total, trunc_int(v)) * F(255))
    elif op == "stretch255":
        vals = view(a, wr).ravel().astype(F)
        if vals.size:
            lo, hi = min_max(vals)
            spread = F(hi - lo)
            if spread < F(1e-6):
                reg[...] = 0
            else:
                scale = 255.0 / np.float64(spread)
                reg[...] = np.trunc(np.float64(1) * (view(a, wr).astype(F) - lo).astype(np.float64) * scale)
    elif op == "divScalar":
        reg[...] = np.trunc(view(a, wr).astype(F).astype(np.float64) / np.float64(F(p0)))
    elif op in ("toGrey8", "intToByte", "byteToInt", "byteToFloat"):
        out = convert(a, w, h, act, r, op in ("toGrey8", "intToByte"))
    elif op == "eqGlobal":
        out = equalize_bytes(a, a).astype(np.float64)
    elif op == "eqTiles":
        side = int(p0)
        x0, y0, x1, y1 = r if act else (0, 0, w - 1, h - 1)
        img = a.copy()
        y = y0
        while y < y1 - side + 2:
            x = x0
            while x < x1 - side + 2:
                tile = clip(w, h, (max(x, 0), max(y, 0), x + side - 1, y + side - 1))
                view(img, tile)[...] = equalize_bytes(view(img, tile), view(img, tile))
                x += side
            y += side
        out = img.astype(np.float64)
    elif op == "eqLocal":
        half = int(p0) // 2
        res = a.copy()
        x0, y0, x1, y1 = wr
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                win = view(a, clip(w, h, (x - half, y - half, x + half, y + half)))
                _, cum, total = histogram(win.ravel())
                res[y, x] = int(F(cdf(cum, total, int(a[y, x])) * F(255)))
        out = res.astype(np.float64)
    elif op == "invert":
        reg[...] = 255 - reg
    elif op == "stretchLog":
        img = a.astype(np.int64).copy()
        result = [stretch_log(img, w, h, act, r, p0)]
        out = img.astype(np.float64)
    elif op == "copyOutside":
        out = b.astype(np.float64).copy()
        if act and not whole(w, h, act, r):
            keep = np.zeros((h, w), dtype=bool)
            x0, y0, x1, y1 = r
            left = min(max(x0, 0), w)
            right = min(max(x1 + 1, left), w)
            for y in range(max(y0, 0), min(y1, h - 1) + 1):
                keep[y, left:right] = True
            out[~keep] = a.astype(np.float64)[~keep]
    else:
        raise SystemExit("unknown op " + op)
    return result + list(out.ravel())


def main():
    lines = sys.stdin.read().split("\n")
    out = []
    for line in lines:
        if not line.strip():
            continue
        head, pix, mk, sec = line.split("|")
        f = head.split()
        op = f[0]
        w, h, act = int(f[1]), int(f[2]), f[3] == "1"
        r = tuple(int(t) for t in f[4:8])
        p0, p1 = float(f[8]), float(f[9])
        a = np.array([float(t) for t in pix.split()], dtype=np.float64).astype(F).reshape(h, w)
        mask = None if mk.strip() == "-" else np.array([int(t) for t in mk.split()]).reshape(h, w)
        b = None if sec.strip() == "-" else np.array([float(t) for t in sec.split()]).astype(F).reshape(h, w)
        res = run(op, w, h, act, r, p0, p1, a, mask, b)
        out.append(str(len(res)) + " " + " ".join(repr(float(v)) for v in res))
    print("\n".join(out))


def order_statistics():
    raw = open(sys.stdin.read().strip(), "rb").read()
    pos, out = 0, []
    while pos < len(raw):
        kind, n, k, lo, hi = np.frombuffer(raw, dtype="<i4", count=5, offset=pos)
        pos += 20
        v = np.frombuffer(raw, dtype="<f4", count=n, offset=pos).copy()
        pos += 4 * n
        if kind == 1:
            v = v.astype(np.uint8)
        med = np.partition(v, (n - 1) >> 1)[(n - 1) >> 1]
        rank = np.partition(v, k)[k]
        sub = v[lo:hi + 1]
        r = max(lo, (lo + hi) >> 1) - lo
        if (hi - lo) % 2 == 1:
            part = np.partition(sub, (r, r + 1))
            if kind == 1:
                mid = np.trunc((np.float64(part[r + 1]) + np.float64(part[r])) * 0.5)
            else:
                mid = F(F(part[r] + part[r + 1]) * F(0.5))
        else:
            mid = np.partition(sub, r)[r]
        out.append("%r %r %r" % (float(med), float(rank), float(mid)))
    print("\n".join(out))


if len(sys.argv) > 1 and sys.argv[1] == "order":
    order_statistics()
else:
    main()
