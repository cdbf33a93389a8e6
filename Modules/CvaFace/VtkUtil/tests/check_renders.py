#!/usr/bin/python3
"""Pixel statistics of the renderer tests' PNG/PPM renders, with numpy.

check_renders.py identity TEXTURE RESULT       gain fit, rms and shift
check_renders.py same A B                      mean absolute difference
check_renders.py tilt RESULT DEPTH HEIGHT DEG  face height, depth order, 242 rule
Prints the figures; exits 1 when a check fails.
"""
import sys
import numpy as np


def read_pnm(path):
    with open(path, 'rb') as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    magic, width, height = fields[0], int(fields[1]), int(fields[2])
    pixels = np.frombuffer(data[pos + 1:], dtype=np.uint8)
    channels = 3 if magic == b'P6' else 1
    return pixels[:width * height * channels].reshape(height, width, channels).astype(np.float64)


def shift_of(a, b):
    """Sub-pixel shift of b against a by phase correlation (dy, dx)."""
    fa, fb = np.fft.fft2(a - a.mean()), np.fft.fft2(b - b.mean())
    cross = fa * np.conj(fb)
    cross /= np.abs(cross) + 1e-12
    corr = np.real(np.fft.ifft2(cross))
    peak = np.unravel_index(np.argmax(corr), corr.shape)
    result = []
    for axis, size in enumerate(corr.shape):
        p = peak[axis]
        prev = list(peak); prev[axis] = (p - 1) % size
        nxt = list(peak); nxt[axis] = (p + 1) % size
        c0, cm, cp = corr[peak], corr[tuple(prev)], corr[tuple(nxt)]
        denom = cm - 2 * c0 + cp
        offset = 0.5 * (cm - cp) / denom if denom != 0 else 0.0
        value = p + offset
        if value > size / 2:
            value -= size
        result.append(-value)
    return result


def identity(texture_path, result_path):
    texture, result = read_pnm(texture_path), read_pnm(result_path)
    assert texture.shape == result.shape, (texture.shape, result.shape)
    # Inner part: the mesh border and the sampled edge are left out.
    m = 8
    t, r = texture[m:-m, m:-m], result[m:-m, m:-m]
    unsaturated = (r < 250).all(axis=2)
    tv, rv = t[unsaturated].ravel(), r[unsaturated].ravel()
    gain = float(np.dot(tv, rv) / np.dot(tv, tv))
    rms = float(np.sqrt(np.mean((rv - gain * tv) ** 2)))
    dy, dx = shift_of(t.mean(axis=2), r.mean(axis=2))
    share = float(unsaturated.mean())
    print(f'gain {gain:.4f} rms {rms:.3f} shift ({dx:.3f}, {dy:.3f}) px unsaturated share {share:.3f}')
    return rms <= 4 and abs(dx) <= 0.5 and abs(dy) <= 0.5 and share > 0.9


def same(a_path, b_path):
    a, b = read_pnm(a_path), read_pnm(b_path)
    assert a.shape == b.shape
    mean = float(np.mean(np.abs(a - b)))
    print(f'mean |difference| {mean:.4f}')
    return mean < 0.5


def spearman(a, b):
    ra = np.argsort(np.argsort(a)).astype(np.float64)
    rb = np.argsort(np.argsort(b)).astype(np.float64)
    return float(np.corrcoef(ra, rb)[0, 1])


def bar_rows(result):
    """Centre rows of the black bars in the middle columns."""
    width = result.shape[1]
    band = result[:, width * 3 // 8:width * 5 // 8].mean(axis=(1, 2))
    dark = np.nonzero(band < 12)[0]
    groups = np.split(dark, np.nonzero(np.diff(dark) > 3)[0] + 1)
    return [float(np.average(g, weights=12 - band[g])) for g in groups if len(g)]


def tilt(result_path, depth_path, height, degrees):
    result, depth = read_pnm(result_path), read_pnm(depth_path)[:, :, 0]
    face = depth < 255
    rows = np.nonzero(face.any(axis=1))[0]
    bars = bar_rows(result)
    assert len(bars) == 2, bars
    measured = bars[1] - bars[0]
    expected = height * np.cos(np.radians(degrees))
    # Depth along the tilt: the mean grey of each face row against the row.
    row_means = np.array([depth[r][face[r]].mean() for r in rows])
    rho = spearman(rows, row_means)
    values = depth[face]
    below = float(np.mean(values < 242))
    upto = float(np.mean(values <= 243))
    print(f'bars {bars[0]:.2f}, {bars[1]:.2f}: {measured:.2f} rows apart, expected {expected:.2f}; '
          f'mesh rows {len(rows)}; spearman {rho:.4f} '
          f'nearest {values.min():.0f} share<242 {below:.4f} share<=243 {upto:.4f}')
    ok = abs(measured - expected) <= 2 and abs(rho) >= 0.99 and values.min() == 0
    return ok and below < 0.95 <= upto


def main(argv):
    kind = argv[1]
    if kind == 'identity':
        ok = identity(argv[2], argv[3])
    elif kind == 'same':
        ok = same(argv[2], argv[3])
    elif kind == 'tilt':
        ok = tilt(argv[2], argv[3], float(argv[4]), float(argv[5]))
    else:
        raise SystemExit(f'unknown check {kind}')
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
