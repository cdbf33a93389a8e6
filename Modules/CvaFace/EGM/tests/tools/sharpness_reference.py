"""Writes a 128 x 128 synthetic face-like disc blurred with Gaussian sigma
0, 1, 2, 3, 4 (scipy) as raw grey files and prints the numpy sharpness of
each: window, mean removal, |FFT| / N, rings 1..55 of log10(ring mean / total),
(tanh((S + 225) / 10) + 1) / 2.

usage: sharpness_reference.py <folder>"""
import sys

import numpy as np
from scipy import ndimage

folder = sys.argv[1]
rng = np.random.default_rng(112)
y, x = np.mgrid[0:128, 0:128]
# A bright face disc with an eye-sized spot on a darker background, light noise.
base = (60 + 120 * (((x - 64) ** 2 + (y - 60) ** 2) < 40 ** 2) + 30 * (((x - 50) ** 2 + (y - 50) ** 2) < 6 ** 2)
        + rng.normal(0, 2, (128, 128)))
i, j = np.mgrid[0:128, 0:128]
window = (np.cos((i - 64) * np.float32(np.pi) / 128) * np.cos((j - 64) * np.float32(np.pi) / 128)).astype(np.float32)
rings = np.floor(np.sqrt(((i - 64) ** 2 + (j - 64) ** 2).astype(np.float32)) + np.float32(0.5)).astype(int)
counts = np.bincount(rings.ravel(), minlength=92)


def sharpness(pixels):
    image = pixels.astype(np.float32) * window
    image = image - np.float32(image.astype(np.float64).mean())
    magnitude = np.abs(np.fft.fft2(image.astype(np.float64)) / 16384.0)
    magnitude = np.fft.fftshift(magnitude)
    total = magnitude.sum()
    sums = np.bincount(rings.ravel(), weights=magnitude.ravel(), minlength=92)
    s = np.sum(np.log10(sums[1:56] / counts[1:56] / total))
    return (np.tanh((s + 225) / 10) + 1) * 0.5


for sigma in range(5):
    pixels = np.clip(np.rint(ndimage.gaussian_filter(base, sigma) if sigma else base), 0, 255).astype(np.uint8)
    pixels.tofile("%s/blur%d.raw" % (folder, sigma))
    print("%.9g" % sharpness(pixels))
