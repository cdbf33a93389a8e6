#!/usr/bin/python3
"""Writes 16-bit and 8-bit PNG files with the 16-bit grey the engine's wide
reader must give (NAME.u16, little-endian), listed in cases.txt as
"NAME WIDTH HEIGHT". Colour: trunc(0.299 R + 0.587 G + 0.114 B) in single
precision on the 16-bit samples. Needs Debian's python3 with PIL and numpy.
usage: png16_cases.py FOLDER
"""
import os
import struct
import sys
import zlib

import numpy as np
from PIL import Image

W, H = 19, 13
rng = np.random.default_rng(1679)
out = sys.argv[1]
listing = []


def save(name, data, grey):
    open(os.path.join(out, name + ".png"), "wb").write(data)
    open(os.path.join(out, name + ".u16"), "wb").write(np.asarray(grey, "<u2").tobytes())
    listing.append("%s %d %d" % (name, grey.shape[1], grey.shape[0]))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def raw_png(samples, colour_type):
    h, w = samples.shape[:2]
    rows = b"".join(b"\0" + samples[y].astype(">u2").tobytes() for y in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 16, colour_type, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


grey16 = rng.integers(0, 65536, (H, W), dtype=np.uint16)
save("grey16", raw_png(grey16, 0), grey16)

rgb16 = rng.integers(0, 65536, (H, W, 3), dtype=np.uint16)
f = rgb16.astype(np.float32)
lum = np.float32(0.299) * f[..., 0] + np.float32(0.587) * f[..., 1]
lum = (lum + np.float32(0.114) * f[..., 2]).astype(np.uint16)
save("rgb16", raw_png(rgb16, 2), lum)

grey8 = rng.integers(0, 256, (H, W), dtype=np.uint8)
path = os.path.join(out, "grey8.tmp.png")
Image.fromarray(grey8, "L").save(path)
save("grey8", open(path, "rb").read(), grey8.astype(np.uint16))
os.remove(path)

open(os.path.join(out, "cases.txt"), "w").write("\n".join(listing) + "\n")
