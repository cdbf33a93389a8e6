#!/usr/bin/python3
"""Reference of the RqF conversion rules for engine-7 minutiae.

Reads JSON lines, one engine template each:
  {"id": .., "minutiae": [[x, y, quality, direction byte], ..],
   "integrals": [[x, y, kind, direction byte], ..], "map": [columns, rows],
   "facts": {"used", "offset", "tolerance", "confidence", "crop": [x, y] or null,
             "class": [count, letter, confidence]},
   "requests": [[flavour, probe, max minutiae, width, height], ..]}
and prints one line per request: id flavour probe size sha256 of the template.
With --dump ID FLAVOUR PROBE it prints that template in hex instead.
"""
import hashlib
import json
import math
import sys

import numpy as np

BINS = 90
DESCRIPTORS = {}  # (template id, neighbour count) -> sector descriptors


def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def wrap80(d):
    m = d % 80
    return m - 80 if m > 40 else m


def bearing(xj, yj, xi, yi):
    dx, dy = s16(xj) - s16(xi), s16(yj) - s16(yi)
    ax, ay = abs(dx), abs(dy)
    if ax == 0 and ay == 0:
        return 81
    v = (ax // 2 + 10 * ay) // ax if ax >= ay else 20 - (ay // 2 + 10 * ax) // ay
    if dx >= 0:
        return v if dy >= 0 else 80 - v
    return 40 + v if dy < 0 else 40 - v


def bearings(xs, ys, xi, yi):
    """Bearing of every point seen from (xi, yi), in 80ths; 81 for the point itself."""
    dx = xs.astype(np.int16).astype(np.int64) - np.int64(np.int16(xi))
    dy = ys.astype(np.int16).astype(np.int64) - np.int64(np.int16(yi))
    ax, ay = np.abs(dx), np.abs(dy)
    v = np.where(ax >= ay, (ax // 2 + 10 * ay) // np.maximum(ax, 1), 20 - (ay // 2 + 10 * ax) // np.maximum(ay, 1))
    b = np.where(dx >= 0, np.where(dy >= 0, v, 80 - v), np.where(dy < 0, 40 + v, 40 - v))
    return np.where((ax == 0) & (ay == 0), 81, b)


def sector_descriptors(pts):
    """8 descriptors per point: nearest neighbour per 45-degree sector."""
    n = len(pts)
    xs = np.array([p[0] for p in pts], dtype=np.int64)
    ys = np.array([p[1] for p in pts], dtype=np.int64)
    ts = np.array([p[2] for p in pts], dtype=np.int64)
    index = np.arange(n)
    result = []
    for i in range(n):
        xi, yi, ti = pts[i]
        fx = (xs - xi).astype(np.float32)
        fy = (ys - yi).astype(np.float32)
        d = np.sqrt(fx * fx + fy * fy) + np.float32(0.5)
        dist = np.where(d < np.float32(1000), d, np.float32(1000)).astype(np.int64)
        rel = ((ti - bearings(xs, ys, xi, yi)) % 80)
        rel = (np.where(rel > 40, rel - 80, rel) + 5) % 80
        usable = (dist < 1000) & (index != i)
        # Each sector keeps its five nearest, the earlier index first on ties.
        sector = np.where(usable, rel // 10, 8)
        order = np.lexsort((index, dist, sector))
        sorted_sector = sector[order]
        starts = np.searchsorted(sorted_sector, sorted_sector, side="left")
        keep = order[(np.arange(n) - starts < 5) & (sorted_sector < 8)]
        table = [[int(j), int(dist[j]), int(rel[j])] for j in keep]
        # Empty (1000) and used (1001) entries can never win a round: only
        # the live entries are visited, in table order.
        desc = [0] * 8
        kept_rel = 0
        for _ in range(8):
            best = [-1, 900, kept_rel]
            for e in table:
                if e[1] < best[1] - 2 or (e[2] // 10 == best[2] // 10 and abs(e[1] - best[1]) <= 2
                                          and wrap80(best[2] - e[2]) < 0):
                    best = list(e)
            if best[1] == 900:
                break
            s, p = best[2] // 10, best[2] % 10
            table = [e for e in table if e[2] // 10 != s]
            kept_rel = p
            g = int(ts[best[0]] - ti) % 80
            desc[s] = (p << 24) | (g << 16) | 0x0F00 | min(best[1], 255)
        result.append(desc)
    return result


def neighbour_codes(desc, probe):
    out = []
    for v in desc:
        if v == 0:
            out.append(0x80 if probe else 0xFF)
            continue
        c = (v & 255) // 13
        if c > 10:
            out.append(0xAF if probe else 0x8F)
            continue
        g, p = (v >> 16) & 255, (v >> 24) & 255
        gc = 0 if g < 27 else 1 if g < 54 else 2
        pc = 0 if p < 3 else 1 if p < 7 else 2
        out.append((pc << 5) | (gc << 3) | min(c, 7))
    return out


def trimmed_centre(xs, ys):
    mx = (xs.max() - xs.min() + 10) * 5 // 100
    my = (ys.max() - ys.min() + 10) * 5 // 100
    left, right, top, bottom = xs.min() + mx, xs.max() - mx, ys.min() + my, ys.max() - my
    inside = (xs >= left) & (xs <= right) & (ys >= top) & (ys <= bottom)
    k = int(inside.sum())
    cdiv = lambda a, b: -(abs(a) // b) if a < 0 else a // b
    if k == 0:
        return cdiv(int(left + right), 2), cdiv(int(top + bottom), 2)
    return cdiv(int(xs[inside].sum()) + k // 2, k), cdiv(int(ys[inside].sum()) + k // 2, k)


def centre_of_mass(xs, ys):
    n = len(xs)
    sx = int(xs.sum()) & 0xFFFFFFFF
    sy = int(ys.sum()) & 0xFFFFFFFF
    return (((sx + n // 2) & 0xFFFFFFFF) // n) & 0xFFFF, (((sy + n // 2) & 0xFFFFFFFF) // n) & 0xFFFF


def prune_order(xs, ys):
    """Method 4: descending 4 x spacing + 400 - distance to the trimmed centre."""
    n = len(xs)
    cheb = np.maximum(np.abs(xs[:, None] - xs[None, :]), np.abs(ys[:, None] - ys[None, :]))
    np.fill_diagonal(cheb, np.iinfo(np.int64).max)
    spacing = np.sort(cheb, axis=1)[:, :min(3, n - 1)].sum(axis=1) if n > 1 else np.zeros(1, np.int64)
    cx, cy = trimmed_centre(xs, ys)
    fx = np.abs(xs - cx).astype(np.float32)
    fy = np.abs(ys - cy).astype(np.float32)
    dist = np.sqrt(fx * fx + fy * fy).astype(np.int64)
    return selection_order(4 * spacing + 400 - dist, descending=True)


def selection_order(keys, descending=False):
    """The permutation a selection sort (first extreme of the rest) makes."""
    keys = np.array(keys, dtype=np.int64)
    if descending:
        keys = -keys
    order = np.arange(len(keys))
    if np.all(keys[:-1] <= keys[1:]):
        return order
    for i in range(len(keys)):
        j = i + int(np.argmin(keys[i:]))
        if j != i:
            keys[[i, j]] = keys[[j, i]]
            order[[i, j]] = order[[j, i]]
    return order


def pack(a, b):
    a &= 0xFFF
    b &= 0xFFF
    return bytes([a >> 4, b >> 4, ((b & 15) << 4) | (a & 15)])


def unpack(p):
    return (p[0] << 4) | (p[2] & 15), (p[1] << 4) | (p[2] >> 4)


def checksum(buf, at, words):
    v = np.frombuffer(bytes(buf[at + 2:at + 2 + 4 * words]), dtype="<u4").astype(np.uint64)
    return int((int((v * 13).sum()) & 0xFFFFFFFF) % 255)


def flavour_table(f):
    if f in (0, 1, 9):
        return 16, 16, 1
    if f in (2, 10):
        return 16, 16, 45
    if f in (3, 4, 5, 6, 11, 12):
        return 18, 32, 45
    if f == 7:
        return 12, 36, 45
    return 16, 16, 1


def fold(code):
    """Code 90 (360 degrees) is indexed as code 0."""
    return 0 if code == BINS else code


def index_pair(codes, tol):
    """first/last of the minutiae (sorted by code) within the window of each bin."""
    first_of, last_of = [None] * BINS, [None] * BINS
    for k, c in enumerate(codes):
        if c >= BINS:
            break
        if first_of[c] is None:
            first_of[c] = k
        last_of[c] = k
    occupied = [f is not None for f in first_of]
    # Steps from each bin forward / backward to an occupied bin (90: none).
    ahead, behind = [BINS] * BINS, [BINS] * BINS
    for _ in range(2):
        for u in range(BINS - 1, -1, -1):
            ahead[u] = 0 if occupied[u] else min(ahead[u], ahead[(u + 1) % BINS] + 1)
        for u in range(BINS):
            behind[u] = 0 if occupied[u] else min(behind[u], behind[u - 1] + 1)
    h = tol // 4
    first, last = [0xFFFF] * BINS, [0xFFFF] * BINS
    for b in range(BINS):
        lo = (b - h) % BINS
        hi = b + h + 1 if b + h == lo else b + h
        hi %= BINS
        span = (hi - lo) % BINS
        fwd = ahead[lo] if ahead[lo] < span else None
        back = behind[hi] if behind[hi] < span else None
        f = first_of[(lo + fwd) % BINS] if fwd is not None else None
        l = last_of[(hi - back) % BINS] if back is not None else None
        if f is None and l is not None:
            f, l = first_of[codes[l]], last_of[codes[l]]
        elif f is not None and l is None:
            e = codes[f]
            f, l = first_of[e], last_of[e]
        if f is not None:
            first[b], last[b] = f, l
    return first, last


def sort_and_index(buf, at, recs, nbrs, tols):
    """Sorts the records (and their neighbour records) by code and writes both indexes."""
    order = selection_order([fold(r[3] & 0x7F) for r in recs])
    recs = [recs[i] for i in order]
    nbrs = [nbrs[i] for i in order]
    codes = [fold(r[3] & 0x7F) for r in recs]
    for tol, where in zip(tols, (52, 412)):
        first, last = index_pair(codes, tol)
        buf[at + where:at + where + 180] = np.array(first, "<u2").tobytes()
        buf[at + where + 180:at + where + 360] = np.array(last, "<u2").tobytes()
    return recs, nbrs


def convert(t, flavour, probe, max_minutiae, width, height):
    mins = t["minutiae"]
    facts = t["facts"]
    palm = flavour == 7
    limit = 2550 if palm else 250
    max_minutiae = min(max(max_minutiae, 3), limit)
    if width <= 0 or height <= 0:
        width, height = 8 * t["map"][0], 8 * t["map"][1]
    count = len(mins)
    m = min(count, 2550 if palm else 255)
    key = (t["id"], m)
    if key not in DESCRIPTORS:
        pts = [(x, y, (160 * a + 180) // 360 % 80) for x, y, _, a in mins[:m]]
        DESCRIPTORS[key] = sector_descriptors(pts)
    nbrs = [bytes(neighbour_codes(d, probe)) for d in DESCRIPTORS[key]]
    nbrs += [bytes([0x80 if probe else 0xFF] * 8)] * (count - m)
    xs = np.array([p[0] for p in mins], dtype=np.int64)
    ys = np.array([p[1] for p in mins], dtype=np.int64)
    order = prune_order(xs, ys)
    n = min(count, max_minutiae)
    kept = [mins[i] for i in order[:n]]
    kept_nbrs = [nbrs[i] for i in order[:n]]
    cx, cy = trimmed_centre(xs, ys)
    if not (25 <= cx <= 487 and 25 <= cy <= 487):
        cx, cy = centre_of_mass(xs, ys)
    cx, cy = cx // 4 * 4, cy // 4 * 4
    ox, oy = facts["crop"] if facts["crop"] else (0, 0)

    used = facts["used"]
    tol = facts["tolerance"] if used else 181
    tol_byte = (used << 7) | ((facts["confidence"] & 3) << 5) | (31 if tol > 180 else tol // 6)
    offset_byte = min((facts["offset"] & 0xFFFF) // 2, 179)
    count_class, letter, confidence = facts["class"]
    if count_class <= 0:
        letter, confidence = "U", 0.0
    percent = int(float(np.float32(confidence)) * 100.0)

    layout_probe = probe or palm
    base = 772 if layout_probe else 36
    pad = (16 - (base + 4 * n) % 16) % 16
    head = bytearray(base)
    head[0] = (flavour << 4) | (8 if layout_probe else 0) | (2 if palm else 0)
    head[2:4] = n.to_bytes(2, "little")
    head[4], head[5] = tol_byte, offset_byte
    head[6:9] = pack(width, height)
    head[9:12] = pack(cx + ox, cy + oy)
    kx = [k[0] for k in kept]
    ky = [k[1] for k in kept]
    head[12:15] = pack(max(abs(cx - max(kx)), abs(cx - min(kx))), max(abs(cy - max(ky)), abs(cy - min(ky))))
    slots = []
    for x, y, kind, b in t["integrals"]:
        e = (2 * (180 - b)) % 360
        code = {1: 0xDB, 2: 0x80 | (e // 4), 8: e // 4}.get(kind)
        if code is not None and len(slots) < 4:
            slots.append(pack(x + ox, y + oy) + bytes([code]))
    slots += [bytes([0, 0, 0, 0x5C])] * (4 - len(slots))
    head[15:31] = b"".join(slots)
    head[31] = pad
    head[32:34] = ord(letter).to_bytes(2, "little")
    head[34:36] = percent.to_bytes(2, "little")

    recs = []
    for x, y, q, a in kept:
        deg = (360 - (2 * a) % 360) % 360
        code = (deg + 2) // 4
        recs.append(pack(x + ox, y + oy) + bytes([code | (0x80 if (q & 63) >= 30 else 0)]))
    nbr_list = kept_nbrs + [kept_nbrs[0]]
    if palm and not probe:
        nbr_list = [bytes({0x80: 0xFF, 0xAF: 0x8F}.get(c, c) for c in r) for r in nbr_list]

    narrow, wide, samples = flavour_table(flavour)
    if layout_probe:
        recs, sorted_nbrs = sort_and_index(head, 0, recs, nbr_list[:-1], (narrow, wide))
        nbr_list = sorted_nbrs + nbr_list[-1:]
    buf = head + b"".join(recs) + b"\xff" * pad + b"".join(nbr_list)
    buf[1] = checksum(buf, 0, (pad + 12 * n + (778 if layout_probe and probe else 42)) // 4)
    if not (probe and samples == 45):
        return bytes(buf)
    return pre_rotate(buf, n, narrow, wide)


def pre_rotate(sample0, n, narrow, wide):
    stride = 12 * n + 796
    pad0 = sample0[31]
    recs0 = [bytes(sample0[772 + 4 * i:776 + 4 * i]) for i in range(n)]
    nb_at = 772 + 4 * n + pad0
    nbrs0 = [bytes(sample0[nb_at + 8 * i:nb_at + 8 * i + 8]) for i in range(n + 1)]
    cx, cy = unpack(sample0[9:12])
    out = bytearray()
    for k in range(45):
        r = -176 + 8 * k
        s = bytearray(sample0[:772])
        s[36:38] = (r & 0xFFFF).to_bytes(2, "little")
        s[38:40] = (45 - k).to_bytes(2, "little")
        pad = (16 - (k * stride + 772 + 4 * n) % 16) % 16
        s[31] = pad
        recs, nbrs = recs0, nbrs0
        if r != 0:
            c = int(math.cos(r * math.pi / 180) * 1024 + 0.5)
            si = int(math.sin(r * math.pi / 180) * 1024 + 0.5)

            def turn(p):
                x, y = unpack(p)
                dx, dy = x - cx, y - cy
                tdiv = lambda v: -((-v) // 1024) if v < 0 else v // 1024
                nx = min(max(tdiv(c * dx + si * dy) + cx, 0), 4095)
                ny = min(max(tdiv(c * dy - si * dx) + cy, 0), 4095)
                return pack(nx, ny)

            for slot in range(4):
                p = s[15 + 4 * slot:19 + 4 * slot]
                if p[3] == 0x5C:
                    continue
                kind = p[3]
                if kind != 0xDB:
                    kind = (kind & 0x80) | ((4 * (kind & 0x7F) + r) % 360) // 4
                s[15 + 4 * slot:19 + 4 * slot] = turn(p) + bytes([kind])
            turned = []
            for p in recs0:
                d = p[3] & 0x7F
                turned.append(turn(p) + bytes([(p[3] & 0x80) | (((d + r // 4) * 4) % 360) // 4]))
            recs, nbrs = sort_and_index(s, 0, turned, nbrs0[:-1], (narrow, wide))
            nbrs = nbrs + nbrs0[-1:]
        body = s + b"".join(recs) + b"\xff" * pad + b"".join(nbrs)
        body[1] = checksum(body, 0, (pad + 12 * n + 778) // 4)
        out += body + bytes(stride - len(body))
    return bytes(out)


def main():
    dump = None
    if len(sys.argv) > 2 and sys.argv[1] == "--dump":
        dump = (sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
        sys.argv[1:5] = []
    source = open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin
    for line in source:
        t = json.loads(line)
        for flavour, probe, max_minutiae, width, height in t["requests"]:
            if dump and (str(t["id"]), flavour, probe) != dump:
                continue
            out = convert(t, flavour, bool(probe), max_minutiae, width, height)
            if dump:
                print(out.hex())
                return
            print(t["id"], flavour, probe, len(out), hashlib.sha256(out).hexdigest())


if __name__ == "__main__":
    main()
