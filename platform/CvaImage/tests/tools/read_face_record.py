"""Reads a face image record of ISO/IEC 19794-5:2005 and prints its fields,
one "name value" line each; the image bytes are printed as their length and
SHA-256. Written from the standard's layout, independently of the C++ code."""
import hashlib
import struct
import sys

data = open(sys.argv[1], "rb").read()
fmt, version, length, images = struct.unpack(">4s4sIH", data[:14])
assert fmt == b"FAC\0" and version == b"010\0", (fmt, version)
assert length == len(data), (length, len(data))
print("images", images)
block, nfeat, gender, eyes, hair = struct.unpack(">IHBBB", data[14:23])
mask = int.from_bytes(data[23:26], "big")
expression, = struct.unpack(">H", data[26:28])
assert block == length - 14
print("features", nfeat)
print("gender", gender, "eyes", eyes, "hair", hair, "mask", mask, "expression", expression)
print("pose", *data[28:31], "uncertainty", *data[31:34])
offset = 34
for _ in range(nfeat):
    ftype, code, x, y, reserved = struct.unpack(">BBHHH", data[offset:offset + 8])
    print("feature", ftype, "%d.%d" % (code >> 4, code & 15), x, y, reserved)
    offset += 8
itype, dtype, width, height, space, source, device, quality = struct.unpack(">BBHHBBHH", data[offset:offset + 12])
print("image", itype, dtype, width, height, space, source, device, quality)
image = data[offset + 12:]
print("data", len(image), hashlib.sha256(image).hexdigest())
