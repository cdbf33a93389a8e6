"""Reference values of the extractor's tables and tools, one line per table:
a name followed by its integers. Exact arithmetic wherever the value is
rational; rounding half away from zero."""
import math
from fractions import Fraction


def round_half_away(x):
    return int(math.floor(x + Fraction(1, 2))) if x >= 0 else -int(math.floor(-x + Fraction(1, 2)))


def fixed(x):
    return round_half_away(Fraction(x) if not isinstance(x, float) else Fraction(x))


sin8192 = [round_half_away(Fraction(8192 * math.sin(math.radians(a)))) for a in range(360)]
cos8192 = [round_half_away(Fraction(8192 * math.cos(math.radians(a)))) for a in range(360)]
sinsq = [round_half_away(Fraction(8192 * math.sin(math.radians(a)) * abs(math.sin(math.radians(a))))) for a in range(360)]
cossq = [round_half_away(Fraction(8192 * math.cos(math.radians(a)) * abs(math.cos(math.radians(a))))) for a in range(360)]


def r8192(v):
    return round_half_away(Fraction(v, 8192))


def small(v):
    return (v * 64 + 4096) >> 13 if v >= 0 else (v * 64 + 4095) >> 13


def axial(a, b):
    t = abs(a % 360 - b % 360)
    return t if t < 90 else 180 - t if t < 180 else t - 180 if t < 270 else 360 - t


def isqrt_round(n):
    r = math.isqrt(n)
    return r + 1 if n - r * r > r else r


def lagrange(points, x):
    total = 0
    for i, (xi, yi) in enumerate(points):
        term = Fraction(yi)
        for k, (xk, _) in enumerate(points):
            if k != i:
                term *= Fraction(x - xk, xi - xk)
        total += int(term)  # truncates toward zero
    return total


def box_smooth(w, values):
    m = len(values) - 1
    out = []
    for n in range(m + 1):
        s = values[n] + sum(values[min(n + k, m)] + values[max(n - k, 0)] for k in range(1, w + 1))
        out.append(round_half_away(Fraction(s, 2 * w + 1)))
    return out


def clamp(v, lo, hi):
    return max(lo, min(hi, v))


def emit(name, values):
    print(name, *values)


emit("sin8192", sin8192)
emit("cos8192", cos8192)
emit("sinsq", sinsq)
emit("smallcos", [small(cos8192[2 * i]) for i in range(180)])
emit("smallsin", [small(sin8192[2 * i]) for i in range(180)])
emit("radialx", [r8192(cos8192[a] * r) for r in range(255) for a in range(360)])
emit("radialy", [r8192(sin8192[a] * r) for r in range(255) for a in range(360)])
emit("distance", [isqrt_round(j * j + k * k) for j in range(30) for k in range(30)])
emit("cos64", [r8192(cos8192[a % 360] * 64) for a in range(-180, 181)])
kernels = []
for i in range(12):
    w = [r8192(cossq[axial(45 * k, 15 * i)] * 32) for k in range(4)]
    kernels += [w[1], w[2], w[3], w[0], 32, w[0], w[3], w[2], w[1], 2 * sum(w) + 32]
emit("kernels", kernels)
emit("logcurve", [0] + [math.floor(Fraction(round_half_away(Fraction(2048 * math.log(k) / math.log(255))) * 255, 2048)) for k in range(1, 256)])

table = [(i * 37 + (i * i) % 101) % 97 - 20 for i in range(256)]
for w in range(4):
    emit("boxsmooth%d" % w, box_smooth(w, table))
counts = [0] * 256
for i in range(40, 200):
    counts[i] = (i * 13) % 50 + 1
total = sum(counts)
low = next((i for i in range(254) if total * 6 // 1000 - sum(counts[:i + 1]) <= 0), 254)
high = next((i for i in range(255, 0, -1) if total * 9 // 1000 - sum(counts[i:]) <= 0), 0)
tails = [next((L for L in range(255, -1, -1) if sum(counts[L:]) >= total * p // 100), 0) for p in (2, 3, 16)]
emit("levels", [low, high] + tails)

curves = {
    "curve": [((15, 0), (64, 90), (255, 255)), ((9, 0), (60, 90), (255, 255)), ((4, 0), (60, 68), (255, 255))],
    "symmetric": [((0, 0), (32, 16), (127, 127)), ((0, 30), (30, 24), (127, 127))],
    "oddangle": [((0, 0), (20, 13), (45, 45), (90, 8)), ((0, 0), (11, 9), (64, 6), (90, 0)),
                 ((0, 0), (10, 10), (45, 1), (90, 0))],
}
for n, points in enumerate(curves["curve"]):
    emit("curve%d" % n, [clamp(lagrange(points, i), 0, 255) for i in range(256)])
for n, points in enumerate(curves["symmetric"]):
    t = [0] * 256
    for i in range(128):
        a = clamp(lagrange(points, i), 0, 255)
        t[i], t[255 - i] = a, 255 - a
    emit("symmetric%d" % n, t)
for n, points in enumerate(curves["oddangle"]):
    t = [0] * 181
    for i in range(91):
        a = clamp(lagrange(points, i), 0, 90)
        t[90 + i], t[90 - i] = a, -a
    emit("oddangle%d" % n, t)
