#!/usr/bin/env python3
"""Reference of the RqF matcher's full-rotation and aligned kernels' scores
(the scalar rules, the paired candidates and the two passes), written from
the integer rules with plain loops.

Input file: records of
  u8 kernel (0 Match360, 1 MatchStraight, 2 Match360SSE, 3 Match360SSEFast,
  4 Match360Fast, 5 MatchStraightMMX, 6 MatchStraightSSE, 7 Match360Latent), i16 rotation limit, i16 minutia
  limit, u8 two-pass, u8 default tolerance, i32 minimum angle tolerance,
  u8 confidence threshold, u32 probe length, probe bytes, u32 gallery
  length, gallery bytes (little-endian).
Output: one integer score per record."""
import struct
import sys

SPW, SAME_PCT, CORE_DELTA, WHORL_DELTA = 2, 350, 0, 0


def u16(b, o):
    return b[o] | (b[o + 1] << 8)


def pair(b, o):
    a = (b[o] << 4) | (b[o + 2] & 15)
    c = (b[o + 1] << 4) | (b[o + 2] >> 4)
    return a, c


class Template:
    def __init__(self, b, base, probe):
        self.b, self.base = b, base
        self.n = u16(b, base + 2)
        head = base + (772 if probe else 36)
        self.minutiae = []
        for i in range(self.n):
            x, y = pair(b, head + 4 * i)
            self.minutiae.append((x >> 2, y >> 2, (b[head + 4 * i + 3] & 0x7F) % 90))
        nb = head + 4 * self.n + b[base + 31]
        self.records = [bytes(b[nb + 8 * i: nb + 8 * i + 8]) for i in range(self.n + 1)]
        cx, cy = pair(b, base + 9)
        self.core = (cx >> 2, cy >> 2)
        self.singular = []
        for j in range(4):
            o = base + 15 + 4 * j
            if b[o + 3] == 0x5C:
                break
            x, y = pair(b, o)
            code = b[o + 3] & 0x7F
            kind = 'W' if code == 91 else ('C' if b[o + 3] & 0x80 else 'D')
            self.singular.append(((x + 2) >> 2, (y + 2) >> 2, kind, code))
        self.probe = probe

    def window(self, code):
        first = u16(self.b, self.base + 52 + 2 * code)
        last = u16(self.b, self.base + 232 + 2 * code)
        if first == 0xFFFF:
            return []
        out, i = [], first
        while True:
            out.append(i)
            if i == last:
                return out
            i = i + 1 if i + 1 < self.n else 0


def agreement(r1, r2):
    g = sum(1 for a, c in zip(r1, r2) if ((a ^ c) & 0x9F) == 0)
    e = sum(1 for a, c in zip(r1, r2) if a == c)
    return g, e


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def singular_weight(p, g, aligned):
    kp, kg = p[2], g[2]
    if kp == kg == 'W':
        return (SAME_PCT * SPW + 50) // 100
    if kp == kg:
        d = abs(4 * p[3] - 4 * g[3])
        if d >= 180:
            d = 360 - d
        w = SPW * (1000 - (d * 1000) // 90) // 1000 if d <= 90 else 0
        return (SAME_PCT * w + 50) // 100
    kinds = {kp, kg}
    if kinds == {'W', 'C'}:
        return SPW
    if aligned:
        return None
    return CORE_DELTA if kinds == {'C', 'D'} else WHORL_DELTA


def isqrt(v):
    r = 0
    while (r + 1) * (r + 1) <= v:
        r += 1
    return r


def direction(dx, dy):
    if dy == 0:
        return 0
    u = tdiv(45 * (abs(dx) - abs(dy)), abs(dx) + abs(dy))
    a = 45 - u if dx >= 0 else u + 135
    return -a if dy < 0 else a


def angle_index(probe_b, gallery_b, threshold):
    def off(b):
        if ((b[4] >> 5) & 3) < threshold:
            return 0
        a = 2 * b[5]
        return a - 360 if a > 180 else a
    d = off(gallery_b) - off(probe_b)
    while d < -180:
        d += 360
    while d > 180:
        d -= 360
    return max(-22, min(22, tdiv(d, 8))) + 22


def pair_starts(first, last, n):
    start, end = first & ~1, last & ~1
    if first <= last:
        return list(range(start, end + 1, 2))
    return list(range(start, n, 2)) + list(range(0, end + 1, 2))


def evaluate(s, g, np_, ng, ox, oy, pairs=False, first_pass=False, stop=False):
    acc = [0] * (31 * 31)
    singular_sum = 0
    for p in s.singular:
        for q in g.singular:
            dx, dy = p[0] - q[0] + ox, p[1] - q[1] + oy
            if 0 <= dx <= 153 and 0 <= dy <= 153:
                w = singular_weight(p, q, False)
                acc[(dy // 5) * 31 + dx // 5] += w
                singular_sum += w
    peak, peak_value = 0, 0
    best = {}
    votes = strong = 0
    threshold = 1 if first_pass else 0
    for k in range(ng):
        gx, gy, code = g.minutiae[k]

        def vote(member, gg, e):
            nonlocal peak, peak_value, votes, strong
            i = 0 if member == np_ else member
            w = (gg * (1 + gg + 3 * e)) >> 2
            dx, dy = s.minutiae[i][0] - gx + ox, s.minutiae[i][1] - gy + oy
            if not (0 <= dx <= 154 and 0 <= dy <= 154):
                return False
            cell = (dy // 5) * 31 + dx // 5
            if cell == peak:
                w += 1
            acc[cell] += w
            if acc[cell] >= peak_value:
                peak, peak_value = cell, acc[cell]
            if not first_pass and w > best.get(i, (0,))[0]:
                best[i] = (w, k, dx // 5, dy // 5)
            votes += 1
            if w > 3:
                strong += 1
                return True
            return False
        window = s.window(code)
        if not window:
            continue
        if pairs:
            first, last = u16(s.b, s.base + 52 + 2 * code), u16(s.b, s.base + 232 + 2 * code)
            for p in pair_starts(first, last, np_):
                ga, ea = agreement(s.records[p], g.records[k])
                gb, eb = agreement(s.records[p + 1], g.records[k])
                if ga <= threshold and gb <= threshold:
                    continue
                hit = False
                if ga >= gb:
                    hit = vote(p, ga, ea) or hit
                if gb >= ga:
                    hit = vote(p + 1, gb, eb) or hit
                if stop and hit:
                    break
        else:
            for i in window:
                gg, e = agreement(s.records[i], g.records[k])
                if gg <= threshold:
                    continue
                if vote(i, gg, e) and stop:
                    break
    r, q = divmod(peak, 31)
    cells = [(rr, cc) for rr in range(r - 1, r + 2) for cc in range(q - 1, q + 2) if 0 <= rr < 31 and 0 <= cc < 31]
    sum9 = sum(acc[rr * 31 + cc] for rr, cc in cells)
    others = sorted((acc[rr * 31 + cc] for rr, cc in cells if (rr, cc) != (r, q)), reverse=True) + [0, 0]
    root = isqrt(np_ * ng - votes) or 1
    translation = (2 * (others[1] + 2 * (sum9 + 2 * peak_value) + others[0])) * 64 // root + 8 * strong
    pair_score = one_sided_pairs(best, [m[:2] for m in s.minutiae], [m[:2] for m in g.minutiae], np_, ng, q, r)
    return pair_score + 3 * translation, translation


def match360(pb, gb, rotation_limit, minutia_limit, default_tol, min_angle, threshold, pairs=False, fast=False):
    s0 = Template(pb, 0, True)
    g = Template(gb, 0, False)
    np_, ng = min(s0.n, 255), min(g.n, 255, minutia_limit)
    if np_ < 2 or ng < 2:
        return 0

    def tol(b):
        bits = b[4] & 31
        return default_tol if bits == 31 else bits * 6
    t = tol(pb) + tol(gb)
    if rotation_limit >= 0:
        t = min(rotation_limit, 180)
    t = max(t, min_angle)
    h = min(max(t // 8, 0), 22)
    m = angle_index(pb, gb, threshold)
    ox, oy = g.core[0] - s0.core[0] + 64, g.core[1] - s0.core[1] + 64
    stride = 796 + 12 * s0.n
    done = set()
    best_total, best = -1, m

    def run(sidx):
        nonlocal best_total, best
        sample = sidx % 45
        if sample in done:
            return
        done.add(sample)
        s = Template(pb, sample * stride, True)
        if fast:
            total, translation = evaluate(s, g, np_, ng, ox, oy, pairs, True, True)
            if translation > 300:
                total, _ = evaluate(s, g, np_, ng, ox, oy, pairs, False, True)
            else:
                total = 3 * translation
        else:
            total, _ = evaluate(s, g, np_, ng, ox, oy, pairs)
        if total > best_total:
            best_total, best = total, sidx
    step = 1 if h == 0 else 2
    for sidx in range(m - h, m + h + 1, step):
        run(sidx)
    if h > 0:  # with h = 0 only the centre is evaluated
        centre = best
        run(max(centre - 1, -45))
        run(min(centre + 1, 89))
    return max(best_total, 0) >> 1


def one_sided_pairs(best, a_pts, b_pts, na, nb, q, r):
    """Pair score of side A's best votes within two cells of the peak."""
    entries = [(best[i][0], i, best[i][1]) for i in sorted(best)
               if abs(best[i][2] - q) <= 2 and abs(best[i][3] - r) <= 2]
    total, count = 0, 0
    for a in range(len(entries)):
        for b in range(a + 1, len(entries)):
            wa, ia, ka = entries[a]
            wb, ib, kb = entries[b]
            dxa, dya = a_pts[ia][0] - a_pts[ib][0], a_pts[ia][1] - a_pts[ib][1]
            dxb, dyb = b_pts[ka][0] - b_pts[kb][0], b_pts[ka][1] - b_pts[kb][1]
            la, lb = abs(dxa) + abs(dya), abs(dxb) + abs(dyb)
            if la <= 0 or lb <= 0:
                continue
            dl = abs(la - lb)
            if dl > 5 and 30 * dl > la + lb:
                continue
            da = direction(dxa, dya) - direction(dxb, dyb)
            if da > 180:
                da = 360 - da
            if da < -180:
                da += 360
            if abs(da) > 12:
                continue
            count += 1
            total += (18 - abs(da)) ** 2 + (15 - dl) ** 2 + (wa + wb) ** 2
    return tdiv(4 * total, min(na, nb)) + 2 * count


def latent_evaluate(s, g, np_, ng, ox, oy, stop_weight):
    acc = [0] * (31 * 31)
    for p in s.singular:
        for q in g.singular:
            dx, dy = p[0] - q[0] + ox, p[1] - q[1] + oy
            if 0 <= dx <= 153 and 0 <= dy <= 153:
                w = singular_weight(p, q, False) if p[2] == q[2] else SPW
                acc[(dy // 5) * 31 + dx // 5] += w
    peak, peak_value = 0, 0
    best_p, best_g = {}, {}
    for k in range(ng):
        gx, gy, code = g.minutiae[k]
        for i in s.window(code):
            gg, e = agreement(s.records[i], g.records[k])
            if gg == 0:
                continue
            w = ((gg * (1 + gg + 3 * e)) >> 2) + 1
            dx, dy = s.minutiae[i][0] - gx + ox, s.minutiae[i][1] - gy + oy
            if not (0 <= dx <= 154 and 0 <= dy <= 154):
                continue
            cell = (dy // 5) * 31 + dx // 5
            if cell == peak:
                w += 1
            acc[cell] += w
            if acc[cell] >= peak_value:
                peak, peak_value = cell, acc[cell]
            if w > best_p.get(i, (0,))[0]:
                best_p[i] = (w, k, dx // 5, dy // 5)
            if w > best_g.get(k, (0,))[0]:
                best_g[k] = (w, i, dx // 5, dy // 5)
            if w > stop_weight:
                break
    r, q = divmod(peak, 31)
    s_pts, g_pts = [m[:2] for m in s.minutiae], [m[:2] for m in g.minutiae]
    pp = one_sided_pairs(best_p, s_pts, g_pts, np_, ng, q, r)
    pg = one_sided_pairs(best_g, g_pts, s_pts, ng, np_, q, r)
    cells = [(rr, cc) for rr in range(r - 1, r + 2) for cc in range(q - 1, q + 2) if 0 <= rr < 31 and 0 <= cc < 31]
    sum9 = sum(acc[rr * 31 + cc] for rr, cc in cells)
    first = max([acc[rr * 31 + cc] for rr, cc in cells if (rr, cc) != (r, q)] + [0])
    t = ((first + 2 * (sum9 + peak_value)) * 200) // min(np_, ng)
    return 3 * (pg + 3 * t) + 10 * pp


def latent(pb, gb, rotation_limit, minutia_limit, default_tol, threshold, stop_weight=6):
    s0 = Template(pb, 0, True)
    g = Template(gb, 0, False)
    np_, ng = s0.n, min(g.n, 250, minutia_limit)
    if np_ < 2 or ng < 2:
        return 0

    def tol(b):
        bits = b[4] & 31
        return default_tol if bits == 31 else bits * 6
    t = tol(pb) + tol(gb)
    if rotation_limit >= 0:
        t = min(rotation_limit, 180)
    h = min(max(t // 8, 0), 22)
    m = angle_index(pb, gb, threshold)
    ox, oy = g.core[0] - s0.core[0] + 64, g.core[1] - s0.core[1] + 64
    stride = 796 + 12 * s0.n
    done = set()
    best_total, best = -1, m

    def run(sidx):
        nonlocal best_total, best
        sample = sidx % 45
        if sample in done:
            return
        done.add(sample)
        total = latent_evaluate(Template(pb, sample * stride, True), g, np_, ng, ox, oy, stop_weight)
        if total > best_total:
            best_total, best = total, sidx
    for sidx in range(m - h, m + h + 1, 1 if h == 0 else 2):
        run(sidx)
    if h > 0:
        centre = best
        run(centre - 1)
        run(centre + 1)
    return max(best_total, 0) >> 1


def straight(pb, gb, two_pass, minutia_limit, exact=2, pairs=False, reach=162):
    s = Template(pb, 0, True)
    g = Template(gb, 0, False)
    np_, ng = min(s.n, 255), min(g.n, 255, minutia_limit)
    if np_ < 2 or ng < 2:
        return 0
    ox, oy = g.core[0] - s.core[0] + 84, g.core[1] - s.core[1] + 84

    def one_pass(threshold):
        acc = [0] * (41 * 41)
        for p in s.singular:
            for q in g.singular:
                w = singular_weight(p, q, True)
                if w is None:
                    continue
                dx, dy = p[0] - q[0] + ox, p[1] - q[1] + oy
                if 0 <= dx <= 162 and 0 <= dy <= 162:
                    acc[(dy // 4) * 41 + dx // 4] += w
        peak, votes, strong = 0, 0, 0
        for k in range(ng):
            gx, gy, code = g.minutiae[k]

            def vote(member, gg, e):
                nonlocal peak, votes, strong
                i = 0 if member == np_ else member
                dx, dy = s.minutiae[i][0] - gx + ox, s.minutiae[i][1] - gy + oy
                if not (0 <= dx <= reach and 0 <= dy <= reach):
                    return False
                w = ((1 + gg + exact * e) * gg) >> 2
                cell = (dy // 4) * 41 + dx // 4
                acc[cell] += w
                if acc[cell] > acc[peak]:
                    peak = cell
                votes += 1
                if w > 3:
                    strong += 1
                    return True
                return False
            window = s.window(code)
            if not window:
                continue
            if pairs:
                first, last = u16(s.b, 52 + 2 * code), u16(s.b, 232 + 2 * code)
                for p in pair_starts(first, last, np_):
                    ga, ea = agreement(s.records[p], g.records[k])
                    gb, eb = agreement(s.records[p + 1], g.records[k])
                    if ga <= threshold and gb <= threshold:
                        continue
                    if ga > gb or (ga == gb and threshold > 0):
                        hit = vote(p, ga, ea)
                    else:
                        hit = vote(p + 1, gb, eb)
                    if hit:
                        break
            else:
                for i in window:
                    gg, e = agreement(s.records[i], g.records[k])
                    if gg <= threshold:
                        continue
                    if vote(i, gg, e):
                        break
        r, q = divmod(peak, 41)
        around = sorted((acc[rr * 41 + cc] for rr in range(r - 1, r + 2) for cc in range(q - 1, q + 2)
                         if 0 <= rr < 41 and 0 <= cc < 41 and (rr, cc) != (r, q)), reverse=True)
        sum8 = sum(around)
        around += [0, 0]
        root = isqrt(np_ * ng - votes) or 1
        return (2 * (around[1] + 2 * (sum8 + 2 * acc[peak]) + around[0])) * 64 // root + 8 * strong
    strict = one_pass(2)
    if two_pass and strict > 200:
        return one_pass(0)
    return strict


def main():
    data = open(sys.argv[1], 'rb').read()
    o = 0
    while o < len(data):
        kernel, rot, mlim, two, dtol, mina, thr = struct.unpack_from('<BhhBBiB', data, o)
        o += struct.calcsize('<BhhBBiB')
        (plen,) = struct.unpack_from('<I', data, o)
        pb = data[o + 4:o + 4 + plen]
        o += 4 + plen
        (glen,) = struct.unpack_from('<I', data, o)
        gb = data[o + 4:o + 4 + glen]
        o += 4 + glen
        if kernel in (0, 2, 3, 4):  # Match360, Match360SSE, Match360SSEFast, Match360Fast
            print(match360(pb, gb, rot, mlim, dtol, mina, thr, pairs=kernel in (2, 3), fast=kernel in (3, 4)))
        elif kernel == 1:
            print(straight(pb, gb, bool(two), mlim))
        elif kernel == 7:
            print(latent(pb, gb, rot, mlim, dtol, thr))
        elif kernel == 5:  # MatchStraightMMX
            print(straight(pb, gb, bool(two), mlim, exact=3))
        else:  # MatchStraightSSE
            print(straight(pb, gb, bool(two), mlim, exact=3, pairs=True, reach=163))


if __name__ == '__main__':
    main()
