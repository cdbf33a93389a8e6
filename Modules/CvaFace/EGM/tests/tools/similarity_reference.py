#!/usr/bin/python3
"""Graph similarities with numpy, as a reference for the C++ functions.

  similarity_reference.py CASES.json   prints one value per case as JSON

Each case: {"function": "dot"|"absdiff"|"xor", "kind": reader kind,
"probe": file, "gallery": file, optional "sections": [[blocks, size,
weight], ...], "nodeWeights": [...], "proMat": [stdDev, mean],
"map": [center, magnitude, x]}.
"""
import json
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import graph_streams  # noqa: E402

SCALE = 1240.0


def load(kind, path):
    return graph_streams.parse(kind, open(path, "rb").read())


def responses(graph):
    h = graph["header"]
    return h["nNodes"] * h["nFrequencies"] * h["nOrientations"]


def dot(case, p, g):
    n = responses(p)
    nodes = g["header"]["nNodes"]
    byte = p["header"]["dataType"] == 0
    a = np.array(p["features"][:n], dtype=np.float64)
    b = np.array(g["features"][:n], dtype=np.float64)
    if "sections" not in case:
        if byte:
            d, t = int(np.dot(a, b)), int(a.sum() + b.sum())
            l = (d / SCALE**2 - t / SCALE + n) / nodes
        else:
            l = float(np.dot(a, b)) / nodes
    else:
        at, w, total, weights = 0, 0, 0.0, case["nodeWeights"]
        for blocks, size, section_weight in case["sections"]:
            acc, acc_t, wsum = 0.0, 0.0, 0.0
            for _ in range(blocks):
                x, y = a[at:at + size], b[at:at + size]
                acc += weights[w] * float(np.dot(x, y))
                acc_t += weights[w] * float(x.sum() + y.sum())
                wsum += weights[w]
                w += 1
                at += size
            if byte:
                value = (acc / SCALE**2 - acc_t / SCALE + size * wsum) / wsum
            else:
                value = acc / wsum
            total += value * section_weight
        l = total / sum(s[2] for s in case["sections"])
    return l * 0.5 + 0.5


def absdiff(p, g):
    n = responses(g)
    a = np.array(p["features"][:n], dtype=np.float64)
    b = np.array(g["features"][:n], dtype=np.float64)
    return 1.0 - float(np.abs(a - b).sum()) / n


def xor(p, g):
    a = np.array(p["features"], dtype=np.uint8)
    b = np.array(g["features"], dtype=np.uint8)
    return 1.0 - int(np.unpackbits(a ^ b).sum()) / (8 * len(a))


def promat(r, p, g, std_dev, mean):
    i, j = p["header"]["projMatrixIdx"], g["header"]["projMatrixIdx"]
    mu = (p["header"]["mean"][j] + g["header"]["mean"][i]) / 2
    alpha = (p["header"]["alpha"][j] + g["header"]["alpha"][i]) / 2
    return (r - mu) / np.sqrt(alpha - mu * mu) * std_dev + mean


def mapped(center, magnitude, x):
    lower = np.arctan(-center * magnitude) / np.pi + 0.5
    upper = np.arctan((1 - center) * magnitude) / np.pi + 0.5
    return (np.arctan((x - center) * magnitude) / np.pi + 0.5 - lower) / (upper - lower)


def run(case):
    if case["function"] == "map":
        return float(mapped(*case["map"]))
    p, g = load(case["kind"], case["probe"]), load(case["kind"], case["gallery"])
    r = {"dot": lambda: dot(case, p, g), "absdiff": lambda: absdiff(p, g), "xor": lambda: xor(p, g)}[case["function"]]()
    if "proMat" in case:
        r = promat(r, p, g, *case["proMat"])
    return float(r)


if __name__ == "__main__":
    print(json.dumps([run(c) for c in json.load(open(sys.argv[1]))]))
