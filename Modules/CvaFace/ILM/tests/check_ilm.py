"""Recomputes the engine's shape compositions, triangle warps and appearance
projections with numpy from the model fields and compares (1e-4 relative).

usage: check_ilm.py DIR   (DIR holds fields.txt and the engine's results.txt)
results.txt lines: "compose g... | l... | out..." , "warp shape... | points... | out...",
"appearance texture... | out..."
"""
import sys

import numpy as np

TOL = 1e-4


def fields(path):
    out = {}
    for line in open(path):
        p = line.split()
        cols, rows = int(p[1]), int(p[2])
        out[p[0]] = np.array(p[3:], float).reshape(rows, cols)
    return out


def tri_affine(a, b, p):
    """Maps p by the affine map taking triangle a (3 x 2) onto b."""
    e0, e1, q = a[0] - a[2], a[1] - a[2], p - a[2]
    t = e1[1] * e0[0] - e0[1] * e1[0]
    l0 = (e1[1] * q[0] - e1[0] * q[1]) / t
    l1 = (e0[0] * q[1] - e0[1] * q[0]) / t
    return b[2] + l0 * (b[0] - b[2]) + l1 * (b[1] - b[2])


def warp_shape(src, dst, vt, tt, s):
    s = s.reshape(-1, 2).copy()
    src, dst = src.reshape(-1, 2), dst.reshape(-1, 2)
    out = s.copy()
    for i in range(len(s)):
        k = int(vt[i, 0])
        acc = np.zeros(2)
        for j in range(1, k + 1):
            v = tt[int(vt[i, j])].astype(int)
            acc += tri_affine(src[v], dst[v], s[i])
        out[i] = acc / k
    return out.ravel()


def compose(mean, G, g, vt, tt, L, l):
    if len(l):
        e = g @ G + mean
        out = l @ L + mean
        return warp_shape(mean, e, vt, tt, out)
    return g @ G + mean


def close(name, ours, ref):
    ours, ref = np.asarray(ours, float), np.asarray(ref, float)
    err = np.max(np.abs(ours - ref)) / max(1.0, np.max(np.abs(ref)))
    if not err <= TOL:
        print('%s: relative error %g' % (name, err))
        return False
    return True


def main():
    d = sys.argv[1]
    f = fields(d + '/fields.txt')
    mean, G, L = f['fit.mean'][0], f['fit.global'], f['fit.local']
    vt = f['fit.vertexTriangles']
    tris = f['triangleTable']
    ok = True
    n = 0
    for line in open(d + '/results.txt'):
        kind, rest = line.split(' ', 1)
        parts = [np.array(p.split(), float) for p in rest.split('|')]
        if kind == 'compose':
            g, l, out = parts
            ok &= close('compose', out, compose(mean, G, g, vt, tris, L[:len(l)], l))
        elif kind == 'warp':
            shape, points, out = parts
            ref = []
            pts = points.reshape(-1, 3)
            for t, x, y in pts:
                v = tris[int(t)].astype(int)
                a = mean.reshape(-1, 2)[v]
                b = shape.reshape(-1, 2)[v]
                ref.append(tri_affine(a, b, np.array([x, y])))
            ok &= close('warp', out, np.ravel(ref))
        elif kind == 'appearance':
            texture, out = parts
            A = f['appearanceModes'][:len(out)]
            ok &= close('appearance', out, (texture - f['meanAppearance'][0]) @ A.T)
        n += 1
    print('checked %d results' % n)
    sys.exit(0 if ok and n > 0 else 1)


if __name__ == '__main__':
    main()
