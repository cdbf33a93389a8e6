#!/usr/bin/python3
"""Outside reference for the ridge period of a work image.

Usage: tile_period.py RAW WIDTH HEIGHT. RAW holds WIDTH x HEIGHT grey bytes,
rows top-down. For every whole 32 x 32 tile prints "tx ty period": the mean
is removed, a Hann window applied, the tile zero-padded to 128 x 128 and
transformed (numpy.fft.fft2); period = 128 / radius of the strongest
frequency with a period between 2.5 and 16 px.
"""
import sys

import numpy as np


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    img = np.fromfile(path, dtype=np.uint8).reshape(height, width).astype(np.float64)
    n, pad = 32, 128
    window = np.outer(np.hanning(n), np.hanning(n))
    f = np.fft.fftfreq(pad) * pad
    radius = np.hypot(f[:, None], f[None, :])
    with np.errstate(divide="ignore"):
        period = np.where(radius > 0, pad / np.where(radius > 0, radius, 1), np.inf)
    allowed = (period >= 2.5) & (period <= 16)
    for ty in range(height // n):
        for tx in range(width // n):
            tile = img[ty * n:(ty + 1) * n, tx * n:(tx + 1) * n]
            spectrum = np.abs(np.fft.fft2((tile - tile.mean()) * window, s=(pad, pad)))
            spectrum[~allowed] = 0
            k = np.unravel_index(np.argmax(spectrum), spectrum.shape)
            print(tx, ty, "%.3f" % period[k])


if __name__ == "__main__":
    main()
