"""Reference of the score-visualisation renderer and node similarities in numpy.

render IN OUT: IN holds int32 scale, six float32 mapping values (a..f), int32 n
and n blocks of five float32 (x, y, width, height, score); OUT receives the
width * height bytes, or the text "smoothing fails" for a kernel of no taps.
hgm IN OUT: IN holds int32 form (1 bits, 2 bytes, 3 floats), int32 size and the
gallery then probe bytes; OUT receives 169 float32 similarities.
"""
import struct
import sys

import numpy as np

f32 = np.float32


def kernel(sigma, taps):
    h = taps // 2
    c = f32(sigma * sigma)
    two_c = f32(f32(2.0) * c)
    g = np.zeros(taps, f32)
    total = f32(0.0)
    for i in range(taps):
        x = f32(i - h)
        xx = f32(x * x)
        g[i] = f32(np.exp(-float(min(f32(xx / two_c), f32(37.0)))))
        total = f32(total + g[i])
    k = (g * f32(f32(1.0) / f32(total + f32(0.00001)))).astype(f32)
    while len(k) >= 3 and abs(k[0]) < f32(0.01) and abs(k[-1]) < f32(0.01):
        k = k[1:-1]
    return k


def correlate_rows(img, k):
    before = len(k) // 2
    after = len(k) - before - 1
    padded = np.pad(img, ((0, 0), (before, after)), mode="edge")
    out = np.zeros_like(img)
    for t in range(len(k)):
        out = (out + (padded[:, t:t + img.shape[1]] * k[t]).astype(f32)).astype(f32)
    return out


def render(data):
    scale, a, b, c, d, e, f, n = struct.unpack_from("<i6fi", data, 0)
    a, b, c, d, e, f = (f32(v) for v in struct.unpack_from("<6f", data, 4))
    blocks = np.frombuffer(data, f32, count=5 * n, offset=32).reshape(n, 5)
    w = 4 * scale
    h = int(w / 0.75)
    row = int(w * 0.6)
    s = f32(scale)
    total = np.zeros((h, w), f32)
    count = np.zeros((h, w), np.int32)
    for x, y, bw, bh, score in blocks:
        x0 = w // 2 + int(f32(s * x))
        x1 = x0 + int(f32(s * bw))
        y0 = row + int(f32(s * y))
        y1 = y0 + int(f32(s * bh))
        xa, xb, ya, yb = max(x0, 0), min(x1, w), max(y0, 0), min(y1, h)
        if xa < xb and ya < yb:
            total[ya:yb, xa:xb] = (total[ya:yb, xa:xb] + score).astype(f32)
            count[ya:yb, xa:xb] += 1
    v = total.copy()
    covered = count > 0
    v[covered] = (total[covered] / count[covered].astype(f32)).astype(f32)
    positive = v > 0
    above = (c * v - d).astype(f32)
    below = (e * v - f).astype(f32)
    m = np.where(v > b, above, below)
    m = np.minimum(m, a).astype(f32)
    v = np.where(positive, m, v).astype(f32)
    if positive.any():
        lo, hi = m[positive].min(), m[positive].max()
    else:
        lo, hi = f32(1000.0), f32(-1000.0)
    if lo == hi:
        v[:] = 0
    else:
        k = f32(f32(255.0) / f32(a - lo))
        v = np.where(v > 0, ((v - lo).astype(f32) * k).astype(f32), v).astype(f32)
    sigma = f32(s * f32(0.25))
    taps = int(1.08 * float(sigma))
    if taps <= 0:
        return b"smoothing fails"
    kern = kernel(sigma, taps)
    smooth = correlate_rows(correlate_rows(v, kern).T.copy(), kern).T
    doubled = (f32(2.0) * smooth).astype(f32)
    return np.clip(np.rint(doubled), 0, 255).astype(np.uint8).tobytes()


FIXED = {21, 22, 23, 24, 30, 31, 32, 61, 80, 81, 104, 115, 134, 135, 158}


def hgm(data):
    form, size = struct.unpack_from("<ii", data, 0)
    gallery = np.frombuffer(data, np.uint8, count=size, offset=8)
    probe = np.frombuffer(data, np.uint8, count=size, offset=8 + size)
    out = np.zeros(169, f32)
    for i in range(169):
        if i in FIXED:
            continue
        if form == 1:
            bits = np.unpackbits(gallery[6 * i:6 * i + 6] ^ probe[6 * i:6 * i + 6])
            out[i] = f32(f32(48 - int(bits.sum())) / f32(48.0))
        else:
            if form == 2:
                g = ((gallery[48 * i:48 * i + 48].astype(f32) - f32(128)) / f32(127.5)).astype(f32)
                p = ((probe[48 * i:48 * i + 48].astype(f32) - f32(128)) / f32(127.5)).astype(f32)
            else:
                g = gallery.view("<f4")[48 * i:48 * i + 48]
                p = probe.view("<f4")[48 * i:48 * i + 48]
            total = f32(0.0)
            for k in range(48):
                total = f32(total + f32(p[k] * g[k]))
            out[i] = f32(f32(0.5) + f32(f32(0.5) * total))
    return out.tobytes()


def main():
    mode, src, dst = sys.argv[1:4]
    data = open(src, "rb").read()
    result = render(data) if mode == "render" else hgm(data)
    open(dst, "wb").write(result)


if __name__ == "__main__":
    main()
