#!/usr/bin/python3
"""Depth files written from their layouts, and what a reader must make of them.

  depth_files.py fixtures DIR   writes the files into DIR and prints, as JSON,
                                per file the grid a reader must give: width,
                                height and per pixel (row-major) flag, X, Y, Z.
  depth_files.py filter DIR     writes DIR/noisy.abs (a seeded grid with spikes)
                                and prints the flags that the measurement-error
                                filter must leave for the cases of CASES, with
                                the window median from scipy.ndimage.
"""
import gzip
import json
import math
import os
import shutil
import struct
import subprocess
import sys

import numpy as np


def abs_text(rows, cols, flags, xs, ys, zs):
    lines = ["%d rows %d columns pixels (flag X Y Z): " % (rows, cols)]
    for values, fmt in ((flags, "%d"), (xs, "%.6g"), (ys, "%.6g"), (zs, "%.6g")):
        for r in range(rows):
            lines.append(" ".join(fmt % values[r * cols + c] for c in range(cols)))
    return "\n".join(lines) + "\n"


def abs_grid(rows, cols, flags, xs, ys, zs):
    f32 = lambda v: float(np.float32(v))
    out = {"width": cols, "height": rows, "valid": [], "x": [], "y": [], "z": []}
    for i in range(rows * cols):
        valid = flags[i] & 0xFF
        if valid != 1:
            out["valid"].append(0)
            out["x"].append(0.0)
            out["y"].append(0.0)
            out["z"].append(0.0)
            continue
        out["valid"].append(1)
        out["x"].append(f32(float("%.6g" % xs[i])))
        out["y"].append(-f32(float("%.6g" % ys[i])))
        out["z"].append(-f32(float("%.6g" % zs[i])))
    return out


def header(n1, n2, v):
    return b"H" * 120 + struct.pack("<iii", n1, n2, v)


def f32(v):
    return float(np.float32(v))


def fixtures(folder):
    grids = {}
    # ABS: flag 2 and flag 0 pixels end up invalid and zeroed; a 3 x 4 grid.
    rows, cols = 3, 4
    flags = [1, 1, 2, 1, 0, 1, 1, 1, 1, 257, 1, 1]
    xs = [0.5 * i for i in range(12)]
    ys = [10 + i for i in range(12)]
    zs = [100.25 + i for i in range(12)]
    text = abs_text(rows, cols, flags, xs, ys, zs)
    with open(os.path.join(folder, "face.abs"), "w") as f:
        f.write(text)
    with open(os.path.join(folder, "face_crlf.abs"), "w", newline="") as f:
        f.write(text.replace("\n", "\r\n"))
    with gzip.open(os.path.join(folder, "face.abs.gz"), "wt") as f:
        f.write(text)
    if shutil.which("compress"):
        with open(os.path.join(folder, "face.abs"), "rb") as src, open(os.path.join(folder, "face.abs.Z"), "wb") as dst:
            subprocess.run(["compress", "-c"], stdin=src, stdout=dst, check=True)
    grid = abs_grid(rows, cols, flags, xs, ys, zs)
    for name in ("face.abs", "face_crlf.abs", "face.abs.gz", "face.abs.Z"):
        grids[name] = grid

    # 3DV with V = 3 and V = 4: records column by column; flag from Z > 1.1.
    for v in (3, 4):
        n1, n2 = 3, 2
        body = b""
        g = {"width": n1, "height": n2, "valid": [0] * 6, "x": [0.0] * 6, "y": [0.0] * 6, "z": [0.0] * 6}
        for i in range(n1):
            for j in range(n2):
                x, y, z = 1.5 * i, -2.0 * j, [0.5, 1.1, 2.0, float("nan"), 7.0, 1.2][i * n2 + j]
                body += struct.pack("<fff", x, y, z) + (struct.pack("<f", 99.0) if v == 4 else b"")
                p = j * n1 + i
                g["valid"][p] = 1 if z > 1.1 else 0
                g["x"][p], g["y"][p], g["z"][p] = f32(x), f32(y), None if math.isnan(z) else f32(z)
        name = "v%d.3d" % v
        with open(os.path.join(folder, name), "wb") as f:
            f.write(header(n1, n2, v) + body)
        grids[name] = g

    # 3DR, N1 = 2, N2 = 3: a 3 x 2 image turned a quarter.
    n1, n2 = 2, 3
    body = b""
    g = {"width": n2, "height": n1, "valid": [0] * 6, "x": [0.0] * 6, "y": [0.0] * 6, "z": [0.0] * 6}
    for j in range(n2):
        for i in range(n1):
            x, y, z = 10.0 + i, 20.0 + j, 1.0 + j + i
            body += struct.pack("<fff", x, y, z)
            p = i * n2 + (n2 - 1 - j)
            g["valid"][p] = 1 if z > 1.1 else 0
            g["x"][p], g["y"][p], g["z"][p] = -f32(y), f32(x), -f32(z)
    with open(os.path.join(folder, "turned.3dr"), "wb") as f:
        f.write(header(n1, n2, 3) + body)
    grids["turned.3dr"] = g

    # 3DS: 13-byte records with their own flag, row by row.
    n1, n2 = 2, 2
    body = b""
    g = {"width": n1, "height": n2, "valid": [], "x": [], "y": [], "z": []}
    for j in range(n2):
        for i in range(n1):
            x, y, z, flag = 0.25 * i, 0.5 * j, 3.0 + i + j, [1, 0, 7, 1][j * n1 + i]
            body += struct.pack("<fffB", x, y, z, flag)
            g["valid"].append(flag)
            g["x"].append(f32(x))
            g["y"].append(f32(y))
            g["z"].append(f32(z))
    with open(os.path.join(folder, "flags.3ds"), "wb") as f:
        f.write(header(n1, n2, 4) + body)
    grids["flags.3ds"] = g
    print(json.dumps(grids))


# threshold, mask width, mask height
CASES = [(0.5, 3, 3), (1.0, 5, 3), (0.25, 3, 5), (2.0, 7, 7)]


def filter_reference(folder):
    from scipy import ndimage

    rng = np.random.default_rng(130)
    rows, cols = 24, 32
    yy, xx = np.mgrid[0:rows, 0:cols]
    z = 500.0 + 0.8 * xx + 0.3 * yy + rng.normal(0.0, 0.5, (rows, cols))
    spikes = rng.choice(rows * cols, 25, replace=False)
    z.flat[spikes] += rng.choice([-1, 1], 25) * rng.uniform(20, 80, 25)
    flags = np.ones((rows, cols), dtype=np.int64)
    flags.flat[rng.choice(rows * cols, 30, replace=False)] = 0
    xs = rng.uniform(-50, 50, rows * cols)
    ys = rng.uniform(-50, 50, rows * cols)
    zs = [float("%.6g" % v) for v in z.flatten()]
    with open(os.path.join(folder, "noisy.abs"), "w") as f:
        f.write(abs_text(rows, cols, list(flags.flatten()), list(xs), list(ys), zs))

    valid = flags.flatten().astype(np.uint8)
    depth = np.where(valid != 0, -np.array(zs, dtype=np.float32), np.float32(0)).astype(np.float32)
    out = []
    for threshold, mw, mh in CASES:
        sel = depth[valid != 0].astype(np.float64)
        mean, std = sel.mean(), sel.std()
        if std == 0:
            std = 0.00001
        scale = np.float32(2000.0 / std)
        wrapped = math.fmod(math.trunc(float(scale)), 65536.0)
        if wrapped >= 32768:
            wrapped -= 65536
        t = np.float32(np.float32(wrapped) * np.float32(threshold))
        limit = int(np.int16(math.trunc(float(np.float32(t + np.float32(0.5))))))
        d = ((depth - np.float32(mean)) * scale).astype(np.float32)
        d16 = np.rint(np.clip(d, -30000, 30000)).astype(np.int16).reshape(rows, cols)
        med = np.zeros_like(d16)
        full = ndimage.median_filter(d16, size=(mh, mw))
        med[mh // 2:rows - mh + mh // 2 + 1, mw // 2:cols - mw + mw // 2 + 1] = \
            full[mh // 2:rows - mh + mh // 2 + 1, mw // 2:cols - mw + mw // 2 + 1]
        e = np.minimum(np.abs(np.clip(d16.astype(np.int32) - med.astype(np.int32), -32768, 32767)), 32767)
        f = np.where(e < limit, 1, np.where(e > limit, 0, limit))
        f = np.clip(f, 0, 255).astype(np.uint8).flatten()
        out.append("".join(str(int(v)) for v in (valid & f)))
    print(json.dumps({"cases": CASES, "flags": out}))


if __name__ == "__main__":
    {"fixtures": fixtures, "filter": filter_reference}[sys.argv[1]](sys.argv[2])
