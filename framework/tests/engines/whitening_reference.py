"""Reference of similarity whitening in reference-list mode for bit templates,
written with numpy: reads the exchange file the C++ test writes and writes
the modified probe and the whitened scores (float32, little-endian).

Input: uint32 L (template bytes), N (partition size), R (references),
C (candidates); the probe (L bytes); R references (L bytes, uint64 person id);
C candidate templates (L bytes). Every reference is in the cohort (the inner
size covers the list), no person id is skipped and double mode is off.
"""
import sys

import numpy as np


def bits(template):
    return np.unpackbits(template).astype(np.float64) * 2.0 - 1.0


def hgm_match(a, b):
    # The fraction of equal bits, in single precision as the engine computes it.
    total = np.float32(8 * len(a))
    differing = np.float32(np.unpackbits(np.bitwise_xor(a, b)).sum())
    return np.float32((total - differing) / total)


def float_bit_similarity(vector, template):
    signed = np.where(np.unpackbits(template) == 1, vector, -vector).astype(np.float32)
    # Sequential single-precision sum, as the engine accumulates.
    return np.cumsum(signed, dtype=np.float32)[-1] / np.float32(len(vector))


def main(source, target):
    data = np.fromfile(source, dtype=np.uint8)
    length, partition, references, candidates = np.frombuffer(data[:16].tobytes(), dtype="<u4")
    offset = 16
    probe = data[offset:offset + length]
    offset += length
    ref_templates, ref_persons = [], []
    for _ in range(references):
        ref_templates.append(data[offset:offset + length])
        ref_persons.append(int(np.frombuffer(data[offset + length:offset + length + 8].tobytes(), dtype="<u8")[0]))
        offset += length + 8
    gallery = [data[offset + i * length:offset + (i + 1) * length] for i in range(candidates)]

    scores = np.array([hgm_match(probe, t) for t in ref_templates], dtype=np.float32)
    cohort = np.argsort(-scores, kind="stable")

    items = [probe]
    matrix = np.zeros((partition + 1, partition + 1))
    matrix[0, 0] = 1.0
    excluded = []
    for index in cohort:
        if len(items) - 1 >= partition - 1:
            break
        if ref_persons[index] in excluded:
            continue
        record = ref_templates[index]
        new = len(items)
        duplicate = False
        for i, item in enumerate(items):
            v = 2.0 * float(hgm_match(item, record)) - 1.0
            if abs(v - 1.0) < 0.07:
                duplicate = True
                break
            matrix[new, i] = matrix[i, new] = v
        matrix[new, new] = 1.0
        if not duplicate:
            items.append(record)
            excluded.append(ref_persons[index])

    g = len(items)
    system = matrix[:g, :g]
    rhs = matrix[0, :g]
    u, w, _ = np.linalg.svd(system)
    coefficients = np.zeros(g)
    for k in range(g):
        if 0.00001 < w[k] < 1e51:
            coefficients += (1.0 / (w[k] * w[k])) * u[:, k] * np.dot(u[:, k], rhs)
    modified = np.zeros(8 * length)
    for c, item in zip(coefficients, items):
        modified += c * bits(item)
    modified = modified.astype(np.float32)

    whitened = np.array([np.float32(0.5) * float_bit_similarity(modified, t) + np.float32(0.5) for t in gallery],
                        dtype=np.float32)
    with open(target, "wb") as out:
        out.write(np.uint32(g).tobytes())
        out.write(modified.astype("<f4").tobytes())
        out.write(whitened.astype("<f4").tobytes())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
