#!/usr/bin/python3
"""numpy references for the feature library's tests.

Usage: feature_reference.py <mode> <folder> [arguments]. The test writes raw
little-endian arrays into the folder; this script recomputes the results
independently and prints "name value" lines (errors, measured values).
"""
import sys

import numpy as np


def load(folder, name, dtype):
    return np.fromfile(f"{folder}/{name}", dtype=dtype)


def similarities(folder, n, count):
    a32 = load(folder, "a.f32", "<f4").reshape(count, 2 * n)
    b32 = load(folder, "b.f32", "<f4").reshape(count, 2 * n)
    a, b = a32.astype(np.float64), b32.astype(np.float64)
    ours = load(folder, "ours.f64", "<f8").reshape(count, 3)
    ma, mb = a[:, :n], b[:, :n]
    n1, n2 = np.linalg.norm(ma, axis=1), np.linalg.norm(mb, axis=1)
    dot = np.sum(ma * mb, axis=1) / n1 / n2
    absdiff = 1.0 - np.sum(np.abs(ma - mb), axis=1)
    # The phase difference and the magnitude product are single precision.
    products = (b32[:, :n] * a32[:, :n]).astype(np.float64)
    phase = np.sum(np.cos((a32[:, n:] - b32[:, n:]).astype(np.float64)) * products, axis=1) / n1 / n2
    for column, (name, ref) in enumerate((("dot", dot), ("absdiff", absdiff), ("absphase", phase))):
        error = np.abs(ours[:, column] - ref) / np.maximum(np.abs(ref), 1e-30)
        print(name, float(error.max()))


def unwrap(d, c):
    # Whole turns as the library adds them, one at a time in float32.
    d = np.float32(d)
    while d < c - np.pi:
        d = np.float32(np.float64(d) + 2 * np.pi)
    while d >= c + np.pi:
        d = np.float32(np.float64(d) - 2 * np.pi)
    return d


def disparity(folder, n_orient, n_freq, kmax, factor, focus, count):
    f32 = np.float32
    n = n_orient * n_freq
    kmax, factor = float(f32(kmax)), float(f32(factor))
    a = load(folder, "a.f32", "<f4").reshape(count, 2 * n)
    b = load(folder, "b.f32", "<f4").reshape(count, 2 * n)
    ours = load(folder, "ours.f64", "<f8").reshape(count, 3)
    waves = []
    for f in range(n_freq):
        length = factor ** f * kmax
        for o in range(n_orient):
            angle = o * np.pi / n_orient
            waves.append((f32(length * np.cos(angle)), f32(length * np.sin(angle))))
    sim_error = shift_error = 0.0
    for row in range(count):
        dx = dy = f32(0)
        gxx = gxy = gyy = px = py = n1 = n2 = f32(0)
        products = np.zeros(n, np.float32)
        diffs = np.zeros(n, np.float32)
        for i in range(n - 1, -1, -1):
            kx, ky = waves[i]
            m = f32(a[row, i] * b[row, i])
            if abs(m) > f32(1e-5):
                products[i] = m
                n1 = f32(n1 + a[row, i] * a[row, i])
                n2 = f32(n2 + b[row, i] * b[row, i])
                d = unwrap(f32(a[row, n + i] - b[row, n + i]), f32(kx * dx + ky * dy))
                diffs[i] = d
                px, py = f32(px + d * m * kx), f32(py + d * m * ky)
                gxx, gxy, gyy = f32(gxx + kx * m * kx), f32(gxy + ky * m * kx), f32(gyy + m * ky * ky)
            if i % n_orient == 0:
                level = i // n_orient
                det = f32(gxx * gyy - gxy * gxy)
                if abs(det) > f32(1e-5) and level <= n_freq - focus:
                    dx = f32((gyy * px - gxy * py) / det)
                    dy = f32((gxx * py - gxy * px) / det)
        total = f32(0)
        for i in range(n - 1, -1, -1):
            kx, ky = waves[i]
            r = f32(diffs[i] - kx * dx - ky * dy)
            total = f32(total + (f32(1) - r * r / f32(2)) * products[i])
        norms = f32(n1 * n2)
        sim = float(total / np.sqrt(norms)) if norms > f32(1e-5) else 0.0
        sim_error = max(sim_error, abs(ours[row, 0] - sim) / max(abs(sim), 1e-30))
        shift_error = max(shift_error, abs(ours[row, 1] - dx), abs(ours[row, 2] + dy))
    print("sim", sim_error)
    print("shift", shift_error)


def gabor(folder, width, height, n_freq, n_orient, kmax, factor, sigma, sub, sigmas, ks, with_features):
    f32 = np.float32
    kmax, factor = float(f32(kmax)), float(f32(factor))
    pi, two_pi = f32(np.pi), f32(2 * np.pi)
    image = load(folder, "image.u8", "u1").reshape(height, width).astype(np.float32)
    kernels = load(folder, "kernels.f32", "<f4").reshape(n_freq * n_orient, height, width)
    if with_features:
        features = load(folder, "features.f32", "<f4").reshape(height, width, 2 * n_freq * n_orient)
    cols = np.arange(width)
    rows = np.arange(height)
    kx = (np.where(cols < width // 2, cols, cols - width).astype(np.float32) * two_pi / f32(width))[None, :]
    ky = (np.where(rows < height // 2, -rows, height - rows).astype(np.float32) * two_pi / f32(height))[:, None]
    spectrum = np.fft.fft2(image.astype(np.float64))
    kernel_error = mag_error = phase_error = 0.0
    s1 = s2 = f32(sigma)
    k_count = n_freq * n_orient
    for f in range(n_freq):
        if len(sigmas) == n_freq:
            s1 = s2 = f32(sigmas[f])
        elif len(sigmas) == 2 * n_freq:
            s1, s2 = f32(sigmas[2 * f]), f32(sigmas[2 * f + 1])
        k = f32(ks[f]) if ks else f32(f32(factor ** f) * f32(kmax))
        for o in range(n_orient):
            ref = np.zeros((height, width), np.float32)
            for s in range(sub):
                phi = f32(f32(o * sub + s) * pi / f32(n_orient * sub))
                c, sn = np.cos(phi), np.sin(phi)
                front = (kx * k * c + ky * k * sn) >= 0
                dx, dy = kx - k * c, ky - k * sn
                u, v = dx * c + dy * sn, -dx * sn + dy * c
                q = (s1 * s1) * (u * u) + (s2 * s2) * (v * v)
                ref += np.where(front, two_pi * np.exp(-q / (f32(2) * k * k)), f32(0))
            index = f * n_orient + o
            kernel_error = max(kernel_error, float(np.abs(kernels[index] - ref).max() / np.abs(ref).max()))
            if not with_features:
                continue
            response = np.fft.ifft2(spectrum * ref.astype(np.float64))
            magnitude = np.abs(response)
            largest = magnitude.max()
            mag_error = max(mag_error, float(np.abs(features[:, :, index] - magnitude).max() / largest))
            strong = magnitude > 0.01 * largest
            wrapped = np.angle(np.exp(1j * (features[:, :, k_count + index] - np.angle(response))))
            phase_error = max(phase_error, float(np.abs(wrapped[strong]).max()))
    print("kernel", kernel_error)
    if with_features:
        print("magnitude", mag_error)
        print("phase", phase_error)


def gabor_kernel(size, s1, s2, k, phi):
    """The frequency-domain kernel on the transforms' grid (float32)."""
    f32 = np.float32
    two_pi = f32(6.28318530717959)
    idx = np.arange(size)
    kx = (np.where(idx < size // 2, idx, idx - size).astype(np.float32) * two_pi / f32(size))[None, :]
    ky = (np.where(idx < size // 2, -idx, size - idx).astype(np.float32) * two_pi / f32(size))[:, None]
    c, sn = np.cos(phi), np.sin(phi)
    front = (kx * k * c + ky * k * sn) >= 0
    dx, dy = kx - k * c, ky - k * sn
    u, v = dx * c + dy * sn, -dx * sn + dy * c
    q = (s1 * s1) * (u * u) + (s2 * s2) * (v * v)
    return np.where(front, two_pi * np.exp(-q / (f32(2) * k * k)), f32(0))


def round_away(x):
    return int(np.sign(x) * np.floor(abs(float(x)) + 0.5))


def pyramidal(folder, size, n_orient, sigmas, ks, shifts, count):
    """Windowing by offsets: the spectrum cells around each kernel's centre
    times the full kernel, into a patch, ifft2 times P^2, divided by N^2."""
    f32 = np.float32
    image = load(folder, "image.u8", "u1").reshape(size, size).astype(np.float64)
    points = load(folder, "points.i32", "<i4").reshape(count, 2)
    n_freq = len(ks)
    k_count = n_freq * n_orient
    ours = load(folder, "ours.f32", "<f4").reshape(count, k_count)
    spectrum = np.fft.fft2(image)
    ref = np.zeros((count, k_count))
    band = size // 2 - 1
    two_pi = f32(6.28318530717959)
    for f in range(n_freq):
        if len(sigmas) == n_freq:
            s1 = s2 = f32(sigmas[f])
        else:
            s1, s2 = f32(sigmas[2 * f]), f32(sigmas[2 * f + 1])
        k = f32(ks[f])
        p = size >> (shifts[f] % 32)
        h = p // 2
        block = size // p
        for o in range(n_orient):
            phi = f32(f32(o) * f32(3.14159265358979) / f32(n_orient))
            kernel = gabor_kernel(size, s1, s2, k, phi).astype(np.float64)
            cx = round_away(f32(f32(k * np.cos(phi)) * f32(size)) / two_pi)
            cy = round_away(f32(f32(k * np.sin(phi)) * f32(size)) / two_pi)
            patch = np.zeros((p, p), np.complex128)
            for dy in range(-(h - 1), h):
                if cy + dy > band:
                    continue
                for dx in range(-(h - 1), h):
                    if abs(cx + dx) > band:
                        continue
                    r, c = (-(cy + dy)) % size, (cx + dx) % size
                    patch[(-dy) % p, dx % p] = spectrum[r, c] * kernel[r, c]
            response = np.fft.ifft2(patch) * p * p / (size * size)
            for j, (x, y) in enumerate(points):
                if 0 <= x < size and 0 <= y < size:
                    ref[j, f * n_orient + o] = abs(response[y // block, x // block])
    print("error", float(np.abs(ours - ref).max() / np.abs(ref).max()))


def resize(folder, s, d):
    source = load(folder, "source.f32", "<f4").reshape(s, s).astype(np.float64)
    ours = load(folder, "ours.f32", "<f4").reshape(d, d)
    factor = d // s
    right = np.concatenate([source[:, 1:], source[:, -1:]], axis=1)
    below = np.concatenate([source[1:, :], source[-1:, :]], axis=0)
    diagonal = np.concatenate([right[1:, :], right[-1:, :]], axis=0)
    a = (np.arange(factor) / factor)[None, None, None, :]
    b = (np.arange(factor) / factor)[None, None, :, None]
    top = source[:, :, None, None] + a * (right - source)[:, :, None, None]
    bottom = below[:, :, None, None] + a * (diagonal - below)[:, :, None, None]
    blocks = top + b * (bottom - top)
    ref = blocks.transpose(0, 2, 1, 3).reshape(d, d)
    print("error", float(np.abs(ours - ref).max()))


def space(folder, width, height, n_orient, kmax, factor, sigma, accuracy, n_freq, count):
    """Direct sums of the wavelets over the image with zeros outside:
    response = sum K(x, y) I(px - x, py + y), x right and y up in the kernel."""
    f32 = np.float32
    image = load(folder, "image.u8", "u1").reshape(height, width).astype(np.float64)
    points = load(folder, "points.i32", "<i4").reshape(count, 2)
    k_count = n_freq * n_orient
    ours = load(folder, "ours.f32", "<f4").reshape(count, 2 * k_count)
    mag_error = phase_error = 0.0
    dc = np.exp(-f32(sigma) * f32(sigma) / 2.0)
    for f in range(n_freq):
        k = float(f32(f32(factor ** f) * f32(kmax)))
        m = int(f32(f32(sigma) / f32(k)) * f32(accuracy))
        g = (sigma / k) ** 2
        ys, xs = np.mgrid[-m:m + 1, -m:m + 1]
        inside = xs * xs + ys * ys <= m * m
        for o in range(n_orient):
            phi = o * np.pi / n_orient
            envelope = np.exp(-(xs * xs + ys * ys) / (2 * g)) / g
            phase = k * (xs * np.cos(phi) + ys * np.sin(phi))
            wavelet = np.where(inside, envelope * (np.exp(1j * phase) - dc), 0)
            i = f * n_orient + o
            for j, (px, py) in enumerate(points):
                cols, rows = px - xs, py + ys
                valid = (cols >= 0) & (cols < width) & (rows >= 0) & (rows < height)
                pixels = np.where(valid, image[np.clip(rows, 0, height - 1), np.clip(cols, 0, width - 1)], 0)
                response = np.sum(wavelet * pixels)
                magnitude = abs(response)
                mag_error = max(mag_error, abs(ours[j, i] - magnitude) / max(magnitude, 1e-30))
                if magnitude > 1e-3:
                    reference = np.angle(response) % (2 * np.pi)
                    ours_phase = ours[j, k_count + i]
                    if not 0 <= ours_phase < 2 * np.pi:
                        phase_error = max(phase_error, 10.0)
                    wrapped = (ours_phase - reference + np.pi) % (2 * np.pi) - np.pi
                    phase_error = max(phase_error, abs(wrapped))
    print("magnitude", mag_error)
    print("phase", phase_error)


def octave(folder, size):
    """Reads an Octave text file back: x, y and the kernel z."""
    ours = load(folder, "kernel.f32", "<f4").reshape(size, size)
    matrices = {}
    with open(f"{folder}/kernel_real.dat") as text:
        lines = text.read().split("\n")
    if lines[0] != "# Created by Octave 2.0.16":
        sys.exit("bad first line " + lines[0])
    at = 1
    while at < len(lines) and lines[at].startswith("# name: "):
        name = lines[at][8:]
        assert lines[at + 1] == "# type: matrix"
        rows, columns = int(lines[at + 2][8:]), int(lines[at + 3][11:])
        body = lines[at + 4:at + 4 + rows]
        assert all(line.endswith(" ") for line in body)
        matrices[name] = np.array([[float(v) for v in line.split()] for line in body]).reshape(rows, columns)
        at += 4 + rows
    expected_x = np.tile(np.arange(size), (size, 1))
    print("x", float(np.abs(matrices["x"] - expected_x).max()))
    print("y", float(np.abs(matrices["y"] - expected_x.T).max()))
    print("z", float(np.abs(matrices["z"] - ours).max() / np.abs(ours).max()))


def face_crop(folder, path, size, cx, cy, width):
    """A grey square around (cx, cy) of the given width, scaled to size^2."""
    from PIL import Image
    grey = Image.open(path).convert("L")
    half = width / 2
    crop = grey.crop((int(cx - half), int(cy - half), int(cx + half), int(cy + half))).resize((size, size))
    np.asarray(crop, dtype=np.uint8).tofile(f"{folder}/face.u8")
    print("done", 1)


def floats(text):
    return [float(x) for x in text.split(",") if x]


def main():
    mode, folder, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    if mode == "sims":
        similarities(folder, int(args[0]), int(args[1]))
    elif mode == "disparity":
        disparity(folder, int(args[0]), int(args[1]), float(args[2]), float(args[3]), int(args[4]), int(args[5]))
    elif mode == "gabor":
        gabor(folder, int(args[0]), int(args[1]), int(args[2]), int(args[3]), float(args[4]), float(args[5]),
              float(args[6]), int(args[7]), floats(args[8]), floats(args[9]), args[10] == "1")
    elif mode == "pyramidal":
        pyramidal(folder, int(args[0]), int(args[1]), floats(args[2]), floats(args[3]),
                  [int(v) for v in floats(args[4])], int(args[5]))
    elif mode == "resize":
        resize(folder, int(args[0]), int(args[1]))
    elif mode == "space":
        space(folder, int(args[0]), int(args[1]), int(args[2]), float(args[3]), float(args[4]), float(args[5]),
              float(args[6]), int(args[7]), int(args[8]))
    elif mode == "octave":
        octave(folder, int(args[0]))
    elif mode == "face":
        face_crop(folder, args[0], int(args[1]), float(args[2]), float(args[3]), float(args[4]))
    else:
        sys.exit(f"unknown mode {mode}")


if __name__ == "__main__":
    main()
