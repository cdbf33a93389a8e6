"""Writes synthetic 2D fitting models and images rendered from them.

usage: ilm_model.py OUTDIR [--frame F] [--variants A,B,...] [--cases N] [--seed S] [--offset PX]
                      [--version V] [--pose-modes] [--pose-cases N]

OUTDIR receives model.ilm (and model-<variant>.ilm per variant, a file with
one defect), fields.txt (the fields as written: "name cols rows
values..." per line), bounds.txt (the byte offset after every field), and with
--cases N the files case<i>.raw (320 x 320 grey bytes) with truth<i>.txt
(noise, true and start parameters, the 54 true vertex positions, the
appearance parameters over their normalisers).

--pose-modes replaces the local modes by four that span the projections of
the posed 3D model (the shear pair of the linear maps and the depth along x
and along y). --pose-cases N (with --version 1200 or later) writes
posecase<i>.raw and pose<i>truth.txt: faces of the 3D model under a yaw in
[-25, 25] degrees and a roll in [-10, 10] degrees (noise, the true pose, the
frontal start's global parameters, the 54 true vertex positions), and
frontal.raw with frontaltruth.txt: yaw 0, roll 0, scale 2 at (160, 160).
"""
import struct
import sys

import numpy as np
from scipy.spatial import Delaunay

FRAME = 96
K = 1.0  # frame / 96
NV = 54
NL = 3
NA = 3
SIGMA_L = 8.0
SIGMA_A = np.array([300.0, 250.0, 200.0])
OUT_FRAME = 64
VERSION = 1000  # 1100 adds fa, ft, centre; 1200 and 1210 the 3D landmarks
POSE_MODES = False
IMG = 320
SELECTION = list(range(0, 21)) + list(range(25, 30)) + list(range(33, 61))
EXTRA = [21, 22, 23, 24, 30, 31, 32]


class Writer:
    def __init__(self):
        self.parts = []
        self.bounds = []
        self.fields = []

    def size(self):
        return sum(len(p) for p in self.parts)

    def raw(self, b, mark=True):
        self.parts.append(b)
        if mark:
            self.bounds.append(self.size())

    def i32(self, v):
        self.raw(struct.pack('<i', int(v)))

    def f32s(self, vals):
        self.raw(struct.pack('<%df' % len(vals), *[float(v) for v in vals]))

    def matrix(self, name, m):
        m = np.asarray(m, dtype=np.float32)
        if m.ndim == 1:
            m = m.reshape(1, -1)
        rows, cols = m.shape
        self.raw(b'VM' + struct.pack('<II', cols, rows), mark=False)
        self.raw(m.astype('<f4').tobytes())
        if name:
            self.fields.append((name, cols, rows, m.ravel()))

    def bytes(self):
        return b''.join(self.parts)


def orthonormal(rows, against=()):
    out = []
    basis = [np.asarray(a, float) for a in against]
    for r in rows:
        v = np.asarray(r, float).copy()
        for b in basis + out:
            v -= (v @ b) * b
        out.append(v / np.linalg.norm(v))
    return np.array(out)


def similarity_modes(mean, norm):
    n = len(mean) // 2
    m = mean.reshape(-1, 2)
    rot = np.stack([-m[:, 1], m[:, 0]], 1).ravel()
    tx = np.tile([1.0, 0.0], n)
    ty = np.tile([0.0, 1.0], n)
    return np.array([mean / norm, rot / norm, tx / np.sqrt(NV), ty / np.sqrt(NV)])


class Model:
    def __init__(self, rng):
        gx, gy = np.meshgrid(np.linspace(-40, 40, 9) * K, np.linspace(-36, 36, 6) * K)
        pts = np.stack([gx.ravel(), gy.ravel()], 1)
        pts[:, 0] += rng.uniform(-2, 2, len(pts)) * K * (np.abs(pts[:, 0]) < 39 * K)
        pts[:, 1] += rng.uniform(-2, 2, len(pts)) * K * (np.abs(pts[:, 1]) < 35 * K)
        eyes = [np.argmin(np.hypot(pts[:, 0] + 20 * K, pts[:, 1] + 21.6 * K)),
                np.argmin(np.hypot(pts[:, 0] - 20 * K, pts[:, 1] + 21.6 * K))]
        order = eyes + [i for i in range(len(pts)) if i not in eyes]
        pts = pts[order]
        pts -= pts.mean(0)
        self.mean = pts.ravel()
        self.norm = np.linalg.norm(self.mean)
        self.G = similarity_modes(self.mean, self.norm)
        tri = Delaunay(pts)
        self.tris = tri.simplices.copy()
        self.delaunay = tri
        # Smooth local deformations, orthogonal to the similarity modes.
        x, y = pts[:, 0] / (40 * K), pts[:, 1] / (40 * K)
        raw = [np.stack([x * y, 0 * x], 1).ravel(), np.stack([0 * x, x * x - 0.3], 1).ravel(),
               np.stack([np.sin(2 * y), np.cos(2 * x) * y], 1).ravel()]
        if POSE_MODES:
            z = dome(pts) / (40 * K)
            raw = [np.stack([x, -y], 1).ravel(), np.stack([y, x], 1).ravel(), np.stack([z, 0 * z], 1).ravel(),
                   np.stack([0 * z, z], 1).ravel()]
        self.L = orthonormal(raw, self.G)
        # Frame pixels and their triangles (positions in the centred system).
        fx, fy = np.meshgrid(np.arange(FRAME), np.arange(FRAME))
        cx, cy = fx.ravel() - FRAME // 2, fy.ravel() - FRAME // 2
        simplex = tri.find_simplex(np.stack([cx, cy], 1).astype(float))
        self.pixel_tri = simplex
        self.cx, self.cy = cx, cy
        self.A0_full = self.texture(fx - FRAME // 2, fy - FRAME // 2)
        inside = simplex >= 0
        self.inside = inside
        modes = []
        for k in range(NA):
            f = np.cos((k + 1) * fx / (17.0 * K) + k) * np.sin((k + 2) * fy / (23.0 * K)) + 0.3 * k * (fx - FRAME / 2) / (FRAME / 2)
            modes.append(f.ravel() * inside)
        self.A = orthonormal(modes)
        self.A_full = [m.reshape(FRAME, FRAME) for m in self.A]
        self.A0 = self.A0_full.ravel() * inside
        gyA, gxA = np.gradient(self.A0_full)
        gxA, gyA = gxA.ravel(), gyA.ravel()
        # Steepest-descent images: gradient of the mean appearance times the
        # warp Jacobian of each shape mode.
        S = np.vstack([self.G, self.L])
        self.sd = np.zeros((len(S), FRAME * FRAME))
        bary = self.barycentric(np.stack([cx, cy], 1).astype(float), simplex)
        verts = self.tris[np.maximum(simplex, 0)]
        for i, mode in enumerate(S):
            mv = mode.reshape(-1, 2)
            dx = np.sum(bary * mv[verts, 0], 1)
            dy = np.sum(bary * mv[verts, 1], 1)
            self.sd[i] = (gxA * dx + gyA * dy) * inside
        self.shape_blocks = []
        self.app_blocks = []
        for t in range(len(self.tris)):
            sel = simplex == t
            self.shape_blocks.append(self.sd[:, sel] @ self.sd[:, sel].T)
            self.app_blocks.append(self.A[:, sel] @ self.A[:, sel].T)
        # Landmark set: the 54 vertices at their landmark numbers, the 7 others
        # at triangle centres.
        n61 = 61
        lm = np.zeros((n61, 2))
        for k, l in enumerate(SELECTION):
            lm[l] = pts[k]
        self.extra_tri = []
        for j, l in enumerate(EXTRA):
            t = (7 * j + 3) % len(self.tris)
            lm[l] = pts[self.tris[t]].mean(0)
            self.extra_tri.append(t)
        self.lm_mean = lm.ravel()
        self.lm_tris = np.array([[SELECTION[v] for v in t] for t in self.tris])
        m61 = self.lm_mean.reshape(-1, 2)
        rot = np.stack([-m61[:, 1], m61[:, 0]], 1).ravel()
        self.lm_G = np.array([self.lm_mean / self.norm, rot / self.norm,
                              np.tile([1.0, 0.0], n61) / np.sqrt(NV), np.tile([0.0, 1.0], n61) / np.sqrt(NV)])
        self.lm_L = np.zeros((NL, 2 * n61))
        for k, l in enumerate(SELECTION):
            self.lm_L[:, 2 * l:2 * l + 2] = self.L[:, 2 * k:2 * k + 2]
        self.out_mean = (self.lm_mean.reshape(-1, 2) * 0.6 + OUT_FRAME / 2).ravel()
        self.landmark_triangles = np.array([[0, 1, 45], [2, 3, 4], [10, 20, 30]] * 34)[:100]

    @staticmethod
    def texture(x, y):
        x, y = x / K, y / K
        t = 128 + 30 * np.sin(x / 6.0) * np.cos(y / 7.0) + 0.6 * x - 0.4 * y
        for (ex, ey, a, s) in [(-20, -21, -70, 6), (20, -21, -70, 6), (0, 20, -60, 9), (0, 0, 40, 10)]:
            t = t + a * np.exp(-((x - ex) ** 2 + (y - ey) ** 2) / (2 * s * s))
        return np.clip(t, 15, 240)

    def barycentric(self, pts, simplex):
        T = self.delaunay.transform[np.maximum(simplex, 0)]
        b = np.einsum('nij,nj->ni', T[:, :2], pts - T[:, 2])
        out = np.stack([b[:, 0], b[:, 1], 1 - b.sum(1)], 1)
        out[simplex < 0] = 0
        return out

    def vertex_triangles(self, nverts, tris, extra=None):
        rows = [[] for _ in range(nverts)]
        for t, v in enumerate(tris):
            for i in v:
                rows[i].append(t)
        if extra:
            for l, t in extra:
                rows[l].append(t)
        width = max(len(r) for r in rows) + 2
        out = np.zeros((nverts, width))
        for v, r in enumerate(rows):
            out[v, 0] = len(r)
            out[v, 1:1 + len(r)] = r
        return out

    def shape(self, g, l):
        """The fitted shape of the engine for a similarity g and local l."""
        local = self.mean + l @ self.L
        s = 1 + g[0] / self.norm
        r = g[1] / self.norm
        m = local.reshape(-1, 2)
        x = s * m[:, 0] - r * m[:, 1] + g[2] / np.sqrt(NV)
        y = r * m[:, 0] + s * m[:, 1] + g[3] / np.sqrt(NV)
        return np.stack([x, y], 1)

    def render(self, g, l, a, noise, rng):
        return self.render_shape(self.shape(g, l), a, noise, rng)

    def render_shape(self, shape, a, noise, rng):
        A = self.A0_full + sum(a[k] * self.A_full[k] for k in range(NA))
        ys, xs = np.mgrid[0:IMG, 0:IMG]
        img = np.full((IMG, IMG), 128.0) + 10 * np.sin(xs / 9.0)
        P = np.stack([xs.ravel(), ys.ravel()], 1).astype(float)
        ref = self.mean.reshape(-1, 2)
        for t in self.tris:
            a0, a1, a2 = shape[t]
            M = np.array([a1 - a0, a2 - a0]).T
            lo = np.floor(shape[t].min(0)).astype(int)
            hi = np.ceil(shape[t].max(0)).astype(int)
            yy, xx = np.mgrid[lo[1]:hi[1] + 1, lo[0]:hi[0] + 1]
            q = np.stack([xx.ravel(), yy.ravel()], 1).astype(float)
            lam = np.linalg.solve(M, (q - a0).T).T
            ok = (lam[:, 0] >= -1e-9) & (lam[:, 1] >= -1e-9) & (lam.sum(1) <= 1 + 1e-9)
            ok &= (q[:, 0] >= 0) & (q[:, 1] >= 0) & (q[:, 0] < IMG) & (q[:, 1] < IMG)
            lam, q = lam[ok], q[ok].astype(int)
            r = ref[t[0]] + lam[:, :1] * (ref[t[1]] - ref[t[0]]) + lam[:, 1:] * (ref[t[2]] - ref[t[0]])
            fx = r[:, 0] + FRAME // 2
            fy = r[:, 1] + FRAME // 2
            ix = np.clip(np.floor(fx).astype(int), 0, FRAME - 2)
            iy = np.clip(np.floor(fy).astype(int), 0, FRAME - 2)
            ax, ay = fx - ix, fy - iy
            v = (A[iy, ix] * (1 - ax) * (1 - ay) + A[iy, ix + 1] * ax * (1 - ay) + A[iy + 1, ix] * (1 - ax) * ay +
                 A[iy + 1, ix + 1] * ax * ay)
            img[q[:, 1], q[:, 0]] = v
        img += rng.normal(0, noise, img.shape)
        return np.clip(np.round(img), 0, 255).astype(np.uint8), shape

    def params(self, scale, angle, tx, ty):
        return np.array([(scale * np.cos(angle) - 1) * self.norm, scale * np.sin(angle) * self.norm,
                         tx * np.sqrt(NV), ty * np.sqrt(NV)])


def triangle(w, tri, ref, pixels, blocks, variant, where):
    w.raw(b'VTD' if variant != 'vtd-magic' else b'VTX')
    w.i32(tri[0]); w.i32(tri[1]); w.i32(tri[2])
    w.f32s(ref)
    w.i32(len(pixels))
    if pixels:
        w.raw(np.array(pixels, dtype='<i4').tobytes())
    if blocks is not None:
        w.matrix(None, blocks[0])
        w.matrix(None, blocks[1])


state = {}


def shape_set(w, name, frame, mean, G, L, vt, tris, ref_pts, pixels_of, blocks_of, variant, details3d=None):
    w.raw(b'SM' if variant != name + '-sm-magic' else b'SX')
    w.i32(frame[0]); w.i32(frame[1])
    w.matrix(name + '.mean', mean)
    w.matrix(name + '.global', G)
    w.matrix(name + '.local', L)
    if details3d is not None and VERSION >= 1100:
        w.f32s([details3d['fa'], details3d['ft']])
        w.matrix(name + '.center', details3d['center'])
    w.matrix(name + '.vertexTriangles', vt)
    w.i32(len(tris))
    for t, v in enumerate(tris):
        ref = ref_pts[v].ravel().copy()
        if variant == name + '-collinear' and t == 0:
            ref = np.array([0, 0, 1, 1, 2, 2], float)
        tv = list(v)
        if variant == name + '-bad-vertex' and t == 1:
            tv[2] = len(mean) // 2
        pix = pixels_of(t)
        if variant == name + '-bad-pixel' and pix and not state.get(name):
            state[name] = True
            pix = list(pix); pix[0] = (pix[0][0], pix[0][1], frame[0] * frame[1])
        triangle(w, tv, ref, pix, blocks_of(t), variant, name)
    if details3d is not None and VERSION >= 1200:
        w.matrix(name + '.landmarks3d', details3d['landmarks'])
        w.f32s([details3d['scale3d']])


def dome(pts):
    """Depth of the 3D model over centred points: 0 at the outermost point."""
    r2 = (pts ** 2).sum(1)
    return 0.5 * (r2.max() - r2) / np.sqrt(r2.max())


def model_3d(mean):
    """fa = 1/|mean|, ft = 1/sqrt(n), centre 0, scale3d 1; the 3D landmarks
    are the mean shape with a dome of depth over it."""
    pts = mean.reshape(-1, 2).astype(float)
    return {'fa': 1.0 / np.linalg.norm(mean), 'ft': 1.0 / np.sqrt(len(pts)), 'center': np.zeros((1, 2)),
            'landmarks': np.column_stack([pts, dome(pts)]), 'scale3d': 1.0}


def posed(points3d, pose):
    """The engine's pose transform of row points: scale, rotation about y,
    about x, about z, then the shift pose[4:6] / sqrt(n) (n = 54)."""
    s, ax, ay, az = pose[:4]
    cy, sy, cx, sx, cz, sz = np.cos(ay), np.sin(ay), np.cos(ax), np.sin(ax), np.cos(az), np.sin(az)
    rot_y = np.array([[cy, 0, -sy], [0, 1, 0], [sy, 0, cy]])
    rot_x = np.array([[1, 0, 0], [0, cx, sx], [0, -sx, cx]])
    rot_z = np.array([[cz, sz, 0], [-sz, cz, 0], [0, 0, 1]])
    out = (s * points3d) @ rot_y @ rot_x @ rot_z
    out[:, 0] += pose[4] / np.sqrt(NV)
    out[:, 1] += pose[5] / np.sqrt(NV)
    return out


def write_model(m, variant, path):
    w = Writer()
    w.raw(b'ILM' if variant != 'ilm-magic' else b'ILX')
    w.i32(1001 if variant == 'version' else VERSION)
    w.matrix('meanAppearance', m.A0)
    w.matrix('appearanceModes', m.A)
    w.matrix('appearanceNorm', SIGMA_A)
    w.i32(NA)
    w.matrix('shapeSteepestDescent', m.sd)
    pts = m.mean.reshape(-1, 2)

    def fit_pixels(t):
        idx = np.nonzero(m.pixel_tri == t)[0]
        return [(int(m.cx[p]), int(m.cy[p]), int(p)) for p in idx]

    vt = m.vertex_triangles(NV, m.tris)
    if variant == 'fit-bad-vt':
        vt[3, 1] = len(m.tris)
    shape_set(w, 'fit', (FRAME, FRAME), m.mean, m.G, m.L, vt, m.tris, pts, fit_pixels,
              lambda t: (m.shape_blocks[t], m.app_blocks[t]), variant, model_3d(m.mean))
    lm_pts = m.lm_mean.reshape(-1, 2)
    extra = list(zip(EXTRA, m.extra_tri))
    vt61 = m.vertex_triangles(61, m.lm_tris, extra)
    shape_set(w, 'landmark', (FRAME, FRAME), m.lm_mean, m.lm_G, m.lm_L, vt61, m.lm_tris, lm_pts,
              lambda t: [], lambda t: None, variant)
    out_pts = m.out_mean.reshape(-1, 2)
    out_tri = Delaunay(out_pts[SELECTION])
    ox, oy = np.meshgrid(np.arange(OUT_FRAME), np.arange(OUT_FRAME))
    osimp = out_tri.find_simplex(np.stack([ox.ravel(), oy.ravel()], 1).astype(float))
    out_tris = np.array([[SELECTION[v] for v in t] for t in out_tri.simplices])

    def out_pixels(t):
        idx = np.nonzero(osimp == t)[0]
        return [(int(ox.ravel()[p]), int(oy.ravel()[p]), int(p)) for p in idx]

    vt_out = m.vertex_triangles(61, out_tris)
    shape_set(w, 'output', (OUT_FRAME, OUT_FRAME), m.out_mean, m.lm_G, m.lm_L, vt_out, out_tris, out_pts,
              out_pixels, lambda t: None, variant)
    lt = m.landmark_triangles.astype(float)
    if variant == 'landmark-61':
        lt[5, 2] = 61
    w.matrix('landmarkTriangles', lt)
    data = w.bytes()
    state.clear()
    with open(path + ('/model-%s.ilm' % variant if variant else '/model.ilm'), 'wb') as f:
        f.write(data)
    if variant:
        return
    if VERSION >= 1200:
        write_multi_view(m, path)
    with open(path + '/bounds.txt', 'w') as f:
        f.write(' '.join(str(b) for b in w.bounds) + '\n')
    with open(path + '/fields.txt', 'w') as f:
        for name, cols, rows, vals in w.fields:
            f.write('%s %d %d %s\n' % (name, cols, rows, ' '.join(repr(float(v)) for v in vals)))


MULTI_VIEW_PREFIX = 'ilm256_3D_test_app03_m054x060_y015p015_ed056_091110_test_none_3dData_'


def write_matrix_file(path, m):
    w = Writer()
    w.matrix(None, m)
    with open(path, 'wb') as f:
        f.write(w.bytes())


def write_multi_view(m, path):
    """The 61 landmark vertices with a dome of depth (61 x 3), their Delaunay
    triangulation and that of the vertices plus four face-box corners."""
    pts = m.lm_mean.reshape(-1, 2).astype(float)
    depth = dome(pts)
    write_matrix_file(path + '/' + MULTI_VIEW_PREFIX + '61nodeVtx3d_norm54.mtx', np.column_stack([pts, depth]))
    write_matrix_file(path + '/' + MULTI_VIEW_PREFIX + '61nodeTri.mtx', Delaunay(pts).simplices.astype(float))
    lo, hi = pts.min(0) - 10, pts.max(0) + 10
    box = np.array([[lo[0], lo[1]], [hi[0], lo[1]], [lo[0], hi[1]], [hi[0], hi[1]]])
    write_matrix_file(path + '/' + MULTI_VIEW_PREFIX + '65nodeTri.mtx',
                      Delaunay(np.vstack([pts, box])).simplices.astype(float))


def write_pose_case(m, out, name, pose, start, noise, rng):
    pts3 = m.landmarks3d
    shape = posed(pts3, pose)[:, :2]
    a = rng.uniform(-2, 2, NA) * SIGMA_A
    img, shape = m.render_shape(shape, a, noise, rng)
    img.tofile('%s/%s.raw' % (out, name))
    with open('%s/%struth.txt' % (out, name.replace('case', '')), 'w') as f:
        f.write('%r\n' % noise)
        f.write(' '.join(repr(float(v)) for v in pose) + '\n')
        f.write(' '.join(repr(float(v)) for v in start) + '\n')
        f.write(' '.join(repr(float(v)) for v in shape.ravel()) + '\n')


def write_pose_cases(m, out, count, rng):
    m.landmarks3d = model_3d(m.mean)['landmarks']
    root = np.sqrt(NV)
    for i in range(count):
        scale = rng.uniform(1.5, 2.5)
        yaw = np.radians(rng.uniform(-25, 25))
        roll = np.radians(rng.uniform(-10, 10))
        tx, ty = IMG / 2 + rng.uniform(-20, 20, 2)
        start = m.params(scale * (1 + rng.uniform(-0.03, 0.03)), roll + np.radians(rng.uniform(-3, 3)),
                         tx + rng.uniform(-3, 3), ty + rng.uniform(-3, 3))
        noise = 0.0 if i % 2 == 0 else 4.0
        write_pose_case(m, out, 'posecase%d' % i, [scale, 0, yaw, roll, tx * root, ty * root], start, noise, rng)
    write_pose_case(m, out, 'frontal', [2.0, 0, 0, 0, 160 * root, 160 * root], m.params(2.0, 0, 160, 160), 0.0, rng)


def main():
    out = sys.argv[1]
    args = sys.argv[2:]
    global FRAME, K, OUT_FRAME, VERSION, POSE_MODES, NL
    if '--version' in args:
        VERSION = int(args[args.index('--version') + 1])
    if '--pose-modes' in args:
        POSE_MODES = True
        NL = 4
    variants = args[args.index('--variants') + 1].split(',') if '--variants' in args else []
    if '--frame' in args:
        FRAME = int(args[args.index('--frame') + 1])
        K = FRAME / 96.0
        OUT_FRAME = int(64 * K)
    cases = int(args[args.index('--cases') + 1]) if '--cases' in args else 0
    seed = int(args[args.index('--seed') + 1]) if '--seed' in args else 1
    m = Model(np.random.default_rng(7))
    write_model(m, '', out)
    for v in variants:
        write_model(m, v, out)
    rng = np.random.default_rng(seed)
    if '--pose-cases' in args:
        write_pose_cases(m, out, int(args[args.index('--pose-cases') + 1]), np.random.default_rng(seed + 1000))
    for i in range(cases):
        scale = rng.uniform(1.5, 2.5)
        angle = np.radians(rng.uniform(-15, 15))
        tx, ty = IMG / 2 + rng.uniform(-20, 20, 2)
        g = m.params(scale, angle, tx, ty)
        l = rng.uniform(-2, 2, NL) * SIGMA_L
        a = rng.uniform(-2, 2, NA) * SIGMA_A
        noise = 0.0 if i % 2 == 0 else 4.0
        img, shape = m.render(g, l, a, noise, rng)
        off = float(args[args.index('--offset') + 1]) if '--offset' in args else 8.0
        dirn = rng.uniform(0, 2 * np.pi)
        s0 = scale * (1 + rng.choice([-1, 1]) * 0.08 * off / 8)
        a0 = angle + np.radians(rng.choice([-1, 1]) * 8 * off / 8)
        g0 = m.params(s0, a0, tx + off * np.cos(dirn), ty + off * np.sin(dirn))
        img.tofile('%s/case%d.raw' % (out, i))
        with open('%s/truth%d.txt' % (out, i), 'w') as f:
            f.write('%r\n' % noise)
            f.write(' '.join(repr(float(v)) for v in np.concatenate([g, l])) + '\n')
            f.write(' '.join(repr(float(v)) for v in np.concatenate([g0, np.zeros(NL)])) + '\n')
            f.write(' '.join(repr(float(v)) for v in shape.ravel()) + '\n')
            f.write(' '.join(repr(float(v)) for v in a / SIGMA_A) + '\n')


if __name__ == '__main__':
    main()
