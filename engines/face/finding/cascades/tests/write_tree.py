#!/usr/bin/python3
"""Writes a detector tree table from a text dump, using only the documented
layout: header "CVTB", u16 version 1, u16 kind 1, u32 payload length,
u32 CRC-32; then node by node: i32 node, i32 stages; per stage: i32 features,
i32 outputs, thresholds; per feature: seven i32 fields and its votes.

usage: write_tree.py <dump.txt> <out.cvtb>
dump: line 1 features "c x y w h s2 s3" separated by ";", line 2 votes,
line 3 thresholds (space separated)."""
import struct
import sys
import zlib

OUTER = [16, 20, 20, 24, 28, 32, 36, 40, 44, 52]
MIDDLE = [16, 20, 24, 28, 32, 36, 40, 44, 48, 52]
NODES = [
    (0, OUTER, 1), (1, OUTER, 1), (2, OUTER, 1), (3, MIDDLE, 1),
    (4, [16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60], 1), (5, MIDDLE, 1),
    (6, [20, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60], 1),
    (7, [20, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64], 1),
    (15, [16, 16], 3), (16, [16, 16], 3), (19, [12, 16, 16], 2),
    (20, [12, 16, 16, 20, 20], 3), (22, [4, 8, 12], 3),
]


def main():
    with open(sys.argv[1]) as f:
        lines = f.read().split("\n")
    features = [[int(v) for v in item.split()] for item in lines[0].split(";") if item.strip()]
    votes = [int(v) for v in lines[1].split()]
    thresholds = [int(v) for v in lines[2].split()]
    out = bytearray()
    fi = vi = ti = 0
    for node, stages, last_outputs in NODES:
        out += struct.pack("<ii", node, len(stages))
        for s, count in enumerate(stages):
            outputs = last_outputs if s == len(stages) - 1 else 1
            out += struct.pack("<ii", count, outputs)
            out += struct.pack("<%di" % outputs, *thresholds[ti:ti + outputs])
            ti += outputs
            for _ in range(count):
                out += struct.pack("<7i", *features[fi])
                fi += 1
                out += struct.pack("<%dh" % (32 * outputs), *votes[vi:vi + 32 * outputs])
                vi += 32 * outputs
    assert fi == len(features) and vi == len(votes) and ti == len(thresholds)
    header = b"CVTB" + struct.pack("<HHII", 1, 1, len(out), zlib.crc32(bytes(out)) & 0xFFFFFFFF)
    with open(sys.argv[2], "wb") as f:
        f.write(header + bytes(out))


if __name__ == "__main__":
    main()
