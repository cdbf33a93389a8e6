#!/usr/bin/env python3
"""Reference values for the matcher's tables and sorts.

tables              lines "atan i degrees", "cos i value", "sqrt s value", "bits i value"
ints v...           the values sorted by a stable descending bubble sort
pairs e...          the gaps, then the entries shell-sorted by their low signed 16 bits
"""
import math
import sys


def key(e):
    k = e & 0xFFFF
    return k - 0x10000 if k >= 0x8000 else k


def shell(entries):
    n = len(entries)
    gaps = []
    if n < 2:
        return gaps, entries
    g, h = n // 2, n
    while g != 0:
        q = g // 2
        g = g // 2
        if h < 15:
            q = g // 2
        h = 2 * q + 1
        gaps.append(h)
        for p in range(0, n - h):
            k = p
            while k >= 0 and key(entries[k]) < key(entries[k + h]):
                entries[k], entries[k + h] = entries[k + h], entries[k]
                k -= h
    return gaps, entries


def bubble(values):
    n = len(values)
    for end in range(n - 1, 0, -1):
        for i in range(end):
            if values[i] < values[i + 1]:
                values[i], values[i + 1] = values[i + 1], values[i]
    return values


def main():
    mode = sys.argv[1]
    if mode == "tables":
        for i in range(130):
            print("atan", i, repr(math.degrees(math.atan(i / 128))))
        for i in range(91):
            print("cos", i, math.floor(math.cos(math.radians(i)) * 2**20))
        for s in range(9872):
            print("sqrt", s, int(math.sqrt(s) + 0.4))
        for i in range(256):
            print("bits", i, bin(i).count("1"))
    elif mode == "ints":
        print(" ".join(str(v) for v in bubble([int(v) for v in sys.argv[2:]])))
    elif mode == "pairs":
        gaps, entries = shell([int(v) for v in sys.argv[2:]])
        print(" ".join(str(g) for g in gaps))
        print(" ".join(str(v) for v in entries))


if __name__ == "__main__":
    main()
