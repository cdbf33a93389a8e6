"""Reference checks of the projection-matrix calculator's files with numpy.

usage: promat_reference.py <kind> <population.f32> <file> [options]

population.f32 holds N raw templates (169 nodes x 48 float32 values).
kinds:
  std <pm file> <ngsv> <nssv> <threshold>     whitening per node (PM 3003)
  rearr <pm file> <ngsv> <nssv> <threshold>   whitening per feature (PM 3004)
  fc <fc file> <k>                            face-classifier rows (2000), up to sign
  psm <psm file> <nodes> <k>                  selector rows (PSM 1001), up to sign
Exits 1 with the largest difference when a value is off by more than 1e-5.
"""
import struct
import sys

import numpy as np

NODES, FREQ, ORIENT = 169, 4, 12
FS = FREQ * ORIENT
TOL = 1e-5


def population(path):
    raw = np.fromfile(path, dtype="<f4")
    return raw.reshape(-1, NODES, FS)


def per_level(x):
    """Each level of 12 values to unit length (float32), zeros below 0.001."""
    lv = x.reshape(x.shape[:-1] + (FREQ, ORIENT)).astype(np.float32)
    norm = np.sqrt((lv.astype(np.float64) ** 2).sum(-1, keepdims=True)).astype(np.float32)
    out = np.where(norm > np.float32(0.001), lv / np.where(norm > 0, norm, 1), np.float32(0))
    return out.reshape(x.shape).astype(np.float32)


def rearranged(x, levels=True):
    """Feature-major vectors (N, 48, 169), each feature's nodes normalised."""
    if levels:
        x = per_level(x)
    r = np.transpose(x, (0, 2, 1)).astype(np.float32)
    norm = np.sqrt((r.astype(np.float64) ** 2).sum(-1, keepdims=True)).astype(np.float32)
    r = np.where(norm > np.float32(0.001), r / np.where(norm > 0, norm, 1), np.float32(0)).astype(np.float64)
    norm = np.sqrt((r ** 2).sum(-1, keepdims=True))
    return np.where(norm > 1e-5, r / np.where(norm > 0, norm, 1), 0.0)


def whitening(m, ngsv, nssv, threshold):
    w, v = np.linalg.eigh(m)
    order = np.argsort(-np.abs(w), kind="stable")
    s, v = np.abs(w[order]), v[:, order]
    s[:ngsv] = 0
    if nssv:
        s[len(s) - nssv:] = 0
    d = np.where(s > threshold, 1 / np.sqrt(np.where(s > 0, s, 1)), 0.0)
    p = (v * d) @ v.T
    norms = np.linalg.norm(p, axis=0)
    return p / np.where(norms > 0, norms, 1)


def read_pm(path, version):
    data = open(path, "rb").read()
    magic, ver, _time, nodes, orient, freq, _alg, ngsv, nssv, count = struct.unpack_from("<2sIIIIIHIII", data, 0)
    assert magic == b"PM" and ver == version, (magic, ver)
    assert (nodes, orient, freq) == (NODES, ORIENT, FREQ), (nodes, orient, freq)
    body = np.frombuffer(data, dtype="<f4", offset=36)
    return body, count, ngsv, nssv


def report(name, ours, ref):
    diff = float(np.max(np.abs(ours - ref))) if ours.size else 0.0
    print(f"{name}: {ours.size} values, largest difference {diff:.3g}")
    if not np.all(np.isfinite(ours)) or diff > TOL:
        sys.exit(1)


def align_signs(ours, ref):
    """Rows of ours turned to the sign of the matching reference row."""
    signs = np.sign((ours * ref).sum(-1, keepdims=True))
    return ours * np.where(signs == 0, 1, signs)


def main():
    kind, pop_path, path = sys.argv[1:4]
    x = population(pop_path)
    n = x.shape[0]
    if kind == "std":
        ngsv, nssv, threshold = int(sys.argv[4]), int(sys.argv[5]), float(sys.argv[6])
        body, count, fngsv, fnssv = read_pm(path, 3003)
        assert (count, fngsv, fnssv) == (n, ngsv, nssv)
        assert body.size == NODES * FS * FS
        v = per_level(x).astype(np.float64)
        cov = np.einsum("tni,tnj->nij", v, v) / n
        ref = np.stack([whitening(cov[k], ngsv, nssv, threshold) for k in range(NODES)])
        report("standard promats", body.reshape(ref.shape), ref)
    elif kind == "rearr":
        ngsv, nssv, threshold = int(sys.argv[4]), int(sys.argv[5]), float(sys.argv[6])
        body, count, fngsv, fnssv = read_pm(path, 3004)
        assert (count, fngsv, fnssv) == (n, ngsv, nssv)
        assert body.size == FS * NODES * NODES
        w = rearranged(x)
        cov = np.einsum("tki,tkj->kij", w, w) / n
        ref = np.stack([whitening(cov[k], ngsv, nssv, threshold) for k in range(FS)])
        report("rearranged promats", body.reshape(ref.shape), ref)
    elif kind == "fc":
        k = int(sys.argv[4])
        data = open(path, "rb").read()
        ver, nodes, orient, freq, kk = struct.unpack_from("<IIIII", data, 0)
        assert (ver, nodes, orient, freq, kk) == (2000, NODES, ORIENT, FREQ, k)
        body = np.frombuffer(data, dtype="<f4", offset=20)
        assert body.size == 2 * FS * k * NODES, body.size
        first = body[: FS * k * NODES].reshape(FS, k, NODES)
        second = body[FS * k * NODES:].reshape(FS, NODES, k)
        w = rearranged(x, levels=False)
        cov = np.einsum("tki,tkj->kij", w, w) / n
        worst = 0.0
        for f in range(FS):
            e, v = np.linalg.eigh(cov[f])
            ref = v[:, np.argsort(-e, kind="stable")[:k]].T
            ours = align_signs(first[f].astype(np.float64), ref)
            worst = max(worst, float(np.max(np.abs(ours - ref))))
            if not np.array_equal(second[f], first[f].T):
                print("second block is not the transpose of the first")
                sys.exit(1)
        print(f"face-classifier rows: {FS * k} rows, largest difference {worst:.3g}")
        if worst > TOL:
            sys.exit(1)
    elif kind == "psm":
        nodes, k = int(sys.argv[4]), int(sys.argv[5])
        data = open(path, "rb").read()
        fields = struct.unpack_from("<3sIIIIIIIIIH", data, 0)
        magic, ver, _t, fnodes, freq, orient, length, kk, pnodes, maxt, _alg = fields
        assert magic == b"PSM" and ver == 1001, fields
        assert (fnodes, freq, orient) == (NODES, FREQ, ORIENT), "frequencies come before orientations"
        assert (length, kk, pnodes, maxt) == (nodes * FS, k, nodes, min(n, 1000)), fields
        body = np.frombuffer(data, dtype="<f4", offset=41).reshape(k, nodes * FS).astype(np.float64)
        rows = per_level(x[:maxt]).reshape(maxt, -1)[:, : nodes * FS].astype(np.float64)
        gram = rows @ rows.T
        e, v = np.linalg.eigh(gram)
        v = v[:, np.argsort(-e, kind="stable")[:k]]
        ref = v.T @ rows
        ref /= np.linalg.norm(ref, axis=1, keepdims=True)
        report("selector rows", align_signs(body, ref), ref)
    else:
        sys.exit(f"unknown kind {kind}")


if __name__ == "__main__":
    main()
