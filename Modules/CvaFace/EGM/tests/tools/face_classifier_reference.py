"""Writes a promat file (version 2000, little-endian) with numpy's own byte
order, graph features beside it, and prints the residual of each graph
computed in float32 with numpy: the reference for the classifier.

usage: face_classifier_reference.py <folder> <nodes> <freqs> <orients> <expansion> <seed>
Graphs: 0 random, 1 inside the subspace, 2 all zeros."""
import struct
import sys

import numpy as np

folder = sys.argv[1]
N, F0, O, E, seed = (int(v) for v in sys.argv[2:7])
F = F0 * O
rng = np.random.default_rng(seed)
P, T = [], []
for _ in range(F):
    q, _r = np.linalg.qr(rng.standard_normal((N, E)))  # N x E, orthonormal columns
    P.append(q.T.astype(np.float32))
    T.append(q.astype(np.float32))
with open(folder + "/promat.bin", "wb") as out:
    out.write(struct.pack("<5i", 2000, N, O, F0, E))
    for m in P + T:
        out.write(m.astype("<f4").tobytes())

def residual(features):
    total = np.float32(0)
    for c in range(F):
        v = features[:, c].astype(np.float32)
        norm = np.sqrt(np.sum(v * v, dtype=np.float32))
        v = v / norm if norm > 1e-5 else np.zeros_like(v)
        rec = T[c] @ (P[c] @ v)
        total += np.float32(np.sum((v - rec) ** 2, dtype=np.float32))
    return total

graphs = [rng.standard_normal((N, F)).astype(np.float32)]
inside = np.stack([T[c] @ rng.standard_normal(E).astype(np.float32) for c in range(F)], axis=1)
graphs.append(inside.astype(np.float32))
graphs.append(np.zeros((N, F), np.float32))
for i, g in enumerate(graphs):
    g.astype("<f4").tofile("%s/graph%d.f32" % (folder, i))
    print("%.9g" % residual(g))
