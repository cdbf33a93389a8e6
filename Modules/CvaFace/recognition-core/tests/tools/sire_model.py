#!/usr/bin/python3
"""Reconstruction model files with struct, from the file layout alone.

sire_model.py read FILE   prints the file's fields as JSON
sire_model.py write FILE  writes a small model and prints its fields as JSON
"""
import json
import struct
import sys


def fields(geometry, w, h, matrix, mean):
    in_eye, out_w, out_h, out_eye, out_eye_y, out_eye_lx = geometry
    return {
        "geometry": list(geometry),
        "input": [out_w * in_eye // out_eye, out_h * in_eye // out_eye],
        "matrix": [w, h],
        "matrixSum": sum(matrix),
        "matrixHead": list(matrix[:8]),
        "mean": list(mean),
    }


def read(path):
    data = open(path, "rb").read()
    geometry = struct.unpack_from("<6i", data, 0)
    w, h = struct.unpack_from("<2i", data, 24)
    at = 32
    matrix = struct.unpack_from("<%dh" % (w * h), data, at)
    at += 2 * w * h
    (n,) = struct.unpack_from("<i", data, at)
    at += 4
    mean = data[at:at + n]
    if len(mean) != n or at + n != len(data):
        raise SystemExit("model file of %d bytes does not end after its mean" % len(data))
    return fields(geometry, w, h, matrix, mean)


def write(path):
    geometry = (7, 16, 20, 28, 8, 2)
    in_w, in_h = 16 * 7 // 28, 20 * 7 // 28
    w, h = 16 * 20, in_w * in_h
    matrix = [(i * 7919) % 4001 - 2000 for i in range(w * h)]
    mean = bytes((i * 37 + 11) % 256 for i in range(w))
    with open(path, "wb") as f:
        f.write(struct.pack("<6i", *geometry))
        f.write(struct.pack("<2i", w, h))
        f.write(struct.pack("<%dh" % len(matrix), *matrix))
        f.write(struct.pack("<i", len(mean)))
        f.write(mean)
    return fields(geometry, w, h, matrix, mean)


if __name__ == "__main__":
    print(json.dumps(read(sys.argv[2]) if sys.argv[1] == "read" else write(sys.argv[2])))
