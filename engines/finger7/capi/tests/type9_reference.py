#!/usr/bin/env python3
"""Independent reading of the Type-9 records of an ANSI/NIST-ITL file.

Prints, per Type-9 record, the extended-feature-set contents in pixels at the
given resolution: region (9.300), classes (9.307), cores (9.320), minutiae
(9.331), creases (9.342: both ends, the second with its type code) and ridge
edge features (9.343: P, I and D as the codes 11, 12 and 13). Positions: value x resolution / 2540 (region and minutiae rounded,
cores truncated), plus the region's offsets; angles a become 180 - (a mod 360) // 2.

usage: type9_reference.py FILE RESOLUTION
"""
import sys

GS, RS, US = 0x1D, 0x1E, 0x1F


def records(data):
    i = 0
    while i < len(data):
        colon = data.index(b":", i)
        end = colon + 1
        while data[end] not in (GS, 0x1C):
            end += 1
        length = int(data[colon + 1:end])
        yield data[i:i + length]
        i += length


def code(a):
    return 180 - (a % 360) // 2


def main():
    data = open(sys.argv[1], "rb").read()
    s = int(sys.argv[2]) / 2540.0
    rnd = lambda v: int(v * s + 0.5)
    for rec in records(data):
        if not rec.startswith(b"9."):
            continue
        fields = {}
        for f in rec.rstrip(b"\x1c").split(bytes([GS])):
            tag, _, value = f.partition(b":")
            fields[int(tag.split(b".")[1])] = value
        subs = lambda n: [[item.decode() for item in sub.split(bytes([US]))] for sub in fields[n].split(bytes([RS]))]
        print("record")
        xo = yo = 0
        if 300 in fields:
            w, h, xo, yo = (rnd(int(v)) for v in subs(300)[0][:4])
            print("region", w, h, xo, yo)
        if 307 in fields:
            known = {"LS", "RS", "AU", "WU", "SR", "XX"}
            print("classes", "".join(s[0][:2][0] if s[0][:2] in known else "U" for s in subs(307)))
        for c in subs(320) if 320 in fields else []:
            print("core", int(int(c[0]) * s) + xo, int(int(c[1]) * s) + yo, code(int(c[2])))
        for m in subs(331) if 331 in fields else []:
            print("minutia", rnd(int(m[0])) + xo, rnd(int(m[1])) + yo, code(int(m[2])), int(m[3] == "E"))
        creases = {"DI": 1, "PI": 2, "PD": 3, "DT": 4, "PT": 5, "R": 6, "W": 7}
        for c in subs(342) if 342 in fields else []:
            print("crease", int(int(c[0]) * s) + xo, int(int(c[1]) * s) + yo, 0)
            kind = creases.get(c[4] if len(c) > 4 else "", 0)
            print("crease", int(int(c[2]) * s) + xo, int(int(c[3]) * s) + yo, kind)
        for e in subs(343) if 343 in fields else []:
            print("edge", int(int(e[0]) * s) + xo, int(int(e[1]) * s) + yo, {"P": 11, "I": 12, "D": 13}.get(e[2], 0))


main()
