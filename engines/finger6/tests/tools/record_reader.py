#!/usr/bin/python3
"""Outside reader of the minutiae records the engine writes, from the public
layouts of ANSI INCITS 378-2004 (record with one finger view, extended data
blocks whose length counts their 4-byte head), ISO/IEC 19794-2:2005 (record,
normal and compact card forms, card data object 7F2E / 90 with BER lengths)
and the ILO seafarer record. Big-endian fields throughout, but the ILO
record's leading total length.

  record_reader.py FORMAT FILE

FORMAT: ansi, iso, iso-prefixed, card5, card3, card5-prefixed, card3-prefixed,
bare5, bare3, ilo. Prints one line per field group:

  record WIDTH HEIGHT XRES YRES         (pixels per centimetre)
  view POSITION IMPRESSION QUALITY COUNT
  m X_MM Y_MM KIND ANGLE_DEG QUALITY    (KIND 1 ridge ending, 2 bifurcation)
  ridge I J COUNT                       (ridge-count triples as stored)
  kind VALUE                            (ISO 0x0102 block)
  core X_MM Y_MM ANGLE_DEG
  delta X_MM Y_MM

and fails (exit 1, a message) on any length or field that does not fit.
Extended data blocks of both standards give their length with the 4-byte
head counted; ISO minutia qualities lie in 0..100.
"""
import struct
import sys


def fail(message):
    print("error " + message)
    sys.exit(1)


def u16(data, at):
    if at + 2 > len(data):
        fail("u16 at %d past %d bytes" % (at, len(data)))
    return struct.unpack_from(">H", data, at)[0]


def minutia6(data, at, res, iso):
    x, y, angle, quality = struct.unpack_from(">HHBB", data, at)
    kind = x >> 14
    if kind not in (1, 2) or y >> 14 != 0:
        fail("minutia at %d: type %d, y bits %d" % (at, kind, y >> 14))
    mm = 10.0 / res
    degrees = angle * 360.0 / 256 if iso else angle * 2.0
    if not iso and angle >= 180:
        fail("minutia at %d: angle %d" % (at, angle))
    if iso and quality > 100:
        fail("minutia at %d: quality %d" % (at, quality))
    print("m %.4f %.4f %d %.4f %d" % ((x & 0x3FFF) * mm, y * mm, kind, degrees, quality))


def blocks(area, head_counted):
    at, out = 0, []
    while at < len(area):
        if at + 4 > len(area):
            fail("block head past the extended data at %d" % at)
        kind, length = struct.unpack_from(">HH", area, at)
        content = length - 4 if head_counted else length
        if content < 0 or at + 4 + content > len(area):
            fail("block 0x%04x of length %d does not fit at %d" % (kind, length, at))
        out.append((kind, area[at + 4 : at + 4 + content]))
        at += 4 + content
    return out


def ridge_block(content):
    if not content or content[0] != 2:
        fail("ridge-count method %r" % content[:1])
    if (len(content) - 1) % 3:
        fail("ridge-count data of %d bytes" % (len(content) - 1))
    for at in range(1, len(content), 3):
        print("ridge %d %d %d" % tuple(content[at : at + 3]))


def ansi(data):
    if data[:8] != b"FMR\0 20\0":
        fail("magic %r" % data[:8])
    length, owner, ptype, equipment, width, height, xres, yres, views, reserved = struct.unpack_from(">HHHHHHHHBB", data, 8)
    if length != len(data) or views != 1 or reserved != 0 or xres == 0:
        fail("length %d of %d, views %d, reserved %d, resolution %d" % (length, len(data), views, reserved, xres))
    print("record %d %d %d %d" % (width, height, xres, yres))
    position, impression, quality, count = struct.unpack_from(">BBBB", data, 26)
    if impression >> 4 != 0:
        fail("view number %d" % (impression >> 4))
    print("view %d %d %d %d" % (position, impression & 15, quality, count))
    for i in range(count):
        minutia6(data, 30 + 6 * i, xres, False)
    at = 30 + 6 * count
    ext = u16(data, at)
    if at + 2 + ext != len(data):
        fail("extended data of %d bytes does not end the record" % ext)
    for kind, content in blocks(data[at + 2 :], True):
        if kind == 1:
            ridge_block(content)
        elif kind == 2:
            info = content[0]
            if info >> 6 != 1 or info & 15 != 1 or len(content) != 7 or content[6] != 0:
                fail("core block %s" % content.hex())
            x, y, angle = struct.unpack_from(">HHB", content, 1)
            print("core %.4f %.4f %.4f" % ((x & 0x3FFF) * 10.0 / xres, (y & 0x3FFF) * 10.0 / yres, angle * 2.0))
        else:
            fail("block type 0x%04x" % kind)


def iso(data):
    if data[:8] != b"FMR\0 20\0":
        fail("magic %r" % data[:8])
    length, equipment, width, height, xres, yres, views, reserved = struct.unpack_from(">IHHHHHBB", data, 8)
    if length != len(data) or views != 1 or reserved != 0 or xres == 0:
        fail("length %d of %d, views %d, reserved %d, resolution %d" % (length, len(data), views, reserved, xres))
    print("record %d %d %d %d" % (width, height, xres, yres))
    position, impression, quality, count = struct.unpack_from(">BBBB", data, 24)
    print("view %d %d %d %d" % (position, impression, quality, count))
    for i in range(count):
        minutia6(data, 28 + 6 * i, xres, True)
    at = 28 + 6 * count
    ext = u16(data, at)
    if at + 2 + ext != len(data):
        fail("extended data of %d bytes does not end the record" % ext)
    for kind, content in blocks(data[at + 2 :], True):
        if kind == 1:
            ridge_block(content)
        elif kind == 0x0102:
            if len(content) != count:
                fail("kind block of %d bytes for %d minutiae" % (len(content), count))
            for v in content:
                print("kind %d" % v)
        elif kind == 2:
            if len(content) != 15 or content[0] & 15 != 1 or content[6] & 15 != 2:
                fail("core block %s" % content.hex())
            x, y, angle = struct.unpack_from(">HHB", content, 1)
            if x >> 14 != 1:
                fail("core type %d" % (x >> 14))
            mm = 10.0 / xres
            print("core %.4f %.4f %.4f" % ((x & 0x3FFF) * mm, (y & 0x3FFF) * mm, angle * 360.0 / 256))
            for d in range(2):
                dx, dy = struct.unpack_from(">HH", content, 7 + 4 * d)
                print("delta %.4f %.4f" % ((dx & 0x3FFF) * mm, (dy & 0x3FFF) * mm))
        elif kind == 0x0103:
            if content != b"\0" * 5:
                fail("block 0x0103 %s" % content.hex())
        elif kind == 0x0104:
            if content != b"FG54":
                fail("marker block %r" % content)
        else:
            fail("block type 0x%04x" % kind)


def ber_length(data, at):
    first = data[at]
    if first < 0x80:
        return first, at + 1
    if first == 0x81:
        if data[at + 1] < 0x80:
            fail("long form for %d" % data[at + 1])
        return data[at + 1], at + 2
    if first == 0x82:
        value = u16(data, at + 1)
        if value < 0x100:
            fail("two-byte form for %d" % value)
        return value, at + 3
    fail("length form 0x%02x" % first)


def card_minutiae(data, size):
    if len(data) % size:
        fail("%d minutia bytes for %d-byte minutiae" % (len(data), size))
    print("view 0 0 0 %d" % (len(data) // size))
    for at in range(0, len(data), size):
        if size == 5:
            x, y, angle = struct.unpack_from(">HHB", data, at)
            kind = x >> 14
            if kind not in (1, 2) or y >> 14 != 0:
                fail("card minutia at %d: type %d" % (at, kind))
            print("m %.4f %.4f %d %.4f 0" % ((x & 0x3FFF) * 0.01, y * 0.01, kind, angle * 360.0 / 256))
        else:
            x, y, last = data[at : at + 3]
            kind = last >> 6
            if kind not in (1, 2):
                fail("compact minutia at %d: type %d" % (at, kind))
            print("m %.4f %.4f %d %.4f 0" % (x * 0.1, y * 0.1, kind, (last & 63) * 360.0 / 64))


def card(data, size):
    if data[:2] != b"\x7f\x2e":
        fail("tag %s" % data[:2].hex())
    outer, at = ber_length(data, 2)
    if at + outer != len(data):
        fail("outer length %d at %d of %d bytes" % (outer, at, len(data)))
    if data[at] != 0x90:
        fail("inner tag 0x%02x" % data[at])
    inner, body = ber_length(data, at + 1)
    if body + inner != len(data):
        fail("inner length %d at %d of %d bytes" % (inner, body, len(data)))
    print("record 0 0 0 0")
    card_minutiae(data[body:], size)


def prefixed(data, kind):
    owner, ptype = struct.unpack_from(">HH", data, 8)
    expected = {"iso": 2, "card5": 4, "card3": 6}[kind]
    if data[:8] != bytes([1, 1, 0, expected, 8, 0, 0, 3]) or ptype != 0x0A50:
        fail("prefix %s" % data[:12].hex())
    rest = data[12:]
    iso(rest) if kind == "iso" else card(rest, 5 if kind == "card5" else 3)


def ilo(data):
    (total,) = struct.unpack_from("<I", data, 0)
    if total != len(data) or not 46 <= total <= 566:
        fail("total length %d of %d" % (total, len(data)))
    if data[4:8] != bytes([1, 4, 3, 2]) or data[8:10] != bytes([1, 1]) or data[11] != 1 or data[12:16] != bytes([8, 0, 0, 0]):
        fail("fixed words %s" % data[4:16].hex())
    if data[16:24] != b"FMR\0 11\0":
        fail("head %r" % data[16:24])
    length, zero, w1, w2, r1, r2 = struct.unpack_from(">HHHHHH", data, 24)
    if length != total - 16 or zero != 0 or (w1, w2, r1, r2) != (524, 524, 1000, 1000) or data[36:38] != b"\x01\x00":
        fail("head fields %s" % data[24:38].hex())
    print("ilo %d" % data[10])
    at = 38
    for view in range(2):
        position, zero, quality, count = data[at : at + 4]
        if count > 52 or position > 10 or zero != 0:
            fail("view %d: %s" % (view, data[at : at + 4].hex()))
        print("record 0 0 0 0")
        at += 4
        card_minutiae_view(data[at : at + 5 * count], position, quality, count)
        at += 5 * count
    if at != total:
        fail("views end at %d of %d" % (at, total))


def card_minutiae_view(data, position, quality, count):
    if len(data) != 5 * count:
        fail("view of %d minutiae holds %d bytes" % (count, len(data)))
    print("view %d 0 %d %d" % (position, quality, count))
    for at in range(0, len(data), 5):
        x, y, angle = struct.unpack_from(">HHB", data, at)
        print("m %.4f %.4f %d %.4f 0" % ((x & 0x3FFF) * 0.01, y * 0.01, x >> 14, angle * 360.0 / 256))


def main():
    if len(sys.argv) != 3:
        fail(__doc__)
    form, data = sys.argv[1], open(sys.argv[2], "rb").read()
    if form == "ansi":
        ansi(data)
    elif form == "iso":
        iso(data)
    elif form in ("card5", "card3"):
        card(data, 5 if form == "card5" else 3)
    elif form.endswith("-prefixed"):
        prefixed(data, form.split("-")[0])
    elif form in ("bare5", "bare3"):
        print("record 0 0 0 0")
        card_minutiae(data, 5 if form == "bare5" else 3)
    elif form == "ilo":
        ilo(data)
    else:
        fail("format %s" % form)


main()
