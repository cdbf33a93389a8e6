#!/usr/bin/python3
"""STA templates written from their definitions, to check the C++ library.

Usage: sta_reference.py <folder>

<folder>/input.json: {"photos": [{"rgb": file, "width": w, "height": h,
"eyes": [x1, y1, x2, y2]}, ...], "pairs": [[probe, gallery], ...]}; each rgb
file holds width * height * 3 bytes. For photo i the script writes
<folder>/ref{i}.probe and ref{i}.gallery (blobs built here and written with
struct), reads the C++ blobs cpp{i}.probe and cpp{i}.gallery with a struct
reader, and prints JSON: the scores of the pairs computed here and what the
reader found in the C++ blobs.
"""
import json
import math
import struct
import sys
from multiprocessing import Pool

import numpy as np

F32 = np.float32


def make_config(small):
    if not small:
        c = dict(drop=16, frac=F32(0.85), space=3, search=24, radius=9, W=524, H=592, eyeY=270, d=256,
                 steps=1, factor=F32(1.08), grid=(54, 56, 32, 32, 32, 32, 470, 536))
        masked = {(i, j) for j in (5, 6, 7) for i in range(13) if i <= 4 or i >= 8}
    else:
        c = dict(drop=8, frac=F32(0.70), space=3, search=24, radius=8, W=324, H=344, eyeY=159, d=128,
                 steps=1, factor=F32(1.08), grid=(46, 52, 24, 24, 32, 24, 262, 292))
        masked = {(i, j) for j in (3, 4, 5) for i in range(9) if i != 4}
    x0, y0, sx, sy, cw, ch, xe, ye = c["grid"]
    cols = len(range(x0, xe, sx))
    rows = len(range(y0, ye, sy))
    cells = []
    for j in range(rows):
        for i in range(cols):
            cells.append(dict(x=x0 + i * sx, y=y0 + j * sy, w=cw, h=ch, use=(i, j) not in masked))
    c.update(cols=cols, rows=rows, cells=cells)
    return c


CONFIGS = [make_config(False), make_config(True)]


# ---- normalisation and coding ----

def warp(src, W, H, left_x, eye_y, d, e1, e2):
    t2 = float(d * d)
    if t2 < 9.0:
        raise ValueError("eye distance")
    tx, ty = -float(d), 0.0
    sx, sy = float(e1[0] - e2[0]), float(e1[1] - e2[1])
    a = 65536.0 * (sx * tx + sy * ty) / t2
    b = 65536.0 * (tx * sy - ty * sx) / t2
    cx = math.trunc((left_x * a - eye_y * b) / 65536.0)
    cy = math.trunc((left_x * b + eye_y * a) / 65536.0)
    A, B = math.trunc(a), math.trunc(b)
    ox, oy = e1[0] - cx, e1[1] - cy
    y = np.arange(H, dtype=np.int64)[:, None]
    x = np.arange(W, dtype=np.int64)[None, :]
    u = x * A - y * B
    v = x * B + y * A
    px = ox + (u >> 16)
    py = oy + (v >> 16)
    sh, sw = src.shape[0], src.shape[1]
    ok = (px >= 0) & (py >= 0) & (px <= sw - 2) & (py <= sh - 2)
    pxc = np.where(ok, px, 0)
    pyc = np.where(ok, py, 0)
    fu = ((u >> 8) & 255)[..., None]
    fv = ((v >> 8) & 255)[..., None]
    s = src.astype(np.int64)
    p00 = s[pyc, pxc]
    p10 = s[pyc, pxc + 1]
    p01 = s[pyc + 1, pxc]
    p11 = s[pyc + 1, pxc + 1]
    out = (p00 * (256 - fu) * (256 - fv) + p10 * fu * (256 - fv) + p01 * (256 - fu) * fv + p11 * fu * fv) >> 16
    return np.where(ok[..., None], out, 0)


def box_mean(y, r):
    H, W = y.shape
    ii = np.zeros((H + 1, W + 1), dtype=np.int64)
    ii[1:, 1:] = y.cumsum(0).cumsum(1)
    ys = np.arange(H)
    xs = np.arange(W)
    y0, y1 = np.maximum(ys - r, 0), np.minimum(ys + r, H - 1) + 1
    x0, x1 = np.maximum(xs - r, 0), np.minimum(xs + r, W - 1) + 1
    total = ii[y1][:, x1] - ii[y0][:, x1] - ii[y1][:, x0] + ii[y0][:, x0]
    count = (y1 - y0)[:, None] * (x1 - x0)[None, :]
    return total // count


def bilevel(src, eyes, c):
    W, H = c["W"], c["H"]
    col = warp(src, W, H, (W - c["d"]) // 2, c["eyeY"], c["d"], eyes[0], eyes[1])
    y = 60 * col[..., 0] + 117 * col[..., 1] + 23 * col[..., 2]
    return (box_mean(y, c["radius"]) >= y).astype(np.uint8)


def dither(img):
    m = int(img.max())
    if m <= 15:
        return img
    s = 15.0 / m
    H, W = img.shape
    rows = img.tolist()
    e = [0.0] * W
    last = W - 1
    for row in rows:
        carried = e[0]
        for x in range(W):
            t = row[x] * s + carried
            q = math.trunc(t + 0.5)
            row[x] = q
            err = t - q
            if x < last:
                carried = 7.0 / 16.0 * err + e[x + 1]
            if x > 0:
                e[x - 1] += 3.0 / 16.0 * err
                e[x] += 5.0 / 16.0 * err
            else:
                e[0] = 5.0 / 16.0 * err
            if x < last:
                e[x + 1] = 1.0 / 16.0 * err
    return np.array(rows, dtype=np.uint8)


def window_sums(b):
    H, W = b.shape
    p = np.zeros((H + 3, W + 3), dtype=np.int64)
    p[:H, :W] = b
    out = np.zeros((H, W), dtype=np.int64)
    for dy in range(4):
        for dx in range(4):
            out += p[dy:dy + H, dx:dx + W]
    return out.astype(np.uint8)


def ternary(v):
    return np.where(v <= 4, 0, np.where(v <= 10, 1, 2)).astype(np.uint8)


def align(p):
    H, W = p.shape
    return p.reshape(H // 4, 4, W // 4, 4).transpose(1, 0, 3, 2).reshape(H, W)


def overlapped(c):
    out = c.astype(np.int64).copy()
    W = c.shape[1]
    out[:, :W - 3] = c[:, :W - 3] * 64 + c[:, 1:W - 2] * 16 + c[:, 2:W - 1] * 4 + c[:, 3:]
    return out.astype(np.uint8)


def pack2(codes):
    rows, n = codes.shape
    padded = np.zeros((rows, (n + 3) // 4 * 4), dtype=np.int64)
    padded[:, :n] = codes
    q = padded.reshape(rows, -1, 4)
    return (q[..., 0] * 64 + q[..., 1] * 16 + q[..., 2] * 4 + q[..., 3]).astype(np.uint8)


def scale_eyes(eyes, s):
    def tdiv(a, b):
        return int(a / b) if a * b >= 0 else -(abs(a) // abs(b))
    mx, my = tdiv(eyes[0][0] + eyes[1][0], 2), tdiv(eyes[0][1] + eyes[1][1], 2)
    out = []
    for ex, ey in eyes:
        out.append((mx + int(F32(ex - mx) * s), my + int(F32(ey - my) * s)))
    return out


def probe_scales(src, eyes, c):
    """Per scale: the natural-layout ternary codes, the bits, the aligned overlapped codes."""
    out = []
    ks = [0] + [k for k in range(-c["steps"], c["steps"] + 1) if k != 0]
    for k in ks:
        e = eyes if k == 0 else scale_eyes(eyes, F32(math.pow(float(c["factor"]), k)))
        b = bilevel(src, e, c)
        t = ternary(dither(window_sums(b)))
        out.append(dict(natural=t, bits=np.packbits(b, axis=1), codes=overlapped(align(t))))
    return out


def gallery_grid(src, eyes, c):
    b = bilevel(src, eyes, c)
    H, W = b.shape
    g = dither(b.reshape(H // 4, 4, W // 4, 4).sum(axis=(1, 3)).astype(np.uint8))
    blocks = []
    table = []  # [key, block index]
    smallest = [10000.0, -1]

    def locate():
        smallest[0], smallest[1] = 10000.0, -1
        for i, (k, _) in enumerate(table):
            if smallest[1] < 0 or k < smallest[0]:
                smallest[0], smallest[1] = k, i

    for n, cell in enumerate(c["cells"]):
        vals = np.zeros((cell["h"] // 4, cell["w"] // 4), dtype=np.uint8)
        gx, gy = cell["x"] // 4, cell["y"] // 4
        part = g[gy:gy + vals.shape[0], gx:gx + vals.shape[1]]
        vals[:part.shape[0], :part.shape[1]] = part
        blk = dict(x=cell["x"], y=cell["y"], values=vals, excluded=False)
        blocks.append(blk)
        if not cell["use"]:
            blk["excluded"] = True
            continue
        u = int(((vals <= 0) | (vals >= 15)).sum())
        if u >= int(c["frac"] * F32(vals.size)):
            blk["excluded"] = True
            continue
        if len(table) < c["drop"]:
            table.append([float(u), n])
        elif smallest[1] >= 0 and u > smallest[0]:
            table[smallest[1]] = [float(u), n]
        else:
            continue
        locate()
    for _, n in table:
        blocks[n]["excluded"] = True
    for blk in blocks:
        blk["codes"] = None if blk["excluded"] else ternary(blk["values"])
    return blocks


# ---- blobs ----

def write_probe(grids):
    out = b""
    for scales in grids:
        for s in scales:
            h, w = s["bits"].shape
            out += struct.pack("<ii", w, h) + s["bits"].tobytes()
    return out


def write_gallery(grids):
    out = b""
    for blocks in grids:
        rec = b""
        for blk in blocks:
            rec += struct.pack("<B", 1 if blk["excluded"] else 0)
            if not blk["excluded"]:
                rec += pack2(blk["codes"]).tobytes()
        out += struct.pack("<i", 4 + len(rec)) + rec
    return out


def read_probe(data):
    """Struct reader: per configuration, per scale (bytes per row, rows, bits)."""
    at, grids = 0, []
    for c in CONFIGS:
        scales = []
        for _ in range(2 * c["steps"] + 1):
            w, h = struct.unpack_from("<ii", data, at)
            at += 8
            if w != (c["W"] + 7) // 8 or h != c["H"] or at + w * h > len(data):
                raise ValueError("probe record %dx%d at %d" % (w, h, at))
            scales.append(np.frombuffer(data, np.uint8, w * h, at).reshape(h, w))
            at += w * h
        grids.append(scales)
    if at != len(data):
        raise ValueError("probe blob has %d bytes after its records" % (len(data) - at))
    return grids


def read_gallery(data):
    """Struct reader: per configuration the record length, then a flag and the packed codes per block."""
    at, grids = 0, []
    for c in CONFIGS:
        (length,) = struct.unpack_from("<i", data, at)
        start, at = at, at + 4
        blocks = []
        for cell in c["cells"]:
            (flag,) = struct.unpack_from("<B", data, at)
            at += 1
            if flag not in (0, 1):
                raise ValueError("flag %d" % flag)
            codes = None
            if flag == 0:
                n = (cell["w"] // 4 + 3) // 4 * (cell["h"] // 4)
                codes = np.frombuffer(data, np.uint8, n, at)
                at += n
            blocks.append(codes)
        if at - start != length:
            raise ValueError("gallery record length %d, blocks end after %d bytes" % (length, at - start))
        grids.append(blocks)
    if at != len(data):
        raise ValueError("gallery blob has %d bytes after its records" % (len(data) - at))
    return grids


# ---- matching ----

def local_match(E, x0, y0, x_min, y_min, x_max, y_max):
    """Coarse to fine over an error map E whose origin is (x0, y0)."""
    best = [-1, -1, 2 ** 31 - 1]

    def at(x, y):
        e = E[y - y0, x - x0]
        if e < best[2]:
            best[0], best[1], best[2] = x, y, e

    for y in range(y_min, y_max, 4):
        for x in range(x_min, x_max, 4):
            at(x, y)
    for step, reach in ((2, 2), (1, 1)):
        x_min, y_min = max(x_min, best[0] - reach), max(y_min, best[1] - reach)
        x_max, y_max = min(x_max, best[0] + reach + 1), min(y_max, best[1] + reach + 1)
        for y in range(y_min, y_max, step):
            for x in range(x_min, x_max, step):
                at(x, y)
    return best


def search_block(blk, dist, c, W, H):
    rows = blk["codes"].shape[0]
    ew, eh = 32, 4 * rows
    sw, sh = c["search"], c["search"]
    bx, by = blk["x"], blk["y"]
    x0, y0 = max(0, bx - 2 * sw), max(0, by - 2 * sh)
    x1, y1 = min(bx + 2 * sw, W - ew), min(by + 2 * sh, H - eh)
    E = None
    if x1 > x0 and y1 > y0:
        E = np.zeros((y1 - y0, x1 - x0), dtype=np.int64)
        for r in range(rows):
            for col in range(8):
                d = dist[blk["codes"][r, col]]
                E += d[y0 + 4 * r:y1 + 4 * r, x0 + 4 * col:x1 + 4 * col]
    best, errors = [-1, -1, 2 ** 31 - 1], []
    for sy in range(4):
        for sx in range(4):
            left, top = bx - 2 * sw + sx * sw, by - 2 * sh + sy * sh
            xa, ya = max(0, left), max(0, top)
            xb, yb = min(left + sw, W - ew), min(top + sh, H - eh)
            r = local_match(E, x0, y0, xa, ya, xb, yb) if xa < xb and ya < yb else [-1, -1, 2 ** 31 - 1]
            errors.append(r[2])
            if r[2] < best[2]:
                best = r
    if errors.count(best[2]) >= 3:
        best = [0, 0, best[2]]
    return best


def match_all(blocks, natural, c):
    H, W = natural.shape
    dist = [np.abs(natural.astype(np.int64) - v) for v in range(3)]
    cells = []
    for blk in blocks:
        if blk["excluded"]:
            cells.append((blk["x"], blk["y"], 0, 0))
        else:
            r = search_block(blk, dist, c, W, H)
            cells.append((blk["x"], blk["y"], r[0], r[1]))
    return cells


STEPS = [(-1, 0), (1, 0), (0, -1), (0, 1), (-1, -1), (-1, 1), (1, -1), (1, 1)]


def links_of(cells, cols, rows, sx, sy):
    out = []
    for j in range(rows):
        for i in range(cols):
            rx, ry, fx, fy = cells[j * cols + i]
            row = []
            for di, dj in STEPS:
                ni, nj = i + di, j + dj
                if 0 <= ni < cols and 0 <= nj < rows:
                    nrx, nry, nfx, nfy = cells[nj * cols + ni]
                    row.append(abs((fx - rx) - (nfx - nrx)) <= sx and abs((fy - ry) - (nfy - nry)) <= sy)
                else:
                    row.append(False)
            out.append(row)
    return out


def continuity(grids, cols, rows, sx, sy):
    links = [links_of(g, cols, rows, sx, sy) for g in grids]
    merged = [[any(l[k][d] for l in links) for d in range(8)] for k in range(cols * rows)]
    label = [-1] * (cols * rows)
    total = 0
    for start in range(cols * rows):
        if label[start] != -1:
            continue
        label[start], size, stack = start, 1, [start]
        while stack:
            cidx = stack.pop()
            ci, cj = cidx % cols, cidx // cols
            for d, (di, dj) in enumerate(STEPS):
                if merged[cidx][d]:
                    m = (cj + dj) * cols + ci + di
                    if label[m] == -1:
                        label[m] = start
                        size += 1
                        stack.append(m)
        if size >= 3:
            total += size - 2
    return total


def grid_score(blocks, scales, c):
    grids = [match_all(blocks, s["natural"], c) for s in scales]
    sp = c["space"]
    v = [continuity(grids, c["cols"], c["rows"], sp + k, sp + k) for k in range(3)]
    return F32(v[0]) + F32(0.5) * F32(v[1] - v[0]) + F32(v[2] - v[1]) / F32(3.0)


def compare(probe, gallery):
    total = F32(0.0)
    for c, scales, blocks in zip(CONFIGS, probe, gallery):
        total = F32(total + grid_score(blocks, scales, c))
    return total


# ---- driver ----

def build(args):
    folder, i, photo = args
    raw = np.fromfile("%s/%s" % (folder, photo["rgb"]), dtype=np.uint8)
    src = raw.reshape(photo["height"], photo["width"], 3)
    ex = photo["eyes"]
    eyes = [(ex[0], ex[1]), (ex[2], ex[3])]
    probe = [probe_scales(src, eyes, c) for c in CONFIGS]
    gallery = [gallery_grid(src, eyes, c) for c in CONFIGS]
    with open("%s/ref%d.probe" % (folder, i), "wb") as f:
        f.write(write_probe(probe))
    with open("%s/ref%d.gallery" % (folder, i), "wb") as f:
        f.write(write_gallery(gallery))
    return probe, gallery


def score(args):
    return float(compare(*args))


def main():
    folder = sys.argv[1]
    spec = json.load(open(folder + "/input.json"))
    photos = spec["photos"]
    with Pool(min(3, len(photos))) as pool:
        built = pool.map(build, [(folder, i, p) for i, p in enumerate(photos)])
        scores = pool.map(score, [(built[p][0], built[g][1]) for p, g in spec["pairs"]])
    found = []
    for i in range(len(photos)):
        probe = read_probe(open("%s/cpp%d.probe" % (folder, i), "rb").read())
        gallery = read_gallery(open("%s/cpp%d.gallery" % (folder, i), "rb").read())
        same_bits = all(np.array_equal(probe[g][k], built[i][0][g][k]["bits"])
                        for g in range(len(CONFIGS)) for k in range(len(probe[g])))
        same_codes = all((a is None and b["excluded"]) or
                         (a is not None and not b["excluded"] and np.array_equal(a, pack2(b["codes"]).ravel()))
                         for g in range(len(CONFIGS)) for a, b in zip(gallery[g], built[i][1][g]))
        found.append(dict(present=[sum(b is not None for b in g) for g in gallery],
                          probeBitsEqual=bool(same_bits), galleryCodesEqual=bool(same_codes)))
    print(json.dumps(dict(scores=scores, cppBlobs=found)))


if __name__ == "__main__":
    main()
