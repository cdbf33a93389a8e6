#!/usr/bin/python3
"""Face graph streams, from the format tables, with the struct module.

  graph_streams.py parse KIND FILE   prints the fields of the stream as JSON
  graph_streams.py make VERSION FILE writes a full float graph stream of that
                                     version and prints its fields as JSON

KIND: float-minimal, byte-minimal, bit-minimal, float, byte, bit, match.
"""
import json
import struct
import sys


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.at + size > len(self.data):
            raise ValueError("stream ends early")
        values = struct.unpack_from(fmt, self.data, self.at)
        self.at += size
        if not values:
            return None
        return values if len(values) > 1 else values[0]


def old_word(word):
    orientations = (word >> 14) & 0x3F
    old_id = word >> 23
    return ((word & 0x3FFF) | (orientations & 0x1F) << 14 | ((word >> 20) & 1) << 19
            | ((word >> 21) & 3) << 20 | (3 if old_id == 21 else 1) << 22)


def parse_header(r):
    h = {"magic": r.take("<2s").decode("latin-1"), "version": r.take("<I")}
    v = h["version"]
    if v in (1000, 1001, 2000):
        word = r.take("<I")
        h["personId"], h["imageId"] = r.take("<QQ")
        r.take("<%dx" % (4 if v == 2000 else 8))
        word = old_word(word)
    else:
        word = r.take("<I")
        h["personId"], h["imageId"] = r.take("<QQ")
    h["paramStruct"] = word
    h["mean"], h["alpha"], h["projMatrixIdx"] = [], [], 0xFFFFFFFF
    if v in (2006, 2007):
        n, h["projMatrixIdx"] = r.take("<II")
        h["mean"] = listed(r.take("<%df" % n)) if n else []
        h["alpha"] = listed(r.take("<%df" % n)) if n else []
    h["nNodes"] = (word >> 1) & 0x1FF
    h["nFrequencies"] = (word >> 10) & 0xF
    h["nOrientations"] = (word >> 14) & 0x1F
    h["featureType"] = (word >> 19) & 1
    h["dataType"] = (word >> 20) & 3
    h["featureNormType"] = (word >> 22) & 3
    return h


def listed(values):
    return list(values) if isinstance(values, tuple) else [values]


def parse_features(r, h, kind):
    n = h["nNodes"] * h["nFrequencies"] * h["nOrientations"] * (2 if h["featureType"] else 1)
    if kind.startswith("bit"):
        size = h["nNodes"] * h["nFrequencies"] * h["nOrientations"] * (2 if h["featureNormType"] == 3 else 1)
        held = (size + 127) // 128 * 16
        carried = held if h["version"] == 2007 else (size + 63) // 64 * 8
        bits = r.take("<%ds" % carried) if carried else b""
        return list(bits + bytes(held - carried))
    if n == 0:
        return []
    if h["dataType"] == 1:
        return listed(r.take("<%df" % n))
    return listed(r.take("<%db" % n))


def parse_point(r):
    return list(r.take("<ii"))


def parse_geometry(r, h):
    g = {}
    version = h["version"]
    if version in (1000, 1001):
        g["magic2"] = r.take("<2s").decode("latin-1")
        version = r.take("<I")
    g["version"] = version
    g["stationId"], g["time"] = r.take("<II")
    d = {"roi": list(r.take("<iiII")), "center": parse_point(r)}
    d["graphWidth"], d["graphHeight"], d["imageWidth"], d["imageHeight"] = r.take("<IIII")
    d["leftEye"], d["rightEye"], d["mouth"] = parse_point(r), parse_point(r), parse_point(r)
    if version == 1000:
        d["rotationCenter"], d["rotationAngle"] = d["center"], 0.0
    else:
        d["rotationCenter"], d["rotationAngle"] = parse_point(r), r.take("<d")
    g["displayGraph"] = d
    g["nodes"] = [parse_point(r) for _ in range(h["nNodes"])]
    m = r.take("<I")
    g["edges"] = [list(r.take("<II")) for _ in range(m)]
    return g


def parse(kind, data):
    r = Reader(data)
    h = parse_header(r)
    out = {"header": h, "features": parse_features(r, h, kind)}
    if not kind.endswith("minimal"):
        out["geometry"] = parse_geometry(r, h)
    if kind == "match":
        k = r.take("<I")
        size = h["nNodes"] * h["nFrequencies"] * h["nOrientations"] * (2 if h["featureType"] else 1)
        out["sets"] = [listed(r.take("<%df" % size)) for _ in range(k)]
    out["rest"] = len(data) - r.at
    return out


def make(version, path):
    nodes, freqs, oris = 2, 2, 3
    n = nodes * freqs * oris
    features = [0.25 * i - 1.0 for i in range(n)]
    person, image = 0x1122334455667788, 0x99AABBCCDDEEFF00
    old = version in (1000, 1001, 2000)
    if old:
        word = 1 | nodes << 1 | freqs << 10 | oris << 14 | 0 << 20 | 1 << 21 | 21 << 23
    else:
        word = 1 | nodes << 1 | freqs << 10 | oris << 14 | 1 << 20 | 2 << 22 | 7 << 24
    out = bytearray(b"KM" if version in (1000, 1001) else b"KG")
    out += struct.pack("<IIQQ", version, word, person, image)
    if version == 2000:
        out += bytes(4)
    if version in (1000, 1001):
        out += bytes(8)
    mean, alpha = [0.5, 1.5], [2.5, 3.5]
    if version in (2006, 2007):
        out += struct.pack("<II", 2, 1) + struct.pack("<2f", *mean) + struct.pack("<2f", *alpha)
    out += struct.pack("<%df" % n, *features)
    if version in (1000, 1001):
        out += b"KG" + struct.pack("<I", version)
    out += struct.pack("<II", 77, 1234567890)
    out += struct.pack("<iiII", -5, 6, 200, 100) + struct.pack("<ii", 40, 50)
    out += struct.pack("<IIII", 60, 70, 80, 90)
    out += struct.pack("<6i", 11, 12, 13, 14, 15, 16)
    if version != 1000:
        out += struct.pack("<ii", 17, 18) + struct.pack("<d", 12.5)
    out += struct.pack("<4i", 1, 2, -3, 4)
    out += struct.pack("<I", 1) + struct.pack("<II", 0, 1)
    open(path, "wb").write(bytes(out))
    print(json.dumps(parse("float", bytes(out))))


if __name__ == "__main__":
    if sys.argv[1] == "parse":
        print(json.dumps(parse(sys.argv[2], open(sys.argv[3], "rb").read())))
    else:
        make(int(sys.argv[2]), sys.argv[3])
