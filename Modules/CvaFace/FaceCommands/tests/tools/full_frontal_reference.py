# Reference geometry of the full-frontal portrait command in numpy float32.
# One case per input line:
#   mode W H lx ly rx ry mx my R Q RHW minV maxV maxHH T child rotate
# mode 0 is the fixed-ratio mode (RHW and minV already chosen for the
# standard), 1 the minimal-cropping mode. One line out per case:
#   outW outH roiX roiY roiW roiH lx ly rx ry mx my cropped padded scaled log66
# or "fail" when a side or position is out of range.
import math
import sys

import numpy as np

f = np.float32
MAX_SIDE = 100000
MAX_POS = 1.0e9
TABLE = [f(v) for v in (0.05, 0.10, 0.15, 0.20, 0.25, 0.30, 0.35, 0.40, 0.45, 0.50,
                        0.55, 0.60, 0.65, 0.70, 0.75, 0.80, 0.85, 0.90, 0.95)]


class Fail(Exception):
    pass


def pr(x):
    x = float(x)
    if not abs(x) < MAX_POS:
        raise Fail()
    return math.trunc(x + 0.5) if x >= 0 else math.trunc(x - 0.5)


def side(x):
    x = float(x)
    if not (x >= 0.5 and x < MAX_SIDE + 0.5):
        raise Fail()
    return pr(x)


def fixed(W, H, pts, R, Q, RHW, minV, maxV, maxHH, T):
    Wf, Hf = f(W), f(H)
    (lx, ly), (rx, ry) = pts[0], pts[1]
    dx, dy = f(abs(rx - lx)), f(abs(ry - ly))
    ed = np.sqrt(dx * dx + dy * dy)
    cx = (f(rx) + f(lx)) * f(0.5)
    cy = (f(ry) + f(ly)) * f(0.5)
    if not ed > 0 or not (np.isfinite(R) and R > 0 and np.isfinite(Q) and Q > 0 and np.isfinite(RHW) and RHW > 0):
        raise Fail()
    conforming = (abs(Wf / Hf - R) < 0.01 and abs(Wf * f(0.5) - cx) / Wf <= 0.05 and f(2) * ed / Wf < RHW
                  and Hf * (f(1) - maxV) <= cy <= Hf * (f(1) - minV) and f(3.4) * ed / Hf < maxHH and Wf / ed < Q)
    scale = f(1)
    cropped, padded = True, False
    if conforming:
        cropped = False
        roi = (0, 0, W, H)
        out = (W, H)
        if T:
            out = (side(T), side(f(T) / R))
            scale = f(T) / Wf
            pts = [(pr(f(x) * scale), pr(f(y) * scale)) for x, y in pts]
    else:
        band = maxV - minV
        minF = (f(1) / RHW) * f(2) * f(1.2)
        fw = Q
        roi = None
        while fw >= minF and roi is None:
            cw = fw * ed
            left = cx - f(0.5) * cw
            right = cx + f(0.5) * cw
            if left >= 0 and right < Wf:
                ch = cw / R
                for p in TABLE:
                    v = minV + p * band
                    top = cy - (f(1) - v) * ch
                    bottom = cy + v * ch
                    if top >= 0 and bottom < Hf:
                        roi = (pr(left), pr(top), side(cw), side(ch))
                        break
            nxt = fw - f(0.1)
            if not nxt < fw:
                break
            fw = nxt
        if roi is None:
            padded = True
            cw = minF * ed
            left = cx - f(0.5) * cw
            ch = cw / R
            v = minV + f(0.05) * band
            top = cy - (f(1) - v) * ch
            w_, h_ = side(cw), side(ch)
            roi = (pr(left), pr(top), w_, h_)
        pts = [(pr(x - roi[0]), pr(y - roi[1])) for x, y in pts]
        out = (roi[2], roi[3])
        if T:
            out = (side(T), side(f(T) / R))
            scale = f(T) / f(roi[2])
            pts = [(pr(f(x) * scale), pr(f(y) * scale)) for x, y in pts]
    log66 = min(pr(scale * f(100)), 255)
    return out, roi, pts, cropped, padded, bool(T) and scale > 1, log66


# The minimal-cropping mode's region, angle, rotation centre and padding of the last cut.
LAST_MINCROP = {}


def mincrop(W, H, pts, child, rotate):
    LAST_MINCROP.clear()
    (lx, ly), (rx, ry) = pts[0], pts[1]
    dx, dy = float(rx - lx), float(ry - ly)
    ed = math.sqrt(dx * dx + dy * dy)
    cx = 0.5 * rx + 0.5 * lx
    cy = 0.5 * ry + 0.5 * ly
    if not ed > 0:
        raise Fail()
    deg = rad = 0.0
    if rotate:
        deg = math.atan2(dy, dx) * 57.29577866666166
        rad = deg / 180.0 * 3.1415927
    c, s = math.cos(rad), math.sin(rad)
    tx = lambda x, y: cx + (x - cx) * c + (y - cy) * s
    ty = lambda x, y: cy - (x - cx) * s + (y - cy) * c
    tdx = tx(rx, ry) - tx(lx, ly)
    tdy = ty(rx, ry) - ty(lx, ly)
    td = math.sqrt(tdx * tdx + tdy * tdy)
    X, Y, RW, RH = 0, 0, W, H
    cropped = padded = False
    off = f(abs(W * 0.5 - cx) / W)
    cw0 = f(td * 2.4)
    if off <= 0.05:
        if cw0 / f(W) >= f(0.7142857):
            padded = cropped = True
            cw = cw0 * f(1.4583333)
            X = pr((f(W) - cw) * f(0.5))
            RW = side(cw)
    else:
        cw = cw0 * f(1.4583333)
        left = f(cx - 0.5 * float(cw))
        right = f(cx + 0.5 * float(cw))
        X = pr(left)
        RW = side(cw)
        cropped = True
        if left <= 0 or right >= f(W):
            padded = True
    a = f(H) * f(0.3)
    b = f(H) * (f(0.6) if child else f(0.5))
    hh = f(td * float(f(3.4)))
    ch = hh / f(0.77)
    up = ch * (f(0.45) if child else f(0.4))
    if float(a) <= cy <= float(b):
        if not hh / f(H) < 0.8:
            padded = cropped = True
            Y = pr(cy - float(up))
            RH = side(ch)
    else:
        top = pr(cy - float(up))
        Y = top
        RH = side(ch)
        cropped = True
        if top < 0 or top + RH - 1 >= H:
            padded = True
    r = f(RW) / f(RH)
    if r < 0.746:
        nh = f(RW * 1.34)
        top = f(cy - float(f(0.45) * nh))
        bottom = top + nh - f(1)
        Y = pr(top)
        RH = side(nh)
        cropped = True
        if top < 0 or bottom > f(H):
            padded = True
    elif r > 0.8:
        nw = f(RH) * f(0.75)
        left = f(X) + (f(RW) - nw) * f(0.5)
        right = left + nw - f(1)
        X = pr(left)
        RW = side(nw)
        cropped = True
        if left < 0 or right > f(W):
            padded = True
    elif not cropped:
        return (W, H), None, pts, False, False, False, 0
    LAST_MINCROP.update(roi=(X, Y, RW, RH), degrees=deg, centre=(math.trunc(cx + 0.5), math.trunc(cy + 0.5)),
                        padded=padded)
    out = []
    for x, y in pts:
        px = (x - cx) * c + cx + (y - cy) * s - X + 0.5
        py = cy + (y - cy) * c - (x - cx) * s - Y + 0.5
        if not (abs(px) < MAX_POS and abs(py) < MAX_POS):
            raise Fail()
        out.append((math.trunc(px), math.trunc(py)))
    return (RW, RH), None, out, cropped, padded, False, 0


def main():
    for line in sys.stdin:
        v = line.split()
        if not v:
            continue
        mode, W, H = int(v[0]), int(v[1]), int(v[2])
        pts = [(int(v[3]), int(v[4])), (int(v[5]), int(v[6])), (int(v[7]), int(v[8]))]
        R, Q, RHW, minV, maxV, maxHH = (f(float(x)) for x in v[9:15])
        T, child, rotate = int(v[15]), v[16] == '1', v[17] == '1'
        try:
            if mode == 0:
                res = fixed(W, H, pts, R, Q, RHW, minV, maxV, maxHH, T)
            else:
                res = mincrop(W, H, pts, child, rotate)
        except Fail:
            print("fail")
            continue
        out, roi, p, cropped, padded, scaled, log66 = res
        roi = roi or (0, 0, 0, 0)
        print(out[0], out[1], *roi, *[c for q in p for c in q], int(cropped), int(padded), int(scaled), log66)


if __name__ == "__main__":
    main()
