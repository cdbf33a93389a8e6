"""Reference of the iris code layout and masked Hamming matching, written
from the format's description with numpy: 32-bit words, 16-bit popcount
table lookups, plain Python for the search logic.

Usage: iris_code_reference.py match <cases> <results>
  cases: int32 count, then per case: int32 probe length, 1024 probe bytes,
         int32 gallery length, 1024 gallery bytes (plain order), int32 request
         count, then per request int32 driver (0 plain, 1 matcher order),
         mode, centre shift, search radius.
  results: per request int32 n, int32 d, float32 rotation, float32 similarity.
Usage: iris_code_reference.py accumulate <pairs> <results>
  pairs: uint64 start, int32 count, then count x (512 bytes A, 512 bytes B).
  results: uint64 compared, uint64 differing after 32 words per pair.
Usage: iris_code_reference.py order <results>
  results: the 256 plain byte numbers of matcher bytes 0..255 (uint8).
"""
import math
import struct
import sys

import numpy as np

# Matcher byte j of a block is plain byte P[j], listed as runs
# (first matcher byte, count, first plain byte, step).
RUNS = [(0, 1, 255, 0), (1, 3, 11, 24), (4, 4, 159, 24), (8, 1, 243, 0), (9, 3, 23, 24), (12, 4, 147, 24),
        (16, 1, 247, 0), (17, 7, 3, 12), (24, 1, 251, 0), (25, 7, 7, 12), (32, 8, 151, 12), (40, 8, 155, 12),
        (48, 4, 241, 4), (52, 20, 1, 4), (72, 24, 145, 4), (96, 5, 246, 2), (101, 59, 0, 2), (160, 16, 81, 2),
        (176, 64, 118, 2), (240, 16, 113, 2)]
P = np.zeros(256, dtype=np.int64)
for first, count, start, step in RUNS:
    for i in range(count):
        P[first + i] = start + i * step

POP16 = np.array([bin(v).count("1") for v in range(65536)], dtype=np.int64)


def popcount32(words):
    return POP16[words & 0xFFFF] + POP16[(words >> 16) & 0xFFFF]


def rearrange(half):
    return np.concatenate([half[:256][P], half[256:][P]])


def unrearrange(half):
    out = np.empty(512, dtype=np.uint8)
    out[P] = half[:256]
    out[256 + P] = half[256:]
    return out


def rotate(half, units):
    """Unit k moves to position (k + units) mod 128, in both blocks."""
    return np.roll(half.reshape(2, 128, 2), units, axis=1).reshape(512)


def words(halves):
    """(..., 512) bytes -> code and mask words (..., 64) as int64."""
    w = np.ascontiguousarray(halves).view("<u4").astype(np.int64)
    return w[..., :64], w[..., 64:]


def word_counts(probe_halves, gallery_half):
    pc, pm = words(probe_halves)
    gc, gm = words(gallery_half)
    m = pm & gm
    return popcount32(m), popcount32((pc ^ gc) & m)


def f32(x):
    return float(np.float32(x))


FORMS = {"exhaustive": (1.0, f32(0.792), f32(0.4), f32(0.05)),
         "pooled": (0.5, f32(0.792), f32(0.4), f32(0.05)),
         "fast": (1.0, f32(0.81674993), f32(0.45), f32(0.04))}


def normalised(form, n, d, w):
    scale, k, h, b = FORMS[form]
    t = math.sqrt(n * scale / k) * (h - d / n) + f32(1.3)
    if t < 0:
        t = 0.0
    return np.float32(f32(0.5) - (f32(0.0015) * w + b) * (t - 1) + f32(0.008) * w)


def clamp(v, lo, hi):
    return max(lo, min(hi, v))


class Probe:
    def __init__(self, code, length):
        halves = [code[:512], code[512:1024] if length == 1024 else code[:512]]
        self.plain = np.array([[rotate(h, 10 - s) for h in halves] for s in range(21)], dtype=np.uint8)
        self.matcher = np.array([[rearrange(self.plain[s, h]) for h in range(2)] for s in range(21)],
                                dtype=np.uint8)


def exhaustive(probe, gallery_half, z, r):
    n_words, d_words = word_counts(probe.plain, gallery_half)  # (21, 2, 64)
    ns = n_words.reshape(21, 2, 8, 8).sum(axis=3).tolist()
    ds = d_words.reshape(21, 2, 8, 8).sum(axis=3).tolist()
    r = clamp(r, 0, 10)
    start, end = clamp(z - r + 10, 1, 19), clamp(z + r + 10, 1, 19)
    best = 1.0
    chosen = None
    for i in range(start, end + 1):
        candidates = [(i + 1, 0, -2), (i, 1, -1), (i, 0, 0), (i - 1, 1, 1), (i - 1, 0, 2)]
        total_n = total_d = labels = 0
        for s in range(8):
            kept_ratio, kept = 1.0, (0, 0, 0)
            for slot, half, label in candidates:
                n, d = ns[slot][half][s], ds[slot][half][s]
                ratio = d / n if n else 1.0
                if ratio < kept_ratio:
                    kept_ratio, kept = ratio, (n, d, label)
            total_n += kept[0]
            total_d += kept[1]
            labels += kept[2]
        ratio = total_d / total_n if total_n else 1.0
        if ratio < best:
            best, chosen = ratio, (i, total_n, total_d, labels)
    if chosen is None:
        return np.float32(1.0), np.float32(0.0), 0, 0
    i, n, d, labels = chosen
    rotation = (np.float32(i - 10) - np.float32(labels) / np.float32(16)) * np.float32(2.8125)
    return normalised("exhaustive", n, d, 2.0 * r), rotation, n, d


CHECKPOINTS = {8: [(2, 52), (4, 48), (12, 48), (24, 48)], 4: [(4, 48), (12, 48), (24, 48)], 2: [(24, 48)]}


def fast(mode, probe, gallery_half, z, r):
    n_words, d_words = word_counts(probe.matcher[:, 0], gallery_half)  # (21, 64)
    cn, cd = np.cumsum(n_words, axis=1).tolist(), np.cumsum(d_words, axis=1).tolist()
    r = clamp(r, 0, 10)
    first, last = clamp(z - r + 10, 0, 20), clamp(z + r + 10, 0, 20)
    best_slot, nb, db = 10, 0, 0
    for i in range(first, last + 1):
        passed = True
        for count, threshold in CHECKPOINTS[mode]:
            n, d = cn[i][count - 1], cd[i][count - 1]
            if not d * 128 < n * threshold:
                passed = False
                break
        if passed and (d + 1) * nb < (db + 1) * n:
            best_slot, nb, db = i, n, d
    if nb == 0:
        return np.float32(1.0), np.float32(0.0), 0, 0

    def block(slot, lo, hi):
        return int(n_words[slot, lo:hi].sum()), int(d_words[slot, lo:hi].sum())

    blocks = [block(best_slot, 24, 44), block(best_slot, 44, 64)]
    for other in (best_slot - 1, best_slot + 1):
        if 0 <= other <= 20:
            for b, (lo, hi) in enumerate([(24, 44), (44, 64)]):
                n2, d2 = block(other, lo, hi)
                if (d2 + 1) * blocks[b][0] < (blocks[b][1] + 1) * n2:
                    blocks[b] = (n2, d2)
    n = nb + blocks[0][0] + blocks[1][0]
    d = db + blocks[0][1] + blocks[1][1]
    return normalised("fast", n, d, 2.0 * r), np.float32(best_slot - 10) * np.float32(2.8125), n, d


def compare(driver, probe, gallery_plain, length, mode, z, r):
    """gallery_plain: the gallery in plain order (the matcher-order driver's
    input is its rearranged halves)."""
    halves = [gallery_plain[:512], gallery_plain[512:1024]]
    if mode in (8, 4, 2):
        return fast(mode, probe, rearrange(halves[0]), z, r)
    if driver == 1:
        halves = [unrearrange(rearrange(h)) for h in halves]
    score, rotation, n, d = exhaustive(probe, halves[0], z, r)
    if length == 1024:
        score2, _, n2, d2 = exhaustive(probe, halves[1], z, r)
        if driver == 1 and score2 < score:
            return score2, rotation, n2, d2
        n, d = n + n2, d + d2
        if n > 0:
            score = normalised("pooled", n, d, 2.0 * r)  # the request's radius, unclamped
    return score, rotation, n, d


def run_match(cases_path, results_path):
    data = open(cases_path, "rb").read()
    pos = 0

    def take(fmt):
        nonlocal pos
        values = struct.unpack_from(fmt, data, pos)
        pos += struct.calcsize(fmt)
        return values

    out = bytearray()
    (count,) = take("<i")
    for _ in range(count):
        (probe_length,) = take("<i")
        probe_code = np.frombuffer(data, dtype=np.uint8, count=1024, offset=pos)
        pos += 1024
        (gallery_length,) = take("<i")
        gallery = np.frombuffer(data, dtype=np.uint8, count=1024, offset=pos)
        pos += 1024
        probe = Probe(probe_code, probe_length)
        (requests,) = take("<i")
        for _ in range(requests):
            driver, mode, z, r = take("<4i")
            score, rotation, n, d = compare(driver, probe, gallery, gallery_length, mode, z, r)
            out += struct.pack("<iiff", n, d, float(rotation), float(np.float32(1.0) - np.float32(score)))
    open(results_path, "wb").write(bytes(out))


def run_accumulate(pairs_path, results_path):
    data = open(pairs_path, "rb").read()
    start, count = struct.unpack_from("<Qi", data, 0)
    compared = differing = start
    pos = 12
    for _ in range(count):
        a, b = data[pos:pos + 512], data[pos + 512:pos + 1024]
        pos += 1024
        for w in range(0, 256, 8):
            ca, cb = int.from_bytes(a[w:w + 8], "little"), int.from_bytes(b[w:w + 8], "little")
            ma = int.from_bytes(a[256 + w:264 + w], "little")
            mb = int.from_bytes(b[256 + w:264 + w], "little")
            compared += (ma & mb).bit_count()
            differing += ((ca ^ cb) & ma & mb).bit_count()
    open(results_path, "wb").write(struct.pack("<QQ", compared % 2**64, differing % 2**64))


if __name__ == "__main__":
    if sys.argv[1] == "match":
        run_match(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "accumulate":
        run_accumulate(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "order":
        open(sys.argv[2], "wb").write(bytes(int(p) for p in P))
