"""numpy reference of the FMF patch-correlation verification.

usage: fmf_verifier_reference.py <probe.raw> <gallery.raw> <width> <height> <squareFFT 0|1>
           <countConsistentPairs 0|1> <maxShift> <shiftTolerance> <maxRelativeDeviation>
           <patches "x,y,w,h;..."> <scales "s,...">

Prints one line "probe x,probe y,gallery x,gallery y,correlation" per patch entry
(patch i at scale j is entry i * S + j), then the score."""
import math
import sys

import numpy as np

f32 = np.float32
probe_path, gallery_path = sys.argv[1:3]
W, H, square, count_pairs = (int(v) for v in sys.argv[3:7])
max_shift, shift_tolerance, max_relative_deviation = (f32(v) for v in sys.argv[7:10])
patches = [tuple(int(v) for v in p.split(",")) for p in sys.argv[10].split(";")]
scales = [f32(v) for v in sys.argv[11].split(",")]
probe = np.fromfile(probe_path, np.uint8).reshape(H, W)
gallery = np.fromfile(gallery_path, np.uint8).reshape(H, W)
S = len(scales)


def keys(d):
    a = -0.5
    d = abs(d)
    if d <= 1:
        return ((a + 2) * d - (a + 3)) * d * d + 1
    if d < 2:
        return ((a * d - 5 * a) * d + 8 * a) * d - 4 * a
    return 0.0


def resize_rows(strip, h):
    """Cubic (Keys, a = -0.5) resize of a strip's rows to h; taps clamped to the strip."""
    t = strip.shape[0]
    out = np.empty((h, strip.shape[1]), np.uint8)
    for y in range(h):
        sy = (y + 0.5) / (h / t) - 0.5
        if abs(sy - round(sy)) < 1e-9:
            sy = float(round(sy))
        y0 = math.floor(sy) - 1
        value = np.zeros(strip.shape[1])
        for j in range(4):
            w = keys(sy - (y0 + j))
            value += w * strip[min(max(y0 + j, 0), t - 1)].astype(np.float64)
        out[y] = np.clip(np.floor(value + 0.5), 0, 255)
    return out


def patch_canvas(x, y, w, h, scale):
    if abs(scale - f32(1)) < f32(0.01):
        pixels = probe[y:y + h, x:x + w]
    else:
        t = 2 * (int(f32(h) * scale + f32(1)) // 2)
        top = y - int((t - h) / 2)
        pixels = resize_rows(probe[top:top + t, x:x + w], h)
    values = pixels[::-1, ::-1].astype(f32)
    n = w * h
    values = values - f32(values.sum(dtype=np.float64) / n)
    deviation = f32(math.sqrt((values.astype(np.float64) ** 2).sum() / (n - 1)))
    values = values / (deviation * np.sqrt(f32(n - 1))) if deviation > 0 else values * 0
    canvas = np.zeros((H, W))
    rows = (np.arange(h) - h // 2) % H
    cols = (np.arange(w) - w // 2) % W
    canvas[np.ix_(rows, cols)] = values
    support = np.zeros((H, W))
    support[np.ix_(rows, cols)] = 1
    return canvas, support


entries = [(p, scales[j]) for p in patches for j in range(S)]
g = gallery.astype(f32)
g = (g - f32(g.sum(dtype=np.float64) / g.size)).astype(np.float64)
G = np.fft.fft2(g)
if square:
    w0, h0 = patches[0][2], patches[0][3]
    support0 = np.fft.fft2(patch_canvas(*patches[0], scales[0])[1])
    A = np.fft.ifft2(G * support0).real
    B = np.fft.ifft2(np.fft.fft2(g * g) * support0).real
    D = np.sqrt(B - A * A / (w0 * h0))
probe_pos, gallery_pos, scores = [], [], []
for (x, y, w, h), scale in entries:
    canvas, _ = patch_canvas(x, y, w, h, scale)
    corr = np.fft.ifft2(G * np.fft.fft2(canvas)).real
    if square:
        corr = corr / D
    index = int(np.argmax(corr))
    gx = index % W + 1 - (w + 1) // 2
    gy = index // W + 1 - (h + 1) // 2
    gx, gy = gx + W if gx < 0 else gx, gy + H if gy < 0 else gy
    probe_pos.append((x, y))
    gallery_pos.append((gx, gy))
    scores.append(corr.flat[index])
    print("%d,%d,%d,%d,%.9g" % (x, y, gx, gy, scores[-1]))
if not square:
    scores = [s / (p[2] * p[3]) for s, (p, _) in zip(scores, entries)]
if S >= 2:
    best = []
    for i in range(len(patches)):
        b, jb = 0.0, 0
        for j in range(S):
            if b < scores[i * S + j]:
                b, jb = scores[i * S + j], j
        best.append(i * S + jb)
    probe_pos = [probe_pos[e] for e in best]
    gallery_pos = [gallery_pos[e] for e in best]
    scores = [scores[e] for e in best]
n = len(scores)
if n == 1:
    print("%.9g" % scores[0])
    sys.exit(0)


def norm(vx, vy):
    return math.hypot(vx, vy)


total = 0.0
for a in range(n - 2):
    for b in range(a + 1, n - 1):
        px, py = probe_pos[a][0] - probe_pos[b][0], probe_pos[a][1] - probe_pos[b][1]
        qx, qy = gallery_pos[a][0] - gallery_pos[b][0], gallery_pos[a][1] - gallery_pos[b][1]
        d, s = norm(px - qx, py - qy), norm(px + qx, py + qy)
        if count_pairs:
            r = d / (s + 0.1)
            if r < 0.1:
                total += 1 - r
            continue
        da = norm(probe_pos[a][0] - gallery_pos[a][0], probe_pos[a][1] - gallery_pos[a][1])
        db = norm(probe_pos[b][0] - gallery_pos[b][0], probe_pos[b][1] - gallery_pos[b][1])
        if not max_shift > max(da, db):
            continue
        if max_relative_deviation > (d - shift_tolerance) / (0.5 * s + 0.1):
            total += scores[a] + scores[b]
print("%.9g" % math.log10(total + 1))
