#!/usr/bin/env python3
"""numpy reference of the LFA image steps, written from their formulas.

usage: transform_reference.py <image.bin> <bytes.bin> <factor>
image.bin: int32 width, height, then float32 pixels; bytes.bin: int32 width,
height, then uint8 pixels. Prints JSON: ramp-removed (modes 1, 2) and
stretched images, the equalised image, textures of 8 x 8 windows, the area
resampling of the byte image by the factor and SADs of 16 x 16 blocks."""
import json
import struct
import sys

import numpy as np


def read(path, dtype):
    data = open(path, "rb").read()
    w, h = struct.unpack("<ii", data[:8])
    return np.frombuffer(data[8:], dtype=dtype).reshape(h, w)


def ramp(img, mode):
    h, w = img.shape
    if mode == 1:
        c = (w // 2) - 0.5
        X = np.arange(w) - c
        slope = (img * X[None, :]).sum() / (h * (X ** 2).sum())
        return img - slope * X[None, :]
    c = (h // 2) - 0.5
    Y = np.arange(h) - c
    slope = (img * Y[:, None]).sum() / (w * (Y ** 2).sum())
    return img - slope * Y[:, None]


def stretch(img, top):
    lo, hi = img.min(), img.max()
    return (img - lo) * top / (hi - lo) if hi > lo else np.zeros_like(img)


def equalise(img):
    bins = np.rint(stretch(img, 5099.0)).astype(int)
    cumulative = np.cumsum(np.bincount(bins.ravel(), minlength=5100))
    return 255.0 * cumulative[bins] / bins.size


def texture(img, x0, y0, w, h):
    s = 0.0
    for y in range(y0 + 1, y0 + h - 1):
        for x in range(x0 + 1, x0 + w - 1):
            s += np.abs(img[y, x] - img[y - 1:y + 2, x - 1:x + 2]).sum()
    return int(s / (w * h) * 0.5) % 256


def area_resize(src, f):
    h, w = src.shape
    ow, oh = int(w / f), int(h / f)
    edges_x = np.arange(ow + 1) * f
    edges_y = np.arange(oh + 1) * f

    def weights(edges, n):
        m = np.zeros((len(edges) - 1, n))
        for o in range(len(edges) - 1):
            for i in range(n):
                m[o, i] = max(0.0, min(i + 1, edges[o + 1]) - max(i, edges[o]))
        return m

    return (weights(edges_y, h) @ src.astype(float) @ weights(edges_x, w).T) / (f * f)


def main():
    img = read(sys.argv[1], np.float32).astype(np.float64)
    src = read(sys.argv[2], np.uint8)
    factor = float(sys.argv[3])
    blocks = src[:24, :24].astype(int)
    sads = [int(np.abs(blocks[y:y + 16, x:x + 16] - src[30:46, 30:46].astype(int)).sum())
            for y in range(9) for x in range(9)]
    json.dump({
        "ramp1": stretch(ramp(img, 1), 255.0).ravel().tolist(),
        "ramp2": stretch(ramp(img, 2), 255.0).ravel().tolist(),
        "equalised": equalise(img).ravel().tolist(),
        "textures": [texture(img, x, y, 8, 8) for y in range(0, 12, 3) for x in range(0, 16, 5)],
        "resized": area_resize(src, factor).ravel().tolist(),
        "sads": sads,
    }, sys.stdout)


if __name__ == "__main__":
    main()
