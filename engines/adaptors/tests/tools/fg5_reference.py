#!/usr/bin/python3
"""Reference of the generation-5 conversions: FG5 -> RqF, RqF -> FG5 (16
neighbours) and engine envelope -> raw FG5 (8 neighbours).

Reads JSON lines, one job each:
  {"id": .., "kind": "fg5", "data": hex of a 16-neighbour FG5 template,
   "requests": [[flavour, probe, max minutiae, angle offset, angle mark, width, height], ..]}
  {"id": .., "kind": "rqf", "data": hex of an RqF template, "flavour": f, "probe": 0/1}
  {"id": .., "kind": "fg6", "data": hex of an envelope}
and prints one line per result: id tag size-or-code sha256 of the output
(tag: flavour:probe for fg5 jobs, "fg5" or "raw" otherwise).
With --dump ID TAG it prints that output in hex instead.
"""
import hashlib
import json
import os
import sys
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rqf_reference import (bearing, checksum, flavour_table, neighbour_codes, pack, pre_rotate,  # noqa: E402
                           s16, sort_and_index, unpack, wrap80)

EIGHT = (8, 5, 10)
SIXTEEN = (16, 2, 5)


def u16(b, at):
    return b[at] | (b[at + 1] << 8)


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def sector_search(pts, layout):
    """Descriptors and indices per point: nearest neighbour per sector."""
    sectors, offset, width = layout
    n = len(pts)
    if n == 0:
        return [], []
    xs = np.array([p[0] for p in pts], dtype=np.int64)
    ys = np.array([p[1] for p in pts], dtype=np.int64)
    ts = np.array([p[2] for p in pts], dtype=np.int64)
    # Row i, column j: candidate j seen from point i.
    fx = (xs[None, :] - xs[:, None]).astype(np.float32)
    fy = (ys[None, :] - ys[:, None]).astype(np.float32)
    d = np.sqrt(fx * fx + fy * fy) + np.float32(0.5)
    index = np.arange(n)
    usable = (d < np.float32(1000)) & (index[None, :] != index[:, None])
    dist = np.where(usable, d, np.float32(0)).astype(np.int64)
    x16 = xs.astype(np.int16).astype(np.int64)
    y16 = ys.astype(np.int16).astype(np.int64)
    dx, dy = x16[None, :] - x16[:, None], y16[None, :] - y16[:, None]
    ax, ay = np.abs(dx), np.abs(dy)
    v = np.where(ax >= ay, (ax // 2 + 10 * ay) // np.maximum(ax, 1), 20 - (ay // 2 + 10 * ax) // np.maximum(ay, 1))
    b = np.where(dx >= 0, np.where(dy >= 0, v, 80 - v), np.where(dy < 0, 40 + v, 40 - v))
    b = np.where((ax == 0) & (ay == 0), 81, b)
    rel = (ts[:, None] - b) % 80
    rel = (np.where(rel > 40, rel - 80, rel) + offset) % 80
    sector = np.where(usable, rel // width, sectors)
    # Each (row, sector) keeps its five nearest, the earlier index first on ties.
    rows = np.repeat(index, n)
    cols = np.tile(index, n)
    flat_sector, flat_dist = sector.ravel(), dist.ravel()
    order = np.lexsort((cols, flat_dist, flat_sector, rows))
    group = rows[order] * (sectors + 1) + flat_sector[order]
    starts = np.searchsorted(group, group, side="left")
    keep = order[(np.arange(n * n) - starts < 5) & (flat_sector[order] < sectors)]
    tables = [[] for _ in range(n)]
    for k in keep.tolist():
        i, j = divmod(k, n)
        tables[i].append([j, int(flat_dist[k]), int(rel[i, j])])
    descs, idxs = [], []
    tl = ts.tolist()
    for i in range(n):
        table = tables[i]
        ti = tl[i]
        desc, idx = [0] * sectors, [255] * sectors
        kept_rel = 0
        for _ in range(sectors):
            bj, bd, br = -1, 900, kept_rel
            for j, dj, rj in table:
                if dj < bd - 2 or (rj // width == br // width and abs(dj - bd) <= 2 and wrap80(br - rj) < 0):
                    bj, bd, br = j, dj, rj
            if bd == 900:
                break
            sec, pos = br // width, br % width
            table = [e for e in table if e[2] // width != sec]
            kept_rel = pos
            g = (tl[bj] - ti) % 80
            desc[sec] = (pos << 24) | (g << 16) | 0x0F00 | min(bd, 255)
            idx[sec] = bj
        descs.append(desc)
        idxs.append(idx)
    return descs, idxs


def spacing(xs, ys):
    """Sum of each point's three smallest max(|dx|, |dy|) to the others."""
    n = len(xs)
    if n < 2:
        return [0] * n
    x, y = np.array(xs, dtype=np.int64), np.array(ys, dtype=np.int64)
    m = np.maximum(np.abs(x[None, :] - x[:, None]), np.abs(y[None, :] - y[:, None]))
    np.fill_diagonal(m, np.iinfo(np.int64).max)
    k = min(3, n - 1)
    return np.sort(m, axis=1)[:, :k].sum(axis=1).tolist()


def trimmed_fg5_centre(xs, ys):
    if not xs:
        return 255, 254
    lox = hix = xs[0]
    loy = hiy = ys[0]
    for x, y in zip(xs[1:], ys[1:]):
        if x > hix:
            hix = x
        elif x < lox:
            lox = x
        if y > hiy:
            hiy = y
        elif y < loy:
            loy = y
    mx, my = (hix - lox + 10) * 5 // 100, (hiy - loy + 10) * 5 // 100
    inside = [(x, y) for x, y in zip(xs, ys) if lox + mx <= x <= hix - mx and loy + my <= y <= hiy - my]
    if not inside:
        return 255, 254
    k = len(inside)
    return (sum(p[0] for p in inside) + k // 2) // k, (sum(p[1] for p in inside) + k // 2) // k


CACHE = {}  # the last template's descriptors and spacing


def fg5_to_rqf(fg5, flavour, probe, max_minutiae, angle_offset, angle_mark, width, height):
    n = s16(u16(fg5, 18))
    rotation = s16(u16(fg5, 4))
    recs = []
    for i in range(n):
        r = fg5[20 + 108 * i:20 + 108 * i + 12]
        q = r[5] - 256 if r[5] >= 128 else r[5]
        recs.append([s16(u16(r, 0)), s16(u16(r, 2)), r[4], q, r[10]])
    if fg5 not in CACHE:
        CACHE.clear()
        CACHE[fg5] = (sector_search([(x, y, (rr + q - rotation) % 80) for x, y, rr, q, _ in recs], EIGHT)[0],
                      spacing([r[0] for r in recs], [r[1] for r in recs]))
    desc, sp = CACHE[fg5]
    palm = flavour == 7
    limit = 2550 if palm else 250
    max_minutiae = min(max(250 if max_minutiae == 0 else max_minutiae, 3), limit)

    # TrimFG5, method 2, around the header centre or the mean position.
    order = list(range(n))
    if n >= 1:
        cx, cy = s16(u16(fg5, 0)), s16(u16(fg5, 2))
        if cx < 25 or cy < 25 or cx > 487 or cy > 487:
            cx, cy = tdiv(sum(r[0] for r in recs), n), tdiv(sum(r[1] for r in recs), n)
        keys = []
        for i, r in enumerate(recs):
            dx, dy = r[0] - cx, r[1] - cy
            keys.append(4 * sp[i] - int(np.sqrt(np.float32(dx * dx + dy * dy))) + 400)
        for i in range(min(n, max_minutiae)):
            j = i + int(np.argmax(keys[i:]))
            if j != i:
                keys[i], keys[j] = keys[j], keys[i]
                order[i], order[j] = order[j], order[i]
    k = min(n, max_minutiae)
    kept = [recs[i] for i in order[:k]]
    kept_desc = [desc[i] for i in order[:k]]
    cx, cy = trimmed_fg5_centre([r[0] for r in kept], [r[1] for r in kept])

    if angle_offset == 255 and angle_mark == 255:
        tol_byte, offset_byte = fg5[16], min(fg5[17], 179)
    else:
        a = angle_offset if angle_offset >= 0 else (180 - angle_offset) & 0xFFFF
        tol_byte, offset_byte = 0xDF, min(a // 2, 179)

    layout_probe = probe or palm
    base = 772 if layout_probe else 36
    pad = (16 - (base + 4 * k) % 16) % 16
    head = bytearray(base)
    head[0] = ((flavour << 4) | (8 if layout_probe else 0) | (2 if palm else 0)) & 0xFF
    head[2:4] = k.to_bytes(2, "little")
    head[4], head[5] = tol_byte, offset_byte
    head[6:9] = pack(width, height)
    head[9:12] = pack(cx, cy)
    kx = [r[0] for r in kept] or [0]
    ky = [r[1] for r in kept] or [0]
    head[12:15] = pack(max(abs(cx - max(kx)), abs(cx - min(kx))), max(abs(cy - max(ky)), abs(cy - min(ky))))
    head[15:31] = bytes([0, 0, 0, 0x5C]) * 4
    head[31] = pad
    head[32:34] = ord("U").to_bytes(2, "little")

    out_recs = []
    for x, y, rr, q, qual in kept:
        d = np.float32(4.5) * np.float32(rotation - q - rr + 80)
        if d >= np.float32(360):
            d = d - np.float32(360)
        elif d < np.float32(0):
            d = d + np.float32(360)
        code = int((d + np.float32(2)) * np.float32(0.25)) & 0x7F
        out_recs.append(pack(x, y) + bytes([code | (0x80 if (qual & 63) >= 30 else 0)]))
    nbrs = [bytes(neighbour_codes(dd, probe)) for dd in kept_desc]
    nbrs.append(nbrs[0] if nbrs else bytes([0x80 if probe else 0xFF] * 8))
    if palm and not probe:
        nbrs = [bytes({0x80: 0xFF, 0xAF: 0x8F}.get(c, c) for c in r) for r in nbrs]
    narrow, wide, samples = flavour_table(flavour)
    if layout_probe:
        out_recs, sorted_nbrs = sort_and_index(head, 0, out_recs, nbrs[:-1], (narrow, wide))
        nbrs = sorted_nbrs + nbrs[-1:]
    buf = head + b"".join(out_recs) + b"\xff" * pad + b"".join(nbrs)
    buf[1] = checksum(buf, 0, (pad + 12 * k + (778 if layout_probe else 42)) // 4)
    if not (probe and samples == 45):
        return bytes(buf)
    return pre_rotate(buf, k, narrow, wide)


def rqf_to_fg5(rqf, flavour, probe):
    sample = 0
    if probe and (2 <= flavour <= 7 or 10 <= flavour <= 12):
        sample = 22 * (12 * u16(rqf, 2) + 796)
    n = u16(rqf, sample + 2)
    at = sample + (772 if probe else 36)
    pts = []
    for i in range(n):
        m = rqf[at + 4 * i:at + 4 * i + 4]
        x, y = unpack(m)
        e = ((m[3] & 0x7F) * 320 + 180) // 360 % 80
        pts.append((x, y, 0 if e == 0 else 80 - e, 31 if m[3] & 0x80 else 138))
    cx = sum(p[0] for p in pts) // n if n else 0
    cy = sum(p[1] for p in pts) // n if n else 0
    out = bytearray(20 + 108 * n)
    out[0:2] = cx.to_bytes(2, "little")
    out[2:4] = cy.to_bytes(2, "little")
    out[16], out[17] = rqf[4], rqf[5]
    out[18:20] = n.to_bytes(2, "little")
    search = []
    for i, (x, y, t, qual) in enumerate(pts):
        r = 20 + 108 * i
        f = bearing(x, y, cx, cy)
        q = t - f
        if q > 40:
            q -= 80
        elif q <= -40:
            q += 80
        out[r:r + 4] = x.to_bytes(2, "little") + y.to_bytes(2, "little")
        out[r + 4], out[r + 5], out[r + 6], out[r + 10] = f % 80, q & 0xFF, 15, qual
        fx, fy = np.float32(x - cx), np.float32(y - cy)
        out[r + 8:r + 10] = (int(np.sqrt(fx * fx + fy * fy) + np.float32(0.5)) // 2).to_bytes(2, "little")
        search.append((x, y, (f % 80 + q) % 80))
    desc, idx = sector_search(search, SIXTEEN)
    for i in range(n):
        r = 20 + 108 * i
        out[r + 12:r + 76] = np.array(desc[i], "<u4").tobytes()
        out[r + 76:r + 108] = np.array(idx[i], "<u2").tobytes()
    return bytes(out)


def read_section(section):
    """Records (x, y, b8, b10, b11) of a bit-packed minutia section, or None."""
    if len(section) < 4:
        return None
    words = section + bytes((4 - len(section) % 4) % 4 + 16)
    bits = int.from_bytes(words, "little")
    pos = 32
    widths = [(int.from_bytes(section[:4], "little") >> (4 * f)) & 15 for f in range(8)]
    recs = []
    consumed = lambda p: 4 * (p // 32) + ((p % 32) + 7) // 8
    while consumed(pos) < len(section):
        if len(recs) >= LIMIT[0]:
            return None
        fields = []
        for f in range(6):
            fields.append((bits >> pos) & ((1 << widths[f]) - 1))
            pos += widths[f]
        recs.append((fields[0], fields[1], fields[2], fields[4], fields[5]))
    return recs if consumed(pos) == len(section) else None


LIMIT = [0]


def fg6_to_fg5(env):
    if len(env) < 29 or env[0:2] != b"FG" or env[2] != 6:
        return -4
    if int.from_bytes(env[4:8], "little") != zlib.crc32(env[8:29]):
        return -4
    p = env[8:]
    length = int.from_bytes(p[0:4], "little")
    if length < 88 or length > 122880 or length > len(p):
        return -3
    l178, l177 = p[39], u16(p, 40)
    if 88 + l178 + l177 > length:
        return -3
    LIMIT[0] = min(max(s16(u16(p, 11)), 0), 255)
    recs = read_section(p[88 + l178:88 + l178 + l177])
    if recs is None:
        return -3
    n = len(recs)
    if env[3] < 2 and length + 16 * n > len(p):
        return -3
    xs = [s16(r[0] & 0xFFFF) for r in recs]
    ys = [s16(r[1] & 0xFFFF) for r in recs]
    cx, cy = 255, 254
    if n:
        lox, hix, loy, hiy = min(xs), max(xs), min(ys), max(ys)
        sx, sy = (hix - lox + 10) // 20, (hiy - loy + 10) // 20
        inside = [(x, y) for x, y in zip(xs, ys) if lox + sx <= x <= hix - sx and loy + sy <= y <= hiy - sy]
        if inside:
            k = len(inside)
            cx = (sum(a for a, _ in inside) + k // 2) // k
            cy = (sum(b for _, b in inside) + k // 2) // k
    out = bytearray(20 + 60 * n)
    out[0:2] = (cx & 0xFFFF).to_bytes(2, "little")
    out[2:4] = (cy & 0xFFFF).to_bytes(2, "little")
    out[9] = 1
    out[18:20] = n.to_bytes(2, "little")
    search = []
    for i, (x, y, b8, b10, b11) in enumerate(recs):
        r = 20 + 60 * i
        out[r:r + 4] = (x & 0xFFFF).to_bytes(2, "little") + (y & 0xFFFF).to_bytes(2, "little")
        direction = round(2 * b11 / 4.5)
        g = bearing(xs[i], ys[i], cx, cy)
        q = wrap80(direction - g)
        out[r + 4], out[r + 5] = g % 80, q & 0xFF
        out[r + 6] = 15 if b8 else 143
        c = ((b10 & 63) * 100 + 31) // 63
        v = c + 1
        if b10 & 0x80:
            v = ((c + 1) >> 1) & 63
        if b10 & 0x40:
            v >>= 1
        out[r + 10] = v
        fx, fy = np.float32(xs[i] - cx), np.float32(ys[i] - cy)
        out[r + 8:r + 10] = (int(np.sqrt(fx * fx + fy * fy) + np.float32(0.5)) // 2).to_bytes(2, "little")
        search.append((xs[i], ys[i], (g % 80 + q) % 80))
    desc, idx = sector_search(search, EIGHT)
    for i in range(n):
        r = 20 + 60 * i
        d, ix = list(desc[i]), list(idx[i])
        if env[3] < 2:
            t = p[length + 16 * i:length + 16 * i + 16]
            for s in range(8):
                ix[s] = t[2 * s]
                d[s] = (d[s] & 0xFFFF00FF) | ((0 if t[2 * s] == 255 else t[2 * s + 1]) << 8)
        out[r + 12:r + 44] = np.array(d, "<u4").tobytes()
        out[r + 44:r + 60] = np.array(ix, "<u2").tobytes()
    return bytes(out)


def main():
    dump = None
    if len(sys.argv) > 2 and sys.argv[1] == "--dump":
        dump = (sys.argv[2], sys.argv[3])
        sys.argv[1:4] = []
    source = open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin
    for line in source:
        job = json.loads(line)
        data = bytes.fromhex(job["data"])
        results = []
        if job["kind"] == "fg5":
            for f, probe, m, ao, am, w, h in job["requests"]:
                results.append(("%d:%d" % (f, probe), fg5_to_rqf(data, f, bool(probe), m, ao, am, w, h)))
        elif job["kind"] == "rqf":
            results.append(("fg5", rqf_to_fg5(data, job["flavour"], bool(job["probe"]))))
        else:
            results.append(("raw", fg6_to_fg5(data)))
        for tag, out in results:
            if dump:
                if (str(job["id"]), tag) == dump:
                    print(out.hex() if isinstance(out, bytes) else out)
                    return
                continue
            if isinstance(out, int):
                print(job["id"], tag, out, "-")
            else:
                print(job["id"], tag, len(out), hashlib.sha256(out).hexdigest())


if __name__ == "__main__":
    main()
