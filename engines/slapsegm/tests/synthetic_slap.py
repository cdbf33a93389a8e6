"""Seeded synthetic slap images for the finger finder tests.

stdin: "seed width height path [noise]" on the first line, then one line per finger:
"cx cy across along tilt [core]" (centre, full width across the finger and
length along it in pixels, tilt of the finger's top edge in degrees, y
downwards, and how far above the centre the core lies as a share of the
length, 0.1 unless given). Each finger is an ellipse of whorl ridges
(period 10 px) around its core, drawn on a light background with Gaussian noise (sigma 6 unless given). The image is
written to path as raw bytes, row by row.
"""
import sys

import numpy as np


def main():
    lines = sys.stdin.read().split("\n")
    first = lines[0].split()
    seed, width, height, path = first[:4]
    noise = float(first[4]) if len(first) > 4 else 6.0
    width, height = int(width), int(height)
    rng = np.random.default_rng(int(seed))
    image = 215.0 + rng.normal(0.0, noise, (height, width))
    for line in lines[1:]:
        if not line.strip():
            continue
        values = list(map(float, line.split()))
        cx, cy, across, along, tilt = values[:5]
        core = values[5] if len(values) > 5 else 0.1
        t = np.radians(tilt)
        reach = int(max(across, along) / 2) + 2
        x0, x1 = max(int(cx) - reach, 0), min(int(cx) + reach + 1, width)
        y0, y1 = max(int(cy) - reach, 0), min(int(cy) + reach + 1, height)
        if x0 >= x1 or y0 >= y1:
            continue
        ys, xs = np.mgrid[y0:y1, x0:x1].astype(float)
        # finger frame: u along the top edge, v down the finger's axis
        dx, dy = xs - cx, ys - cy
        u = dx * np.cos(t) + dy * np.sin(t)
        v = -dx * np.sin(t) + dy * np.cos(t)
        inside = (u / (across / 2)) ** 2 + (v / (along / 2)) ** 2
        core_v = -core * along
        r = np.sqrt(u ** 2 + ((v - core_v) / 1.3) ** 2)
        ridges = 0.5 + 0.5 * np.cos(2 * np.pi * r / 10.0)
        finger = 50.0 + 150.0 * ridges + rng.normal(0.0, 8.0, ridges.shape)
        edge = np.clip((1.0 - inside) * 8.0, 0.0, 1.0)
        part = image[y0:y1, x0:x1]
        image[y0:y1, x0:x1] = part * (1.0 - edge) + finger * edge
    np.clip(image, 0, 255).astype(np.uint8).tofile(path)


main()
