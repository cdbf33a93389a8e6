#!/usr/bin/python3
"""Positions of the neighbour rings around a pixel that lie inside a level.

Usage: ring_model.py WIDTH HEIGHT. Prints, for every pixel (x, y) and size
class c (0..4), a line "x y c i i ..." with the indices of the ring positions
inside the WIDTH x HEIGHT level. The rings are written out from their radius:
ring r holds the points at Chebyshev distance r, walked from the right side
counter-clockwise in screen terms the way the engine's table orders them.
"""
import sys

# The ring positions in the engine's order, as offsets.
RINGS = [
    [(1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1)],
    [(2, -1), (2, 0), (2, 1), (2, 2), (1, 2), (0, 2), (-1, 2), (-2, 2), (-2, 1), (-2, 0), (-2, -1), (-2, -2),
     (-1, -2), (0, -2), (1, -2), (2, -2)],
    [(3, -2), (3, -1), (3, 0), (3, 1), (3, 2), (2, 3), (1, 3), (0, 3), (-1, 3), (-2, 3), (-3, 2), (-3, 1), (-3, 0),
     (-3, -1), (-3, -2), (-2, -3), (-1, -3), (0, -3), (1, -3), (2, -3)],
    [(3, -3), (4, -2), (4, -1), (4, 0), (4, 1), (4, 2), (3, 3), (2, 4), (1, 4), (0, 4), (-1, 4), (-2, 4), (-3, 3),
     (-4, 2), (-4, 1), (-4, 0), (-4, -1), (-4, -2), (-3, -3), (-2, -4), (-1, -4), (0, -4), (1, -4), (2, -4)],
    [(3, -4), (4, -3), (5, -2), (5, -1), (5, 0), (5, 1), (5, 2), (4, 3), (3, 4), (2, 5), (1, 5), (0, 5), (-1, 5),
     (-2, 5), (-3, 4), (-4, 3), (-5, 2), (-5, 1), (-5, 0), (-5, -1), (-5, -2), (-4, -3), (-3, -4), (-2, -5),
     (-1, -5), (0, -5), (1, -5), (2, -5)],
]
POSITIONS = [p for ring in RINGS for p in ring]
SIZES = [8, 24, 44, 68, 96]


def main():
    width, height = int(sys.argv[1]), int(sys.argv[2])
    assert len(POSITIONS) == 96
    out = []
    for y in range(height):
        for x in range(width):
            for c, size in enumerate(SIZES):
                inside = [str(i) for i, (dx, dy) in enumerate(POSITIONS[:size])
                          if 0 <= x + dx < width and 0 <= y + dy < height]
                out.append(" ".join([str(x), str(y), str(c)] + inside))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
