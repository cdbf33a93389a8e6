#!/usr/bin/env python3
"""Checks an extended-feature-set Type-9 record written by the engine.

Splits the text on FS/GS/RS/US and checks: field order, fixed values, 9.001 =
byte count, 4-digit positions, 3-digit directions in 1..360, delta directions
d, d+120, d+240 (mod 360, 1..360), minutia letters E/B.
usage: type9_check.py FILE   (prints "ok" or the first problem)
"""
import sys

FS, GS, RS, US = b"\x1c", b"\x1d", b"\x1e", b"\x1f"
ORDER = ["9.001", "9.002", "9.003", "9.004", "9.300", "9.301", "9.302", "9.307", "9.309", "9.308",
         "9.320", "9.321", "9.331", "9.372"]


def fail(why):
    print(why)
    sys.exit(1)


def main():
    data = open(sys.argv[1], "rb").read()
    if not data.endswith(GS + FS):
        fail("record does not end with GS FS")
    fields = data[:-2].split(GS)
    tags = [f.split(b":", 1)[0].decode() for f in fields]
    values = {t: f.split(b":", 1)[1] for t, f in zip(tags, fields)}
    expected = [t for t in ORDER if t in tags]
    if tags != expected:
        fail("field order %s" % tags)
    for t in ("9.001", "9.002", "9.003", "9.004", "9.300", "9.301", "9.302", "9.309", "9.308", "9.320", "9.321", "9.331"):
        if t not in values:
            fail("missing " + t)
    if int(values["9.001"]) != len(data) or len(values["9.001"]) < 5:
        fail("9.001 %s for %d bytes" % (values["9.001"], len(data)))
    fixed = {"9.002": b"01", "9.004": b"U", "9.302": b"0", "9.309": b"40" + US + b"UNC"}
    for t, v in fixed.items():
        if values[t] != v:
            fail("%s = %r" % (t, values[t]))
    region = values["9.300"].split(US)
    if len(region) != 4 or any(len(v) < 4 or not v.isdigit() for v in region):
        fail("9.300 %r" % values["9.300"])
    o, u = (int(v) for v in values["9.301"].split(US))
    if not -179 <= o <= 180 or u < 0:
        fail("9.301 %r" % values["9.301"])
    if "9.307" in values:
        for sub in values["9.307"].split(RS):
            code, a, b = sub.split(US)
            if code not in (b"AU", b"LS", b"RS", b"SR", b"WU", b"XX", b"UC") or a != b"0" or b != b"0":
                fail("9.307 %r" % sub)
    rows = values["9.308"].split(RS)
    if len({len(r) for r in rows}) != 1 or any(set(r.decode()) - {"1", "4"} for r in rows):
        fail("9.308 rows")

    def position(v):
        if len(v) < 4 or not v.isdigit():
            fail("position %r" % v)

    def direction(v):
        if len(v) != 3 or not 1 <= int(v) <= 360:
            fail("direction %r" % v)
        return int(v)

    for sub in filter(None, values["9.320"].split(RS)):
        x, y, d, empty = sub.split(US)
        position(x), position(y), direction(d)
        if empty:
            fail("9.320 %r" % sub)
    for sub in filter(None, values["9.321"].split(RS)):
        x, y, d, e, f = sub.split(US)
        position(x), position(y)
        d, e, f = direction(d), direction(e), direction(f)
        if e != (d + 120 - 1) % 360 + 1 or f != (e + 120 - 1) % 360 + 1:
            fail("9.321 %r" % sub)
    for sub in filter(None, values["9.331"].split(RS)):
        x, y, d, kind = sub.split(US)
        position(x), position(y), direction(d)
        if kind not in (b"E", b"B"):
            fail("9.331 %r" % sub)
    print("ok")


main()
