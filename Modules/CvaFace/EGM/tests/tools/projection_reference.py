#!/usr/bin/python3
"""Projection-matrix, sfm, selector and normalisation files with struct, and
the projections, selections and sfm probabilities with numpy and scipy, as a
reference for the C++ subspace code.

  projection_reference.py CASES.json   prints one result per case as JSON

Each case names an "op": write_pm, parse_pm, write_sfm, parse_sfm, write_psm,
parse_psm, write_pmn, parse_pmn, project, select, gauss_table,
parametric_p, byte_sums.
"""
import json
import struct
import sys

import numpy as np


def _u32(b, at):
    return struct.unpack_from("<I", b, at)[0], at + 4


def write_pm(c):
    v = c["version"]
    out = b""
    if v in (1000, 1001):
        out += struct.pack("<IIII", v, c["nodes"], c["orientations"], c["frequencies"])
        out += struct.pack("<%dd" % len(c["matrices"]), *c["matrices"])
    else:
        out += b"PM" + struct.pack("<IiIII", v, c["time"], c["nodes"], c["orientations"], c["frequencies"])
        if v in (3001, 3002):
            out += struct.pack("<B7x", c["algorithm"])
        else:
            out += struct.pack("<H", c["algorithm"])
        out += struct.pack("<III", c["ngsv"], c["nssv"], c["nTemplates"])
        out += struct.pack("<%df" % len(c["matrices"]), *c["matrices"])
    open(c["file"], "wb").write(out)
    return len(out)


def parse_pm(c):
    b = open(c["file"], "rb").read()
    if b[:2] != b"PM":
        v, n, o, f = struct.unpack_from("<IIII", b, 0)
        at = 16
        l = o * f
        count = n * l * l if v == 1000 else l * n * n
        m = list(struct.unpack_from("<%dd" % count, b, at))
        at += 8 * count
        r = dict(version=v, nodes=n, orientations=o, frequencies=f, matrices=m)
    else:
        v, t, n, o, f = struct.unpack_from("<IiIII", b, 2)
        at = 22
        if v in (3001, 3002):
            alg = b[at]
            at += 8
        else:
            alg = struct.unpack_from("<H", b, at)[0]
            at += 2
        ngsv, nssv, nt = struct.unpack_from("<III", b, at)
        at += 12
        l = o * f
        count = n * l * l if v in (3001, 3003) else l * n * n
        m = list(struct.unpack_from("<%df" % count, b, at))
        at += 4 * count
        r = dict(version=v, time=t, nodes=n, orientations=o, frequencies=f, algorithm=alg, ngsv=ngsv, nssv=nssv,
                 nTemplates=nt, matrices=m)
    r["left"] = len(b) - at
    return r


def write_sfm(c):
    v = c["version"]
    n = c["nodes"] * c["orientations"] * c["frequencies"]
    out = b"SFM" + struct.pack("<IiIII", v, c["time"], c["nodes"], c["orientations"], c["frequencies"])
    out += struct.pack("<B7x", c["algorithm"]) if v in (1000, 1001) else struct.pack("<H", c["algorithm"])
    out += struct.pack("<III", c["bins"], c["nTemplates"], c.get("n", n))
    for key, fmt in (("lower", "d"), ("upper", "d"), ("binTable", "d"), ("theta", "f"), ("r0", "f")):
        out += struct.pack("<%d%s" % (len(c[key]), fmt), *c[key])
    if v in (1001, 1003):
        out += struct.pack("<%dd" % len(c["density"]), *c["density"])
    open(c["file"], "wb").write(out)
    return len(out)


def parse_sfm(c):
    b = open(c["file"], "rb").read()
    assert b[:3] == b"SFM"
    v, t, nodes, o, f = struct.unpack_from("<IiIII", b, 3)
    at = 23
    if v in (1000, 1001):
        alg = b[at]
        at += 8
    else:
        alg = struct.unpack_from("<H", b, at)[0]
        at += 2
    bins, nt, n = struct.unpack_from("<III", b, at)
    at += 12
    r = dict(version=v, time=t, nodes=nodes, orientations=o, frequencies=f, algorithm=alg, bins=bins, nTemplates=nt,
             n=n)
    for key, fmt, count in (("lower", "d", n), ("upper", "d", n), ("binTable", "d", n * bins), ("theta", "f", n),
                            ("r0", "f", n)):
        size = struct.calcsize("<" + fmt)
        r[key] = list(struct.unpack_from("<%d%s" % (count, fmt), b, at))
        at += size * count
    if v in (1001, 1003):
        r["density"] = list(struct.unpack_from("<%dd" % (n * bins), b, at))
        at += 8 * n * bins
    r["left"] = len(b) - at
    return r


def write_psm(c):
    v = c["version"]
    out = b"PSM" + struct.pack("<IiIIIIIII", v, c["time"], c["nodes"], c["frequencies"], c["orientations"],
                               c["features"], c["basis"], c["psmNodes"], c["nTemplates"])
    out += struct.pack("<d", c["parameter"]) if v == 1000 else struct.pack("<H", c["flags"])
    out += struct.pack("<%df" % len(c["matrix"]), *c["matrix"])
    open(c["file"], "wb").write(out)
    return len(out)


def parse_psm(c):
    b = open(c["file"], "rb").read()
    assert b[:3] == b"PSM"
    v, t, n, f, o, nf, nb, pn, nt = struct.unpack_from("<IiIIIIIII", b, 3)
    at = 39
    r = dict(version=v, time=t, nodes=n, frequencies=f, orientations=o, features=nf, basis=nb, psmNodes=pn,
             nTemplates=nt)
    if v == 1000:
        r["parameter"] = struct.unpack_from("<d", b, at)[0]
        at += 8
    else:
        r["flags"] = struct.unpack_from("<H", b, at)[0]
        at += 2
    r["matrix"] = list(struct.unpack_from("<%df" % (nb * nf), b, at))
    r["left"] = len(b) - at - 4 * nb * nf
    return r


def write_pmn(c):
    out = b"PMN" + struct.pack("<II", c["version"], len(c["values"])) + struct.pack("<%df" % len(c["values"]),
                                                                                     *c["values"])
    open(c["file"], "wb").write(out)
    return len(out)


def parse_pmn(c):
    b = open(c["file"], "rb").read()
    v, n = struct.unpack_from("<II", b, 3)
    return dict(version=v, values=list(struct.unpack_from("<%df" % n, b, 11)), left=len(b) - 11 - 4 * n)


def level_normalised(x, nodes, f, o, stride):
    out = np.zeros((nodes, f, o))
    for k in range(nodes):
        for lev in range(f):
            v = x[k * stride + lev * o: k * stride + (lev + 1) * o]
            n = np.linalg.norm(v)
            out[k, lev] = v / n if n > 0.001 else 0
    return out.reshape(nodes, f * o)


def scale_blocks(blocks, weights):
    out = []
    for i, b in enumerate(blocks):
        n = np.linalg.norm(b)
        if n <= 0.0001:
            out.append(np.zeros_like(b))
        else:
            w = 1.0 if not weights else np.sqrt(weights[i])
            out.append(b / n * w)
    o = np.concatenate(out)
    n = np.linalg.norm(o)
    return o / n if n != 0 else o


def project(c):
    nodes, f, o = c["nodes"], c["frequencies"], c["orientations"]
    l = f * o
    x = level_normalised(np.array(c["features"], dtype=np.float64), nodes, f, o, c["stride"])
    m = np.array(c["matrices"], dtype=np.float64)
    if c["form"] == "node":
        m = m.reshape(nodes, l, l)
        blocks = [m[k] @ x[k] for k in range(nodes)]
    else:
        m = m.reshape(l, nodes, nodes)
        r = x.T.copy()
        for j in range(l):
            n = np.linalg.norm(r[j])
            r[j] = r[j] / n if n > 0.001 else 0
        blocks = [m[j] @ r[j] for j in range(l)]
    return list(scale_blocks(blocks, c.get("weights", [])))


def select(c):
    nodes, f, o = c["nodes"], c["frequencies"], c["orientations"]
    x = level_normalised(np.array(c["features"], dtype=np.float64), nodes, f, o, c["stride"]).reshape(-1)
    best, best_e = 0, float("inf")
    for j, name in enumerate(c["psm"]):
        p = parse_psm({"file": name})
        m = np.array(p["matrix"]).reshape(p["basis"], p["features"])
        fv = x[:p["features"]]
        e = np.linalg.norm(m.T @ (m @ fv) - fv)
        if e < best_e:
            best, best_e = j, e
    return best


def gauss_table(c):
    from scipy.stats import norm
    k = np.arange(1, 9999)
    return [round(float(v), 6) for v in norm.isf(k / 9999.0)]


def parametric_p(c):
    from scipy.integrate import quad
    t, r, x = c["theta"], c["r0"], c["x"]
    dens = lambda u: u * np.exp(-t * (u - r) ** 2)
    total = quad(dens, 0, np.inf, epsabs=1e-14, epsrel=1e-13)[0]
    return quad(dens, 0, x, epsabs=1e-14, epsrel=1e-13)[0] / total


def byte_sums(c):
    p = np.array(c["probe"], dtype=np.int64)
    out = []
    for g in c["gallery"]:
        g = np.array(g, dtype=np.int64)
        d = int(np.dot(p, g))
        s = int(p.sum() + g.sum())
        out.append((d - 0.0 * s + c["offset"]) / c["divisor"] + 0.5)
    return out


OPS = {name: globals()[name] for name in ("write_pm", "parse_pm", "write_sfm", "parse_sfm", "write_psm", "parse_psm",
                                          "write_pmn", "parse_pmn", "project", "select", "gauss_table",
                                          "parametric_p", "byte_sums")}



def rank(c):
    """Indexes of the records, best first: higher similarity, then higher person id."""
    order = sorted(range(len(c["similarities"])), key=lambda i: (-c["similarities"][i], -c["persons"][i]))
    return order[:c["k"]]


OPS["rank"] = rank


def vfa_verify(c):
    a = np.array(c["a"], dtype=np.int64)
    b = np.array(c["b"], dtype=np.int64)
    return float(np.float32(np.float32(int(np.dot(a, b))) / np.float32(16129.0)))


OPS["vfa_verify"] = vfa_verify


if __name__ == "__main__":
    cases = json.load(open(sys.argv[1]))
    print(json.dumps([OPS[c["op"]](c) for c in cases]))
