#!/usr/bin/python3
"""Node similarities and the global search of elastic graph matching in numpy.

  match_reference.py FILE   FILE (JSON): width, height, nMagnitudes, image
                            (jets row by row, magnitudes then phases), members
                            (per member the jets node by node), nodes (x, y),
                            probes (x, y). Prints JSON: per probe and node 0 the
                            best-N means (N 1 and 3) of the dot-product and the
                            absolute-phase similarity, and the global search
                            (N 3, dot product, every shift keeping the nodes'
                            box inside): its first best shift and mean.
"""
import json
import sys

import numpy as np

d = json.load(open(sys.argv[1]))
w, h, n = d["width"], d["height"], d["nMagnitudes"]
image = np.array(d["image"], dtype=np.float64).reshape(h, w, 2 * n)
members = np.array(d["members"], dtype=np.float64)
members = members.reshape(members.shape[0], -1, 2 * n)  # member, node, value
nodes = np.array(d["nodes"])


def dot_sim(a, b):
    na, nb = np.linalg.norm(a[:n]), np.linalg.norm(b[:n])
    return 0.0 if na < 0.001 or nb < 0.001 else float(a[:n] @ b[:n] / na / nb)


def phase_sim(a, b):
    na, nb = np.linalg.norm(a[:n]), np.linalg.norm(b[:n])
    if na < 0.001 or nb < 0.001:
        return 0.0
    return float(np.sum(np.cos(a[n:] - b[n:]) * a[:n] * b[:n]) / na / nb)


def best_mean(sims, count):
    return float(np.mean(sorted(sims)[-count:]))


out = {"probes": []}
for x, y in d["probes"]:
    jet = image[y, x]
    entry = {}
    for name, f in (("dot", dot_sim), ("phase", phase_sim)):
        sims = [f(jet, members[m, 0]) for m in range(members.shape[0])]
        entry[name] = [best_mean(sims, 1), best_mean(sims, 3)]
    out["probes"].append(entry)

x0, y0 = nodes[:, 0].min(), nodes[:, 1].min()
bw, bh = nodes[:, 0].max() - x0 + 1, nodes[:, 1].max() - y0 + 1
best, shift = -1000.0, (0, 0)
for dy in range(-y0, h - y0 - bh):
    for dx in range(-x0, w - x0 - bw):
        total = 0.0
        for i, (nx, ny) in enumerate(nodes):
            jet = image[ny + dy, nx + dx]
            total += best_mean([dot_sim(jet, members[m, i]) for m in range(members.shape[0])], 3)
        mean = total / len(nodes)
        if mean > best:
            best, shift = mean, (int(dx), int(dy))
out["search"] = {"shift": shift, "mean": best}
print(json.dumps(out))
