#!/usr/bin/env python3
"""Checks an extended-feature-set Type-9 record written by the engine.

Splits the text on FS/GS/RS/US and checks: field order, fixed values, 9.001 =
byte count, 4-digit positions, 3-digit directions in 1..360, delta directions
d, d+120, d+240 (mod 360, 1..360), minutia letters E/B.
The legacy record (cd): field order, fixed values, 9.001 = byte count, 9.015 =
9.159 = the number of 9.023 and 9.160 subfields, 9.023 positions = 9.160 pixels
x 2540 / 500 (truncated) and directions d = 2 (180 - a / 2) (1..360).
usage: type9_check.py [efs|cd] FILE   (prints "ok" or the first problem)
"""
import sys

FS, GS, RS, US = b"\x1c", b"\x1d", b"\x1e", b"\x1f"
ORDER = ["9.001", "9.002", "9.003", "9.004", "9.300", "9.301", "9.302", "9.307", "9.308", "9.309",
         "9.320", "9.321", "9.331", "9.372"]


def fail(why):
    print(why)
    sys.exit(1)


CD_ORDER = ["9.001", "9.002", "9.003", "9.004", "9.014", "9.015", "9.016", "9.017", "9.019", "9.021", "9.022",
            "9.023", "9.151", "9.152", "9.153", "9.155", "9.156", "9.157", "9.159", "9.160", "9.161", "9.901"]


def split_fields(data):
    """Fields of a tagged-field record: the last ends with FS alone; every
    field is "9.NNN:" and a value, none empty (an2k2txt refuses an empty one)."""
    if not data.endswith(FS) or data.endswith(GS + FS):
        fail("record does not end with one FS")
    fields = data[:-1].split(GS)
    for f in fields:
        tag = f.split(b":", 1)[0]
        if b":" not in f or not tag.startswith(b"9.") or not tag[2:].isdigit():
            fail("empty or untagged field %r" % f[:16])
    return fields


def check_cd(data):
    fields = split_fields(data)
    tags = [f.split(b":", 1)[0].decode() for f in fields]
    values = {t: f.split(b":", 1)[1] for t, f in zip(tags, fields)}
    if tags != [t for t in CD_ORDER if t in tags] or len(tags) < 20:
        fail("field order %s" % tags)
    if ("9.019" in values) != ("9.161" in values) or values.get("9.019") != values.get("9.161"):
        fail("9.019 / 9.161")
    if int(values["9.001"]) != len(data):
        fail("9.001 %s for %d bytes" % (values["9.001"], len(data)))
    fixed = {"9.002": b"01", "9.004": b"U", "9.016": b"RpCRCBD" + US + b"R2" + US + b"CAV", "9.151": b"6.0",
             "9.153": b"500", "9.901": b"FG-KOVREL"}
    for t, v in fixed.items():
        if values[t] != v:
            fail("%s = %r" % (t, values[t]))
    if values["9.014"] != values["9.152"] or len(values["9.014"]) != 2:
        fail("9.014 / 9.152")
    if int(values["9.003"]) not in range(0, 9):
        fail("9.003")
    count = int(values["9.015"])
    cd = [s for s in values["9.023"].split(RS) if s]
    legacy = [s for s in values["9.160"].split(RS) if s]
    if values["9.159"] != values["9.015"] or len(cd) != count or len(legacy) != count:
        fail("minutia counts")
    for i, (a, b) in enumerate(zip(cd, legacy)):
        index, xyd, q1, kind1 = a.split(US)
        kind2, x, y, code, q2 = b.split(US)
        if int(index) != i or len(xyd) != 11 or kind1 != kind2 or kind1 not in (b"A", b"B") or q1 != q2:
            fail("minutia %d: %r %r" % (i, a, b))
        if int(xyd[0:4]) != int(x) * 2540 // 500 or int(xyd[4:8]) != int(y) * 2540 // 500:
            fail("minutia %d position: %r %r" % (i, a, b))
        d = 2 * (180 - int(code))
        if int(xyd[8:11]) != (d if d > 0 else d + 360):
            fail("minutia %d direction: %r %r" % (i, a, b))
    columns, rows = (int(v) for v in values["9.155"].split(RS))
    total, runs = 0, values["9.156"]
    while runs:
        n, _, rest = runs.partition(b"x")
        if rest[:1] not in (b"@", b" "):
            fail("9.156 run %r" % runs[:12])
        total, runs = total + int(n), rest[1:]
    if total != columns * rows:
        fail("9.156 covers %d of %d cells" % (total, columns * rows))
    print("ok")


def main():
    if sys.argv[1] == "cd":
        check_cd(open(sys.argv[2], "rb").read())
        return
    data = open(sys.argv[2], "rb").read()
    fields = split_fields(data)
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
