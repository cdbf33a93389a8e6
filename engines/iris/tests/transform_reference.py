"""Reference of the exchange form's tables, from the seed key file, with
hashlib's MD5 and uuid's GUID byte order.

Usage: transform_reference.py tables <key file> <results>
  results: 256 permutation bytes, 256 keystream bytes, 512 bytes of the
           exchange form of an all-zero half.
Usage: transform_reference.py guid <digests> <results>
  digests and results: 16 bytes each; results in GUID text order.
"""
import hashlib
import sys
import uuid


def read_setting(path):
    fields = dict(line.split("=", 1) for line in open(path, encoding="ascii").read().splitlines() if "=" in line)
    return (fields["name"] + fields["number"] + fields["date"]).encode("ascii"), int(fields["feedback"])


def string_group(group):
    """Four bytes copied as a C string: a zero byte ends it, the rest is zero."""
    out = bytearray(4)
    for i, byte in enumerate(group):
        if byte == 0:
            break
        out[i] = byte
    return int.from_bytes(out, "little")


def tables(text, feedback):
    ordered = uuid.UUID(bytes_le=hashlib.md5(text).digest()).bytes
    a, b = string_group(ordered[0:4]), string_group(ordered[4:8])
    u = 4 * ((a >> 8) & 0x3F) + 1
    v = 2 * ((a >> 16) & 0x7F) + 1
    t = [a & 0xFF]
    for _ in range(255):
        t.append((u * t[-1] + v) % 256)
    k = []
    r = b
    for _ in range(256):
        byte = 0
        for bit in range(8):
            if r & 0x80000000:
                r = (((r ^ feedback) << 1) | 1) & 0xFFFFFFFF
                byte |= 1 << bit
            else:
                r = (r << 1) & 0xFFFFFFFF
        k.append(byte)
    return t, k


def export_zero(t, k):
    code = bytearray(256)
    for i in range(256):
        code[t[i]] = 0 ^ k[i]
    return bytes(code) + bytes(256)


if __name__ == "__main__":
    if sys.argv[1] == "tables":
        text, feedback = read_setting(sys.argv[2])
        t, k = tables(text, feedback)
        open(sys.argv[3], "wb").write(bytes(t) + bytes(k) + export_zero(t, k))
    elif sys.argv[1] == "guid":
        data = open(sys.argv[2], "rb").read()
        out = b"".join(uuid.UUID(bytes_le=data[i:i + 16]).bytes for i in range(0, len(data), 16))
        open(sys.argv[3], "wb").write(out)
