#!/usr/bin/python3
"""Fills the engine-7 score curves to their knot counts.

Each engines/finger7/data/score-curves/curveNN.csv holds one knot per line,
"x,y,slope,origin". Rows of origin `spec` are kept as they are; the tool
writes the `filled` rows in between:

- given knots: the `spec` rows and the second zero knot (y 0, slope 0). When
  the file does not give that knot, it is placed 2 y1 / m1 left of the first
  knot with y >= 1 (y1, m1 its value and slope), or halfway between the first
  knot and that one when this would fall left of the first knot;
- the rows to fill are spread over the gaps between given knots up to the
  second-last one in proportion to the gap widths (largest remainders
  first), evenly inside each gap; the last gap stays empty, and in the gap
  before the first knot with y >= 1 the rows stay left of where the curve
  reaches 1, so that the given rows keep their places (first, first with
  y >= 1, second-last, last);
- y and slope of a filled row come from the monotone cubic Hermite
  interpolant (Fritsch-Carlson) through the given knots and their slopes.

Values are written with "%g" (six significant digits), as the engine reads
them. Usage:
  fill_score_curves.py [--folder DIR]          rewrite the files in place
  fill_score_curves.py --check [--folder DIR]  exit 1 when a rerun would change
                                               a file, or a curve falls between
                                               10,000 points
"""
import argparse
import math
import pathlib
import sys

import numpy as np

KNOT_COUNTS = [22, 22, 102, 22, 39, 22, 34, 29, 101, 18, 4, 29, 49, 23, 35, 23, 29]
DEFAULT_FOLDER = pathlib.Path(__file__).resolve().parent.parent / "engines/finger7/data/score-curves"


def curve_path(folder, index):
    return folder / f"curve{index:02d}.csv"


def read_rows(path):
    rows = []
    for line in path.read_text().splitlines():
        if not line.strip():
            continue
        x, y, m, origin = line.split(",")
        rows.append((float(x), float(y), float(m), origin.strip()))
    return rows


def given_knots(rows):
    spec = [(x, y, m) for x, y, m, origin in rows if origin == "spec"]
    spec = sorted(set(spec))
    zeros = [k for k in spec if k[1] == 0 and k[2] == 0]
    if len(zeros) >= 2:
        return spec
    first = spec[0]
    x1, y1, m1 = next(k for k in spec if k[1] >= 1)
    xz = x1 - 2 * y1 / m1
    if xz <= first[0]:
        xz = (first[0] + x1) / 2
    return sorted(spec + [(fmt(xz, float), 0.0, 0.0)])


def fmt(value, kind=str):
    text = "%g" % value
    return float(text) if kind is float else text


def fritsch_carlson_slopes(x0, y0, m0, x1, y1, m1):
    """The interval's end slopes, limited so that the cubic is monotone."""
    h = x1 - x0
    delta = (y1 - y0) / h
    if delta == 0:
        return 0.0, 0.0
    a, b = m0 / delta, m1 / delta
    if a * a + b * b > 9:
        tau = 3 / math.hypot(a, b)
        return tau * a * delta, tau * b * delta
    return m0, m1


def hermite(x0, y0, m0, x1, y1, m1, x):
    h = x1 - x0
    t = (x - x0) / h
    h00 = 2 * t**3 - 3 * t**2 + 1
    h10 = t**3 - 2 * t**2 + t
    h01 = -2 * t**3 + 3 * t**2
    h11 = t**3 - t**2
    y = h00 * y0 + h10 * h * m0 + h01 * y1 + h11 * h * m1
    dh00 = (6 * t**2 - 6 * t) / h
    dh10 = 3 * t**2 - 4 * t + 1
    dh01 = (-6 * t**2 + 6 * t) / h
    dh11 = 3 * t**2 - 2 * t
    m = dh00 * y0 + dh10 * m0 + dh01 * y1 + dh11 * m1
    return y, m


def reaching_one(a, b, m0, m1):
    """Where the interval's cubic first reaches a value that prints as 1."""
    lo, hi = a[0], b[0]
    for _ in range(200):
        mid = (lo + hi) / 2
        if fmt(hermite(a[0], a[1], m0, b[0], b[1], m1, mid)[0], float) >= 1:
            hi = mid
        else:
            lo = mid
    return lo


def spread(widths, count):
    """Rows per gap: proportional to the widths, largest remainders first."""
    total = sum(widths)
    shares = [count * w / total for w in widths]
    rows = [math.floor(s) for s in shares]
    order = sorted(range(len(widths)), key=lambda i: (rows[i] - shares[i], i))
    for i in order[: count - sum(rows)]:
        rows[i] += 1
    return rows


def fill(rows, knot_count):
    given = given_knots(rows)
    spec = set((x, y, m) for x, y, m, origin in rows if origin == "spec")
    missing = knot_count - len(given)
    if missing < 0:
        raise ValueError(f"{len(given)} given knots exceed the count {knot_count}")
    gaps = list(zip(given[:-1], given[1:-1]))
    per_gap = spread([b[0] - a[0] for a, b in gaps], missing)
    out = []
    for (a, b), n in zip(gaps, per_gap):
        out.append(a)
        m0, m1 = fritsch_carlson_slopes(*a, *b)
        end = b[0]
        if a[1] < 1 <= b[1]:
            end = reaching_one(a, b, m0, m1)
        for j in range(1, n + 1):
            x = a[0] + (end - a[0]) * j / (n + 1)
            y, m = hermite(a[0], a[1], m0, b[0], b[1], m1, x)
            out.append((x, max(y, 0.0), max(m, 0.0)))
    out.extend(given[-2:])
    lines = []
    for x, y, m in out:
        origin = "spec" if (x, y, m) in spec else "filled"
        lines.append(f"{fmt(x)},{fmt(y)},{fmt(m)},{origin}\n")
    return "".join(lines)


def spline_values(knots, xs):
    """The engine's spline: Hermite cubics per interval, first interval below
    the first knot, the last knot's value at and beyond it."""
    x = knots[:, 0]
    y = knots[:, 1]
    m = knots[:, 2]
    h = np.diff(x)
    s = np.diff(y) / h
    c2 = np.append((3 * s - 2 * m[:-1] - m[1:]) / h, 0.0)
    c3 = np.append((m[:-1] + m[1:] - 2 * s) / h**2, 0.0)
    i = np.clip(np.searchsorted(x, xs, side="right") - 1, 0, len(x) - 1)
    d = xs - x[i]
    return y[i] + d * (m[i] + d * (c2[i] + d * c3[i]))


def falls(text):
    knots = np.array([[float(v) for v in line.split(",")[:3]] for line in text.splitlines()])
    xs = np.linspace(knots[0, 0], knots[-1, 0], 10000)
    return bool(np.any(np.diff(spline_values(knots, xs)) < 0))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", type=pathlib.Path, default=DEFAULT_FOLDER)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    failed = False
    for index, count in enumerate(KNOT_COUNTS, start=1):
        path = curve_path(args.folder, index)
        text = fill(read_rows(path), count)
        if falls(text):
            print(f"{path.name}: the curve falls somewhere between 10,000 points", file=sys.stderr)
            failed = True
        if args.check:
            if path.read_text() != text:
                print(f"{path.name}: differs from a rerun", file=sys.stderr)
                failed = True
        else:
            path.write_text(text)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
