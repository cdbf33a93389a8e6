#!/usr/bin/env python3
"""Reads LFA gallery-set and probe streams field by field from their layouts,
reports what it found as JSON and writes the stream again from the unpacked
pixel values.

usage: lfa_stream_reference.py gallery|probe <patches.json> <in> <out>
patches.json: a list of {width, height, marginX, marginY, bits, twoBit, textureWeight}.
"""
import json
import struct
import sys


class Cursor:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        if n < 0 or self.at + n > len(self.data):
            raise ValueError("short stream at %d (+%d of %d)" % (self.at, n, len(self.data)))
        chunk = self.data[self.at:self.at + n]
        self.at += n
        return chunk

    def int32(self):
        return struct.unpack("<i", self.take(4))[0]


def unpack_row(row, bits, width):
    per = 8 // bits
    values = []
    for byte in row:
        for k in range(per):
            values.append((byte >> (8 - bits * (k + 1))) & ((1 << bits) - 1))
    return values[:width]


def pack_row(values, bits):
    per = 8 // bits
    out = bytearray()
    for i in range(0, len(values), per):
        byte = 0
        for k in range(per):
            v = values[i + k] if i + k < len(values) else 0
            byte |= v << (8 - bits * (k + 1))
        out.append(byte)
    return bytes(out)


def read_feature(cur, p, probe):
    b = 2 if p["twoBit"] else p["bits"]
    w = p["width"] + (2 * p["marginX"] if probe else 0)
    h = p["height"] + (2 * p["marginY"] if probe else 0)
    count = cur.int32()
    if count < 0 or count > 4:
        raise ValueError("block count %d" % count)
    feature_blocks = count // 2 if p["textureWeight"] > 0 else count
    row_bytes = (b * w + 7) // 8
    blocks = []
    for k in range(count):
        if k < feature_blocks:
            rows = [cur.take(row_bytes) for _ in range(h)]
            blocks.append(("pixels", [unpack_row(r, b, w) if b != 8 else list(r) for r in rows]))
        else:
            side = (2 * p["marginX"] + 1, 2 * p["marginY"] + 1) if probe else (1, 1)
            blocks.append(("texture", [list(cur.take(side[0])) for _ in range(side[1])]))
    return blocks


def write_feature(out, blocks, p):
    b = 2 if p["twoBit"] else p["bits"]
    out += struct.pack("<i", len(blocks))
    for kind, rows in blocks:
        for r in rows:
            out += pack_row(r, b) if kind == "pixels" and b != 8 else bytes(r)


def main():
    mode, patches_file, in_file, out_file = sys.argv[1:5]
    patches = json.load(open(patches_file))
    cur = Cursor(open(in_file, "rb").read())
    probe = mode == "probe"
    sets = cur.int32() if probe else 1
    parsed = [[read_feature(cur, p, probe) for p in patches] for _ in range(sets)]
    if cur.at != len(cur.data):
        raise ValueError("%d bytes left over" % (len(cur.data) - cur.at))
    out = bytearray()
    if probe:
        out += struct.pack("<i", sets)
    for features in parsed:
        for blocks, p in zip(features, patches):
            write_feature(out, blocks, p)
    open(out_file, "wb").write(out)
    first = parsed[0][0]
    json.dump({
        "sets": sets,
        "blockCounts": [len(f) for f in parsed[0]],
        "firstBlockSum": sum(sum(r) for r in first[0][1]),
        "firstRow": first[0][1][0],
        "lastTexture": parsed[-1][-1][-1][1] if parsed[-1][-1][-1][0] == "texture" else None,
    }, sys.stdout)


if __name__ == "__main__":
    main()
