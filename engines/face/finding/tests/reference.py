"""Outside references for the face finding tests, computed with numpy.

Usage: reference.py <command> <folder> [arguments]; files are raw little-endian.
  knots                 writes knots.i32: round(1024 tanh((i - 14) / 4)), i = 0..28
  gray W H BPP          reads pixels.u8, writes gray.u8 (BT.601 weights in Q16)
  integral W H          reads image.u8, writes sums.u32 and squares.u32 (cumulative sums mod 2^32)
  plane N               reads windows.i16 (N x 400 values 0..255), writes vector.i16 and
                        portable.i16: the lighting-plane removal by its vector and portable rules
"""
import sys

import numpy as np


def knots(folder):
    values = np.array([round(1024 * np.tanh((i - 14) / 4)) for i in range(29)], dtype='<i4')
    values.tofile(f'{folder}/knots.i32')


def gray(folder, width, height, bpp):
    pixels = np.fromfile(f'{folder}/pixels.u8', dtype=np.uint8).reshape(height * width, bpp).astype(np.uint64)
    values = (19595 * pixels[:, 0] + 38470 * pixels[:, 1] + 7471 * pixels[:, 2]) >> 16
    values.astype(np.uint8).tofile(f'{folder}/gray.u8')


def integral(folder, width, height):
    image = np.fromfile(f'{folder}/image.u8', dtype=np.uint8).reshape(height, width).astype(np.uint64)
    for name, values in (('sums', image), ('squares', image * image)):
        # uint64 cumulative sums stay exact (at most 2^31 pixels of 65025), then mod 2^32.
        total = np.cumsum(np.cumsum(values, axis=0), axis=1) % (1 << 32)
        total.astype('<u4').tofile(f'{folder}/{name}.u32')


def trunc_div(a, b):
    """Division truncating toward zero, as C does."""
    q = np.abs(a) // np.abs(b)
    return np.where((a < 0) != (b < 0), -q, q)


def plane(folder, count):
    windows = np.fromfile(f'{folder}/windows.i16', dtype='<i2').reshape(count, 400).astype(np.int64)
    y, x = np.divmod(np.arange(400, dtype=np.int64), 20)
    s = windows.sum(axis=1)
    sx = (windows * x).sum(axis=1)
    sy = (windows * y).sum(axis=1)

    def slope(moment, divisor):
        return trunc_div(((400 * moment - 3800 * s) >> 10) * 5195, divisor)

    def apply(gx, gy, offset):
        def wrap16(v):
            return ((v + 32768) & 0xFFFF) - 32768
        tx = (wrap16(gx)[:, None] * x) >> 7
        ty = (wrap16(gy)[:, None] * y) >> 7
        level = wrap16(wrap16(offset)[:, None] + tx + ty)
        return np.clip(wrap16(windows - level), 0, 255).astype('<i2')

    gx, gy = slope(sx, 210844), slope(sy, 210844)
    offset = (((s - (((gx + gy) * 3800) >> 7)) * 41) >> 14) - 128
    apply(gx, gy, offset).tofile(f'{folder}/vector.i16')
    gx, gy = slope(sx, 210843), slope(sy, 210843)
    offset = trunc_div(s - ((gy * 3800) >> 7) - ((gx * 3800) >> 7), np.int64(400)) - 128
    apply(gx, gy, offset).tofile(f'{folder}/portable.i16')


def main():
    command, folder, *rest = sys.argv[1:]
    numbers = [int(v) for v in rest]
    {'knots': knots, 'gray': gray, 'integral': integral, 'plane': plane}[command](folder, *numbers)


if __name__ == '__main__':
    main()
