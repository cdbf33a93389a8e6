#!/usr/bin/python3
"""Outside reference for the HGM files: struct readers and writers of the
promat, eigen-data and template blob formats, and numpy whitening."""
import struct
import sys

import numpy as np


class Cursor:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def int32(self):
        v = struct.unpack_from("<i", self.data, self.pos)[0]
        self.pos += 4
        return v

    def floats(self, n):
        v = struct.unpack_from("<%df" % n, self.data, self.pos)
        self.pos += 4 * n
        return np.array(v, dtype=np.float64)

    def matrix(self):
        rows, cols = self.int32(), self.int32()
        values = self.floats(rows * cols)
        # Stored column after column.
        return values.reshape(cols, rows).T if rows * cols else np.zeros((rows, cols))

    def vector(self):
        return self.floats(self.int32())


def pack_matrix(m):
    rows, cols = m.shape
    return struct.pack("<ii", rows, cols) + struct.pack("<%df" % m.size, *m.T.reshape(-1))


def pack_vector(v):
    return struct.pack("<i", len(v)) + struct.pack("<%df" % len(v), *v)


def whitening(e, scales, low, high):
    cols = e.shape[1]
    kept = e[:, low:cols - high]
    return (kept * scales[low:cols - high]) @ kept.T


def check_whitening(vectors_path, promat_path, nparts, length, low, high, tol):
    raw = np.fromfile(vectors_path, dtype="<f4").astype(np.float64)
    raw = raw.reshape(-1, nparts * length)
    cur = Cursor(open(promat_path, "rb").read())
    assert cur.int32() == 1, "format"
    assert cur.int32() == nparts + 1, "part count"
    worst, largest = 0.0, 0.0
    for p in range(nparts):
        part = raw[:, p * length:(p + 1) * length]
        part = part / np.linalg.norm(part, axis=1, keepdims=True)
        mean = part.mean(axis=0)
        cov = part.T @ part / len(part) - np.outer(mean, mean)
        values, vectors = np.linalg.eigh(cov)
        order = np.argsort(values)[::-1]
        values, vectors = values[order], vectors[:, order]
        expected = whitening(vectors, 1.0 / np.sqrt(values), low, high)
        promat, selector, file_mean = cur.matrix(), cur.matrix(), cur.vector()
        assert selector.size == 0, "selector"
        largest = max(largest, np.abs(expected).max())
        worst = max(worst, np.abs(promat - expected).max(), np.abs(file_mean - mean).max())
    last = (cur.matrix(), cur.matrix(), cur.vector())
    assert all(x.size == 0 for x in last), "selection part not empty"
    assert cur.pos == len(cur.data), "trailing bytes"
    # Entries grow with 1 / sqrt(eigenvalue): the bound is relative to the largest.
    print("largest difference to numpy eigh whitening: %.3g (largest entry %.3g)" % (worst, largest))
    return 0 if worst <= tol * max(1.0, largest) else 1


def write_files(folder):
    out = struct.pack("<ii", 1, 3)
    for p in range(2):
        out += pack_matrix((np.arange(16) + 0.5 * p).reshape(4, 4).T)
        out += struct.pack("<ii", 0, 0)
        out += pack_vector([0.0, 1.0, 2.0, 3.0 - p])
    out += struct.pack("<iii", 0, 0, 0) + struct.pack("<ii", 0, 0)
    open(folder + "promat.pmt", "wb").write(out)

    rng = np.random.default_rng(11)
    parts, expected = b"", []
    for p, n in enumerate((4, 4, 8)):
        e, _ = np.linalg.qr(rng.normal(size=(n, n)))
        values = np.linspace(4.0, 0.5, n) * (p + 1)
        scales = 1.0 / np.sqrt(values)
        e32 = e.astype(np.float32).astype(np.float64)
        s32 = scales.astype(np.float32).astype(np.float64)
        parts += pack_vector(scales) + pack_vector(np.full(n, 0.25 * p)) + pack_matrix(e)
        if p < 2:
            expected.append(whitening(e32, s32, 1, 1).T.reshape(-1))
        else:
            expected.append(e32[:, 0:2].T.reshape(-1))
    open(folder + "eigen.dat", "wb").write(struct.pack("<ii", 0, 3) + parts)
    open(folder + "eigen-bare.dat", "wb").write(struct.pack("<i", 3) + parts)
    np.concatenate(expected).astype("<f8").tofile(folder + "expected.f64")
    return 0


# Template blobs: parts made by a formula both sides know.
def sign_bits(values):
    n = len(values)
    count = (n + 7) // 8
    count += count % 2
    out = bytearray(count)
    for i, v in enumerate(values):
        if v > 0:
            out[i // 8] |= 1 << (i % 8)
    return bytes(out)


def template_parts(lda):
    floats = [((i % 97) - 48) / 100.0 for i in range(11200)]
    floats = list(struct.unpack("<11200f", struct.pack("<11200f", *floats)))
    lda_bytes = [((i % 251) - 125) for i in range(1500)] if lda else []
    byte_part = [((i % 255) - 127) for i in range(11200)] + lda_bytes
    return floats, sign_bits(floats), byte_part, lda_bytes


def make_blob(mode, lda):
    floats, bits, byte_part, lda_bytes = template_parts(lda)
    out = b""
    if mode == "bit":
        out += bits + bytes(1920 - len(bits))
    if mode == "float":
        out += struct.pack("<11200f", *floats) + bytes(61440 - 44800)
    if lda and mode != "byte":
        out += struct.pack("<1500b", *lda_bytes)
    if mode == "byte":
        size = 16860 if lda else 15360
        out += struct.pack("<%db" % len(byte_part), *byte_part) + bytes(size - len(byte_part))
    return out


def main(args):
    if args[0] == "whitening":
        return check_whitening(args[1], args[2], int(args[3]), int(args[4]), int(args[5]), int(args[6]),
                               float(args[7]))
    if args[0] == "write-files":
        return write_files(args[1])
    if args[0] == "make-blob":
        open(args[3], "wb").write(make_blob(args[1], args[2] == "1"))
        return 0
    if args[0] == "check-blob":
        data = open(args[3], "rb").read()
        return 0 if data == make_blob(args[1], args[2] == "1") else 1
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
