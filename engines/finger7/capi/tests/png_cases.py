#!/usr/bin/python3
"""Writes PNG files of every colour type and depth into a folder, each with the
8-bit grey the engine's reader must give (NAME.grey, raw bytes) and the allowed
difference, listed in cases.txt as "NAME WIDTH HEIGHT TOLERANCE".

Colour: trunc(0.299 R + 0.587 G + 0.114 B) in single precision; 16-bit samples
keep their high byte; alpha without a background is dropped; with a background
(bKGD) the image is composited on it. Interlaced and chunk-level files come
from a small chunk writer of our own. Needs Debian's python3 with PIL and numpy.
usage: png_cases.py FOLDER
"""
import os
import struct
import sys
import zlib

import numpy as np
from PIL import Image

W, H = 23, 17
rng = np.random.default_rng(79)
out = sys.argv[1]
listing = []


def lum(rgb):
    f = rgb.astype(np.float32)
    v = np.float32(0.299) * f[..., 0] + np.float32(0.587) * f[..., 1]
    v = v + np.float32(0.114) * f[..., 2]
    return v.astype(np.uint8)


def save(name, image_or_bytes, grey, tolerance=0):
    path = os.path.join(out, name + ".png")
    if isinstance(image_or_bytes, bytes):
        open(path, "wb").write(image_or_bytes)
    else:
        image_or_bytes.save(path)
    open(os.path.join(out, name + ".grey"), "wb").write(np.asarray(grey, np.uint8).tobytes())
    listing.append("%s %d %d %d" % (name, grey.shape[1], grey.shape[0], tolerance))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def raw_png(samples, colour_type, depth, extra=b"", interlace=0):
    """samples: H x W x channels array of ints at the given depth (8 or 16)."""
    h, w = samples.shape[:2]
    fmt = ">u2" if depth == 16 else "u1"

    def rows(img):
        return b"".join(b"\0" + img[y].astype(fmt).tobytes() for y in range(img.shape[0]))

    if interlace:
        data = b""
        for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
                               (0, 1, 1, 2)):
            sub = samples[y0::dy, x0::dx]
            if sub.shape[0] and sub.shape[1]:
                data += rows(sub)
    else:
        data = rows(samples)
    ihdr = struct.pack(">IIBBBBB", w, h, depth, colour_type, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(data)) +
            chunk(b"IEND", b""))


grey = rng.integers(0, 256, (H, W), dtype=np.uint8)
rgb = rng.integers(0, 256, (H, W, 3), dtype=np.uint8)
alpha = rng.integers(0, 256, (H, W), dtype=np.uint8)
save("grey8", Image.fromarray(grey, "L"), grey)
grey16 = rng.integers(0, 65536, (H, W), dtype=np.uint16)
save("grey16", Image.fromarray(grey16.astype(np.uint16), "I;16"), (grey16 >> 8).astype(np.uint8))
bits = rng.integers(0, 2, (H, W), dtype=np.uint8)
save("grey1", Image.fromarray(bits * 255, "L").convert("1"), bits * 255)
save("rgb8", Image.fromarray(rgb, "RGB"), lum(rgb))
save("rgb16", raw_png(rgb.astype(np.uint16) * 257, 2, 16), lum(rgb))
palette = Image.fromarray(rgb, "RGB").quantize(16)
save("palette", palette, lum(np.asarray(palette.convert("RGB"))))
save("grey_alpha", Image.fromarray(np.dstack([grey, alpha]), "LA"), grey)
save("rgba", Image.fromarray(np.dstack([rgb, alpha]), "RGBA"), lum(rgb))
save("interlaced_grey", raw_png(grey[..., None], 0, 8, interlace=1), grey)
save("interlaced_rgb", raw_png(rgb, 2, 8, interlace=1), lum(rgb))
# tRNS on grey: one value transparent, composited on a background of 200.
trns_value = int(grey[0, 0])
trns = chunk(b"tRNS", struct.pack(">H", trns_value))
save("grey_trns", raw_png(grey[..., None], 0, 8, trns), grey)
composited = np.where(grey == trns_value, 200, grey).astype(np.uint8)
save("grey_trns_bkgd", raw_png(grey[..., None], 0, 8, trns + chunk(b"bKGD", struct.pack(">H", 200))), composited)
# Grey with alpha on a background of 30: alpha blend (tolerance for rounding).
blend = (grey.astype(np.float64) * alpha + 30.0 * (255 - alpha)) / 255.0
save("grey_alpha_bkgd", raw_png(np.dstack([grey, alpha]), 4, 8, chunk(b"bKGD", struct.pack(">H", 30))),
     np.round(blend).astype(np.uint8), 1)
# gAMA: 1/2.2 against the 2.2 screen leaves samples; 1.0 raises them by 1/2.2.
save("gamma_045455", raw_png(grey[..., None], 0, 8, chunk(b"gAMA", struct.pack(">I", 45455))), grey, 1)
raised = np.round(255.0 * (grey / 255.0) ** (1 / 2.2)).astype(np.uint8)
save("gamma_1", raw_png(grey[..., None], 0, 8, chunk(b"gAMA", struct.pack(">I", 100000))), raised, 1)
open(os.path.join(out, "cases.txt"), "w").write("\n".join(listing) + "\n")
