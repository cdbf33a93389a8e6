"""Writes the quality mapping's calibration tables into ../quality.

Each table is a monotone cubic Hermite spline (x, y, slope rows) that falls
from its first knot to 0 at its last two knots (slope 0 there). The rows in
FIXED are calibrated values; the other knots are provisional: an exponential
decay from the last fixed row, scaled to reach 0 at the second-to-last knot,
with slopes limited so the curve stays monotone. Run with Debian's python3.
"""
import math
import os

# slot, measure, knot count, fixed leading rows, x of the last knot
TABLES = [
    (5, "scanCoherence", 17, [(0.01, 3.57364, -19.3179), (0.07, 3.18367, -2.64803)], 1.01),
    (6, "gazeAlignment", 25, [(0.0, 6.0, -24.0)], 1.01),
    (7, "texture", 31, [(-0.0206817, 7.95228, -45.0465), (0.0802, 2.95228, -50.0516)], 0.9348),
    (8, "irisResolution", 28, [(0.0, 5.5, -27.5)], 0.6),
    (9, "irisVisibility", 24, [(0.0, 8.0, -24.0)], 1.0),
    (10, "irisContrast", 31, [(0.0, 10.0, -25.0), (0.109, 3.12367, -230.0)], 1.4462),
    (11, "irisFlatness", 23, [(0.0, 5.0, -15.0)], 1.0),
    (12, "irisCircularity", 30, [(0.0, 6.0, -18.0)], 1.0),
    (13, "pupilCircularity", 29, [(0.0, 6.0, -18.0)], 1.0),
    (14, "pupilConstriction", 29, [(0.0, 7.0, -28.0)], 0.8),
    (15, "pupilContrast", 31, [(0.0, 8.0, -40.0)], 1.0),
    (16, "imageFocus", 22, [(0.0, 6.0, -24.0)], 0.9),
    (17, "imageExposure", 13, [(-2.21113, 6.08088, -1.79581), (0.4, 1.08088, -1.99534)], 1.05),
]


def knots(count, fixed, last_x):
    xg, yg, mg = fixed[-1]
    k = -mg / yg
    zero_x = last_x - 0.01
    inner = count - len(fixed) - 2
    end = math.exp(-k * (zero_x - xg))
    rows = list(fixed)
    for j in range(1, inner + 1):
        x = xg + (zero_x - xg) * (j / (inner + 1)) ** 1.6
        e = math.exp(-k * (x - xg))
        rows.append((round(x, 6), round(yg * (e - end) / (1 - end), 9), round(-k * yg * e / (1 - end), 9)))
    rows += [(zero_x, 0.0, 0.0), (last_x, 0.0, 0.0)]
    return limit(rows, len(fixed))


def limit(rows, fixed_count):
    """Fritsch-Carlson limiting of the provisional slopes."""
    rows = [list(r) for r in rows]
    for _ in range(50):
        changed = False
        for i in range(fixed_count - 1, len(rows) - 1):
            s = (rows[i + 1][1] - rows[i][1]) / (rows[i + 1][0] - rows[i][0])
            if s == 0:
                continue
            a, b = rows[i][2] / s, rows[i + 1][2] / s
            if a * a + b * b > 9:
                tau = 3 / math.sqrt(a * a + b * b)
                if i >= fixed_count:
                    rows[i][2] *= tau
                rows[i + 1][2] *= tau
                changed = True
        if not changed:
            break
    return [tuple(r) for r in rows]


def hermite(rows, x):
    for i in range(len(rows) - 1):
        x0, y0, m0 = rows[i]
        x1, y1, m1 = rows[i + 1]
        if x0 <= x <= x1:
            h = x1 - x0
            s = (y1 - y0) / h
            d = x - x0
            return y0 + d * (m0 + d * ((3 * s - 2 * m0 - m1) / h + d * (m0 + m1 - 2 * s) / (h * h)))
    return rows[-1][1]


def check(name, rows, fixed):
    assert rows[: len(fixed)] == [tuple(f) for f in fixed], name
    start = 1 if name == "irisContrast" else 0  # its calibrated first interval is given as is
    lo, hi = rows[start][0], rows[-1][0]
    previous = None
    for i in range(2001):
        x = lo + (hi - lo) * i / 2000
        y = hermite(rows, x)
        assert y >= -1e-9, (name, x, y)
        assert previous is None or y <= previous + 1e-9, (name, x, y, previous)
        previous = y


def write(folder, slot, name, rows):
    with open(os.path.join(folder, "%02d-%s.tab" % (slot, name)), "w") as out:
        out.write("// %s: calibration curve of the quality score (x, value, slope); written by\n" % name)
        out.write("// tools/make_quality_tables.py.\n")
        out.write("const static double %s[] = {\n/*\n" % name)
        out.write("".join("         c%d           " % k for k in (1, 2, 3)) + "\n*/\n")
        for row in rows:
            out.write("".join("%.12e,   " % v for v in row) + "\n")
        out.write("};\n\n")


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "quality")
    for slot, name, count, fixed, last_x in TABLES:
        rows = knots(count, fixed, last_x)
        assert len(rows) == count, name
        check(name, rows, fixed)
        write(folder, slot, name, rows)


if __name__ == "__main__":
    main()
