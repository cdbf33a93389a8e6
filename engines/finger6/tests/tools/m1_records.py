#!/usr/bin/python3
"""Writes each INCITS 378 ("M1") minutiae set of an ANSI/NIST transaction's
Type-9 records (fields 9.126..9.140) as a one-view INCITS 378 record without
extended data (m1-K.ansi) and with the ridge counts of 9.138 (eight triples a
minutia, the neighbour 255 written as 0) and the core (with angle) and delta
(without) of 9.139, 9.140 (m1-K.ansiext); prints "set K COUNT CORE_X CORE_Y CORE_ANGLE".

  m1_records.py TRANSACTION OUTDIR
"""
import os
import struct
import sys


def type9_records(data):
    at, out = 0, []
    while at < len(data):
        head = data[at : at + 32]
        colon = head.index(b":")
        end = min(i for i in (head.find(b"\x1d"), head.find(b"\x1c"), len(head)) if i >= 0)
        length = int(head[colon + 1 : end])
        if length <= 0:
            sys.exit("record length %d at %d" % (length, at))
        if head.startswith(b"9."):
            fields = {}
            for field in data[at : at + length].rstrip(b"\x1c").split(b"\x1d"):
                tag, _, value = field.partition(b":")
                fields[int(tag.split(b".")[1])] = [item.split(b"\x1f") for item in value.split(b"\x1e")]
            if 137 in fields:
                out.append(fields)
        at += length
    return out


def record(f, extended):
    number = lambda tag, item=0, sub=0: int(f[tag][item][sub])
    ppcm = number(131) if number(130) == 2 else int(number(131) / 2.54 + 0.5)
    minutiae = f[137][: number(136)]
    body = b""
    for item in minutiae:
        x, y, theta, kind, quality = (int(v) for v in item[1:6])
        body += struct.pack(">HHBB", kind << 14 | x, y, theta, quality)
    ext = b""
    if extended:
        triples = b"".join(struct.pack(">BBB", int(t[0]), 0 if int(t[1]) == 255 else int(t[1]), int(t[2])) for t in f[138][1:])
        ridge = struct.pack(">HHB", 1, 5 + len(triples), 2) + triples
        cx, cy, angle = (int(v) for v in f[139][0][:3])
        dx, dy = (int(v) for v in f[140][0][:2])
        core = struct.pack(">HHBHHBBHH", 2, 15, 0x41, cx, cy, angle, 0x01, dx, dy)
        ext = ridge + core
    length = 32 + len(body) + len(ext)
    head = b"FMR\0 20\0" + struct.pack(">HHHHHHHHBB", length, 0, 0, 0, number(128), number(129), ppcm, ppcm, 1, 0)
    view = struct.pack(">BBBB", number(134), number(133) << 4, number(135), len(minutiae))
    return head + view + body + struct.pack(">H", len(ext)) + ext


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sets = type9_records(open(sys.argv[1], "rb").read())
    for k, f in enumerate(sets):
        for extended, suffix in ((False, "ansi"), (True, "ansiext")):
            open(os.path.join(sys.argv[2], "m1-%d.%s" % (k, suffix)), "wb").write(record(f, extended))
        cx, cy, angle = (int(v) for v in f[139][0][:3])
        print("set %d %d %d %d %d" % (k, int(f[136][0][0]), cx, cy, angle))


main()
