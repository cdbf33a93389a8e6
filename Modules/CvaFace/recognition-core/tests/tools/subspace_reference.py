#!/usr/bin/python3
"""Subspace data file writer and block projection in numpy, from the file
layout and the projection steps: writes subspace.bin and vectors.bin into the
folder given and prints the expected results as JSON."""
import json
import struct
import sys

import numpy as np

folder = sys.argv[1]
rng = np.random.default_rng(62)
widths = [7, 12, 5]
heights = [4, 9, 3]
means = [rng.normal(size=w).astype(np.float32) for w in widths]
mats = [rng.normal(size=(h, w)).astype(np.float32) for w, h in zip(widths, heights)]
with open(folder + "/subspace.bin", "wb") as f:
    for mean, m in zip(means, mats):
        f.write(struct.pack("<i", len(mean)))
        f.write(struct.pack("<%df" % len(mean), *mean))
        f.write(struct.pack("<ii", m.shape[1], m.shape[0]))
        f.write(struct.pack("<%df" % m.size, *m.reshape(-1)))

v = rng.normal(size=sum(widths) + 2).astype(np.float32)
a = rng.normal(size=41).astype(np.float32)
b = rng.normal(size=45).astype(np.float32)
with open(folder + "/vectors.bin", "wb") as f:
    for vec in (v, a, b):
        f.write(struct.pack("<i", len(vec)))
        f.write(struct.pack("<%df" % len(vec), *vec))


def quantize(e, rounding):
    e = np.floor(e + 0.5) if rounding else e
    return np.where(e > 127, 127, np.where(~(e > -127), -127, np.trunc(e))).astype(np.int64)


def project(x, pack, limit):
    blocks = len(mats)
    if limit:
        limit //= blocks
        if pack:
            limit *= 2
    parts, s = [], 0
    for mean, m in zip(means, mats):
        w = m.shape[1]
        p = m.astype(np.float64) @ (v[s:s + w].astype(np.float64) - mean)
        s += w
        if limit and limit < len(p):
            p = p[:limit]
        parts.append(p / np.linalg.norm(p))
    e = np.concatenate(parts) * (127.0 if x == 0 else 127.0 / x)
    if not pack:
        return quantize(e, False).tolist()
    q = quantize(e + 8, True)
    return [int(q[2 * i] >> 4) for i in range(len(q) // 2)] + [int(q[2 * i + 1] >> 4) for i in range(len(q) // 2)]


print(json.dumps({
    "unpacked": project(0.16, False, 0),
    "unpackedScale0": project(0.0, False, 6),
    "packedNibbles": project(0.5, True, 12),
    "correlation": float(np.dot(a.astype(np.float64), b[:41]) / (np.linalg.norm(a) * np.linalg.norm(b))),
}))
