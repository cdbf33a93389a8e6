#!/usr/bin/python3
"""Outside reference for finger minutiae records, from the public texts of
ISO/IEC 19794-2:2005 and ANSI INCITS 378-2004 (big-endian fields).

  fmr_reference.py check ansi|iso FILE     parse; print a summary or fail
  fmr_reference.py minutiae ansi|iso FILE  parse; the summary, then one line per
      minutia of the first view: x, y, type, angle, quality
  fmr_reference.py build ansi|iso SAMPLE OUT
      write the one-view record the engine gives for the sample's first view:
      capture equipment 0, the engine's product id (ANSI), ISO qualities
      through the engine's quality levels, angles through 4.5-degree codes.
  fmr_reference.py an2k TRANSACTION OUT [N]
      the first (or the N-th, from 0) Type-9 record's INCITS 378 fields
      (9.126..9.140) as an ANSI record with one view; 9.137 items: index, x,
      y, theta, type, quality.
"""
import math
import struct
import sys

PRODUCT = (0x0F07, 0x0701)


def fail(message):
    print(message)
    sys.exit(1)


def half_up(v):
    return int(math.floor(v + 0.5))


def walk_blocks(area):
    """Block lengths count the 4-byte head in both standards."""
    at, blocks = 0, []
    while at < len(area):
        if at + 4 > len(area):
            fail("block head past the extended data at %d" % at)
        kind, length = struct.unpack_from(">HH", area, at)
        if length < 4 or at + length > len(area):
            fail("block 0x%04x length %d does not fit at %d" % (kind, length, at))
        blocks.append((kind, length))
        at += length
    return blocks


def check(form, data):
    if data[:4] != b"FMR\0" or data[4:8] != b" 20\0":
        fail("magic or version %r" % data[:8])
    if form == "ansi":
        length, owner, ptype, equipment, width, height, hres, vres, views, reserved = struct.unpack_from(">HHHHHHHHBB", data, 8)
        view = 26
    else:
        length, equipment, width, height, hres, vres, views, reserved = struct.unpack_from(">IHHHHHBB", data, 8)
        view = 24
    if length != len(data):
        fail("length %d, file %d" % (length, len(data)))
    if hres != 197 or vres != 197:
        fail("resolution %d x %d pixels per cm" % (hres, vres))
    if views != 1 or reserved != 0:
        fail("views %d reserved %d" % (views, reserved))
    position, impression, quality, count = struct.unpack_from(">BBBB", data, view)
    at = view + 4
    for i in range(count):
        x, y, angle, mq = struct.unpack_from(">HHBB", data, at + 6 * i)
        if x >> 14 == 3 or y >> 14 != 0:
            fail("minutia %d type or reserved bits" % i)
        if form == "ansi" and angle >= 180:
            fail("minutia %d angle %d in 2-degree units" % (i, angle))
        if form == "iso" and not (mq == 0 or 1 <= mq <= 100):
            fail("minutia %d quality %d" % (i, mq))
    at += 6 * count
    (ext,) = struct.unpack_from(">H", data, at)
    area = data[at + 2 : at + 2 + ext]
    if at + 2 + ext != len(data):
        fail("extended data %d bytes does not end the record" % ext)
    blocks = walk_blocks(area)
    print("ok %s n=%d blocks=%s position=%d impression=%d size=%dx%d inside=%d"
          % (form, count, ",".join("%x:%d" % b for b in blocks), position, impression & 15, width, height,
             sum(1 for i in range(count) if (struct.unpack_from(">H", data, view + 4 + 6 * i)[0] & 0x3FFF) < width
                 and struct.unpack_from(">H", data, view + 6 + 6 * i)[0] < height)))


def list_minutiae(form, data):
    check(form, data)
    view = 26 if form == "ansi" else 24
    for i in range(data[view + 3]):
        x, y, angle, quality = struct.unpack_from(">HHBB", data, view + 4 + 6 * i)
        print("%d %d %d %d %d" % (x & 0x3FFF, y & 0x3FFF, x >> 14, angle, quality))


def first_view(form, data):
    header = 30 if form == "ansi" else 28
    count = data[header - 1]
    minutiae = [struct.unpack_from(">HHBB", data, header + 6 * i) for i in range(count)]
    return data[header - 4 : header], minutiae


def build(form, sample):
    (position, impression, quality, count), minutiae = struct.unpack(">BBBB", first_view(form, sample)[0]), first_view(form, sample)[1]
    body = b""
    for x, y, angle, mq in minutiae:
        if form == "ansi":
            h = half_up(2 * angle / 4.5)
            code = ((255 - h) % 80 + 1 if h > 208 else 80 - h) % 80
            out_angle, out_quality = half_up(2.25 * ((80 - code) % 80)), 0
        else:
            code = half_up((360 - 1.40625 * angle) / 4.5) % 80
            a = 360 - 4.5 * code
            while a >= 360:
                a -= 360
            out_angle = max(half_up(a / 1.40625), 0)
            v = min((max(mq - 1, 0) * 63 + 49) // 99, 63)
            q = 0x80 | 2 * v if v <= 15 else v
            v = min((q & 63) // 2, 15) if q & 0x80 else max(q & 63, 25)
            out_quality = (99 * v + 31) // 63 + 1
        kind = 0x8000 if x >> 14 == 2 else 0x4000  # other types are read as ridge endings
        body += struct.pack(">HHBB", kind | (x & 0x3FFF), y & 0x3FFF, out_angle, out_quality)
    if form == "ansi":
        width, height = struct.unpack_from(">HH", sample, 16)
        length = 32 + len(body)
        head = b"FMR\0 20\0" + struct.pack(">HHHHHHHHBB", length, PRODUCT[0], PRODUCT[1], 0, width, height, 197, 197, 1, 0)
        view = struct.pack(">BBBB", position, impression & 15, quality, count)
    else:
        width, height = struct.unpack_from(">HH", sample, 14)
        length = 30 + len(body)
        head = b"FMR\0 20\0" + struct.pack(">IHHHHHBB", length, 0, width, height, 197, 197, 1, 0)
        view = struct.pack(">BBBB", position, impression, quality, count)
    return head + view + body + b"\0\0"


def type9_fields(data, skip=0):
    at = 0
    while at < len(data):
        head = data[at : at + 32]
        colon = head.index(b":")
        end = min(i for i in (head.find(b"\x1d"), head.find(b"\x1c"), len(head)) if i >= 0)
        length = int(head[colon + 1 : end])
        if length <= 0:
            fail("record length %d at %d" % (length, at))
        if head.startswith(b"9."):
            fields = {}
            for field in data[at : at + length].rstrip(b"\x1c").split(b"\x1d"):
                tag, _, value = field.partition(b":")
                fields[int(tag.split(b".")[1])] = [item.split(b"\x1f") for item in value.split(b"\x1e")]
            if 137 in fields:
                if skip == 0:
                    return fields
                skip -= 1
        at += length
    fail("no Type-9 record with minutiae")


def from_an2k(data, which=0):
    f = type9_fields(data, which)
    number = lambda tag: int(f[tag][0][0])
    ppcm = number(131) if number(130) == 2 else half_up(number(131) / 2.54)
    owner, ptype = int(f[126][0][0]), int(f[126][0][1])
    minutiae = f[137][: number(136)]
    body = b""
    for item in minutiae:
        x, y, theta, kind, quality = (int(v) for v in item[1:6])
        body += struct.pack(">HHBB", kind << 14 | x, y, theta, quality)
    length = 32 + len(body)
    head = b"FMR\0 20\0" + struct.pack(">HHHHHHHHBB", length, owner, ptype, 0, number(128), number(129), ppcm, ppcm, 1, 0)
    view = struct.pack(">BBBB", number(134), number(133), int(f[135][0][0]), len(minutiae))
    return head + view + body + b"\0\0"


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "check":
        check(sys.argv[2], open(sys.argv[3], "rb").read())
    elif len(sys.argv) >= 4 and sys.argv[1] == "minutiae":
        list_minutiae(sys.argv[2], open(sys.argv[3], "rb").read())
    elif len(sys.argv) >= 5 and sys.argv[1] == "build":
        open(sys.argv[4], "wb").write(build(sys.argv[2], open(sys.argv[3], "rb").read()))
        print("built")
    elif len(sys.argv) >= 4 and sys.argv[1] == "an2k":
        which = int(sys.argv[4]) if len(sys.argv) >= 5 else 0
        open(sys.argv[3], "wb").write(from_an2k(open(sys.argv[2], "rb").read(), which))
        print("built")
    else:
        fail(__doc__)


main()
