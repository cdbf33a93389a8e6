"""Reference of the iris encoder, the focus figures and the calibration
curves, written from their descriptions with numpy and scipy: integer filter
sums, float32 arithmetic in the stated order.

Usage: encoding_reference.py encode <cases> <results>
  cases: int32 count, then per case int32 length and 8 x 256 int16 samples.
  results: per case int32 result, float32 level, 1024 code bytes (0 where
           nothing was written), 8 x 256 int16 samples after the call.
Usage: encoding_reference.py focus <images> <results>
  images: int32 count, then 640 x 480 bytes each.
  results: int32 sharpness, focus, interlace per image.
Usage: encoding_reference.py spline <curves> <results>
  curves: int32 curve count, then per curve int32 n, n x (float64 x, y, m),
          int32 count, count float64 xs.
  results: per curve count float64 values (scipy's cubic Hermite spline).
Usage: encoding_reference.py logerfc <curves> <results>
  curves: int32 curve count, then per curve float64 offset, mean, spread,
          int32 count, count float64 xs.
  results: per curve count float64 -log10 of the normal upper tail + offset.
"""
import struct
import sys

import numpy as np

F32 = np.float32
SHORT = np.array([-77, -117, -51, 74, 171, 171, 74, -51, -117, -77], dtype=np.int64)
LONG = np.array([-35, -70, -95, -85, -40, 25, 90, 135, 150, 135, 90, 25, -40, -85, -95, -70, -35], dtype=np.int64)


def demodulate(image):
    """(8, 256) int16 -> magnitudes and signs, (128, 8, 2) each."""
    responses = np.zeros((128, 8, 2), dtype=np.float32)
    samples = image.astype(np.int64) & 0xFFFF
    valid = samples != 0xFFFF
    ext = np.concatenate([samples, samples[:, :15]], axis=1)
    ext_valid = np.concatenate([valid, valid[:, :15]], axis=1)
    for f, (taps, divisor) in enumerate(((SHORT, F32(1000.0)), (LONG, F32(1700.0)))):
        scale = F32(1.0) / divisor
        n = len(taps)
        for k in range(128):
            window = ext[:, 2 * k:2 * k + n]
            ok = ext_valid[:, 2 * k:2 * k + n].all(axis=1)
            sums = (window * taps).sum(axis=1).astype(np.int32)
            responses[k, :, f] = np.where(ok, sums.astype(np.float32) * scale, F32(0.0))
    signs = (responses > 0).astype(np.uint8)
    return np.abs(responses), signs


def texture_level(magnitudes):
    values = [F32(v) for v in magnitudes.reshape(-1) if v >= F32(0.00001)]
    half = len(values) // 2
    a, eps, ap, am = F32(3.0), F32(0.005), F32(50.0), F32(0.0)
    xp, xm, n_plus, n_minus = F32(50.0), F32(-50.0), 0, 0
    for _ in range(19):
        xp, xm, n_plus, n_minus = F32(50.0), F32(-50.0), 0, 0
        s, sx = F32(0.0), F32(0.0)
        for x in values:
            if x == a:
                continue
            if x > a:
                n_plus += 1
                xp = min(xp, x)
            else:
                n_minus += 1
                xm = max(xm, x)
            w = F32(1.0) / (eps + abs(x - a))
            s = F32(s + w)
            sx = F32(sx + F32(x * w))
        sx = F32(sx - F32(half))
        if n_plus - n_minus - half >= 2:
            am = a
            c = F32(xp + F32(1.5) * max(F32(0.0), F32(sx / s - a)))
            if c > ap:
                c = F32((a + ap) / F32(2.0))
            eps, a = F32(F32(1.5) * abs(c - a)), c
        elif half - n_plus + n_minus >= 2:
            ap = a
            c = F32(xm + F32(1.5) * min(F32(0.0), F32(sx / s - a)))
            if c < am:
                c = F32((a + am) / F32(2.0))
            eps, a = F32(F32(1.5) * abs(c - a)), c
    if n_plus - half == n_minus:
        return F32((xp + xm) / F32(2.0))
    if n_plus - half > n_minus:
        return F32((a + xp) / F32(2.0))
    return F32((a + xm) / F32(2.0))


def code_half(magnitudes, signs, threshold):
    weights = (1 << np.arange(8)).astype(np.int64)
    code = np.zeros(512, dtype=np.uint8)
    for f in range(2):
        code[f:256:2] = (signs[:, :, f].astype(np.int64) * weights).sum(axis=1)
        code[256 + f::2] = ((magnitudes[:, :, f] > threshold).astype(np.int64) * weights).sum(axis=1)
    return code


def encode(image, length):
    code = np.zeros(1024, dtype=np.uint8)
    mags, signs = demodulate(image)
    t0 = texture_level(mags)
    if t0 < F32(0.4):
        return 4, t0, code, image
    code[:512] = code_half(mags, signs, t0)
    if length != 1024:
        return 0, t0, code, image
    image = np.roll(image, -1, axis=1)
    mags, signs = demodulate(image)
    t1 = texture_level(mags)
    code[512:] = code_half(mags, signs, t1)
    return 0, F32((t0 + t1) / F32(2.0)), code, image


def saturate(s):
    s2 = float(s) * float(s)
    return int(100.0 * s2 / (s2 + 2000000.0) + 0.5)


def focus(image):
    img = image.reshape(480, 640).astype(np.int64)
    rows = np.arange(39, 440, 4)
    cols = np.arange(39, 600, 4)
    blocks = np.stack([np.stack([img[rows + r][:, cols + c] for c in range(8)], axis=-1) for r in range(8)], axis=-2)
    interlace = blocks[:, :, 0::2, :].sum(axis=(2, 3)) - blocks[:, :, 1::2, :].sum(axis=(2, 3))
    centre = blocks[:, :, 2:6, 2:6].sum(axis=(2, 3))
    d = 3 * centre - (blocks.sum(axis=(2, 3)) - centre)
    probes = [(0, 0), (0, 7), (7, 0), (7, 7), (0, 4), (3, 0), (4, 7), (7, 3)]
    dark = np.all([blocks[:, :, r, c] < 200 for r, c in probes], axis=0)
    contrast = (d * d + 128) >> 8
    interlace_total = int(((interlace * interlace + 128) >> 8).sum())
    sharp_total = int(contrast.sum())
    focus_total = int(contrast[dark].sum())
    count = 1 + int(dark.sum())
    m = F32(F32(focus_total * 14000 * 256 // count) * F32(1.0 / 65536.0))
    x = F32(m * m)
    value = int(np.floor(F32(F32(F32(100.0) * x) / F32(x + F32(3311294.0))) + F32(0.5)))
    return saturate((sharp_total + 512) >> 10), value, saturate((interlace_total + 1024) >> 11)


def main():
    mode, source, target = sys.argv[1:4]
    data = open(source, "rb").read()
    out = bytearray()
    if mode == "encode":
        (count,) = struct.unpack_from("<i", data, 0)
        pos = 4
        for _ in range(count):
            (length,) = struct.unpack_from("<i", data, pos)
            image = np.frombuffer(data, dtype="<i2", count=2048, offset=pos + 4).reshape(8, 256).copy()
            pos += 4 + 4096
            result, level, code, after = encode(image, length)
            out += struct.pack("<if", result, float(level)) + code.tobytes() + after.astype("<i2").tobytes()
    elif mode == "focus":
        (count,) = struct.unpack_from("<i", data, 0)
        for i in range(count):
            image = np.frombuffer(data, dtype=np.uint8, count=307200, offset=4 + i * 307200)
            out += struct.pack("<iii", *focus(image))
    elif mode == "spline":
        from scipy.interpolate import CubicHermiteSpline
        (curves,) = struct.unpack_from("<i", data, 0)
        pos = 4
        for _ in range(curves):
            (n,) = struct.unpack_from("<i", data, pos)
            knots = np.frombuffer(data, dtype="<f8", count=3 * n, offset=pos + 4).reshape(n, 3)
            (count,) = struct.unpack_from("<i", data, pos + 4 + 24 * n)
            xs = np.frombuffer(data, dtype="<f8", count=count, offset=pos + 8 + 24 * n)
            pos += 8 + 24 * n + 8 * count
            out += CubicHermiteSpline(knots[:, 0], knots[:, 1], knots[:, 2])(xs).astype("<f8").tobytes()
    elif mode == "logerfc":
        from scipy.stats import norm
        (curves,) = struct.unpack_from("<i", data, 0)
        pos = 4
        for _ in range(curves):
            offset, mean, spread = struct.unpack_from("<ddd", data, pos)
            (count,) = struct.unpack_from("<i", data, pos + 24)
            xs = np.frombuffer(data, dtype="<f8", count=count, offset=pos + 28)
            pos += 28 + 8 * count
            out += (-np.log10(norm.sf(xs, loc=mean, scale=spread)) + offset).astype("<f8").tobytes()
    open(target, "wb").write(bytes(out))


if __name__ == "__main__":
    main()
