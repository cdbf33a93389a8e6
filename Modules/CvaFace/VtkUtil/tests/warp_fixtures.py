#!/usr/bin/python3
"""Fixtures and numpy references of the rotation warp tests (the key in
WARP_KEY_HEX).

warp_fixtures.py make FOLDER           synthetic head: model.vtk, landmarks.vtk,
                                       neighbors.bin and enciphered copies (.enc)
warp_fixtures.py pose FOLDER YAW W H   pixels of the landmarks turned YAW degrees
                                       about y, model centroid kept
warp_fixtures.py encipher IN OUT   Blowfish-ECB, zero-padded
warp_fixtures.py hull FOLDER YAW W H SHRINK OUT   PGM mask of the turned
                                       model's outline (shrunk about its centre)
warp_fixtures.py stats PROBE OUT MASK     gain fit and rms inside the mask
"""
import sys
import warnings
import numpy as np

warnings.filterwarnings('ignore')


def surface(x, y):
    r2 = ((x - 0.5) / 0.32) ** 2 + ((y - 0.5) / 0.40) ** 2
    return 0.3 * np.sqrt(np.clip(1.0 - r2, 0.0, None))


def head():
    rng = np.random.default_rng(7)
    g = (np.arange(70) + 0.5) / 70
    x, y = np.meshgrid(g, g)
    x = x.ravel() + rng.uniform(-0.002, 0.002, x.size)
    y = y.ravel() + rng.uniform(-0.002, 0.002, y.size)
    inside = ((x - 0.5) / 0.32) ** 2 + ((y - 0.5) / 0.40) ** 2 < 0.97
    x, y = x[inside], y[inside]
    return np.stack([x, y, surface(x, y)], axis=1)


def landmarks():
    pts = [(0.38, 0.60), (0.62, 0.60)]
    ring = [(0.5 + 0.22 * np.cos(t), 0.5 + 0.3 * np.sin(t)) for t in np.linspace(0, 2 * np.pi, 43, endpoint=False)]
    pts += ring
    pts.append((0.5, 0.30))  # 45: mouth
    inner = [(0.5 + 0.1 * np.cos(t), 0.52 + 0.12 * np.sin(t)) for t in np.linspace(0, 2 * np.pi, 15, endpoint=False)]
    pts += inner
    p = np.array(pts[:61])
    assert len(p) == 61
    return np.stack([p[:, 0], p[:, 1], surface(p[:, 0], p[:, 1])], axis=1)


def write_vtk(path, points):
    with open(path, 'w') as f:
        f.write('# vtk DataFile Version 3.0\nhead\nASCII\nDATASET POLYDATA\n')
        f.write('POINTS %d float\n' % len(points))
        for p in points:
            f.write('%.7f %.7f %.7f\n' % tuple(p))


def encipher(key, data):
    try:
        from cryptography.hazmat.decrepit.ciphers.algorithms import Blowfish
    except ImportError:
        from cryptography.hazmat.primitives.ciphers.algorithms import Blowfish
    from cryptography.hazmat.primitives.ciphers import Cipher, modes
    data += b'\0' * (-len(data) % 8)
    enc = Cipher(Blowfish(key), modes.ECB()).encryptor()
    return enc.update(data) + enc.finalize()


def make(folder, keyhex):
    key = bytes.fromhex(keyhex)
    encipher(key, b'')  # fails early without the cipher
    model, marks = head(), landmarks()
    write_vtk(folder + '/model.vtk', model)
    write_vtk(folder + '/landmarks.vtk', marks)
    n = len(model)
    d = ((model[:, None, :] - model[None, :, :]) ** 2).sum(axis=2)
    np.fill_diagonal(d, np.inf)
    order = np.argsort(d, axis=1, kind='stable')[:, :n - 1].astype('<u2')
    with open(folder + '/neighbors.bin', 'wb') as f:
        f.write(np.array([2, n - 1, n], dtype='<i4').tobytes())
        f.write(order.tobytes())
    for name in ('model.vtk', 'landmarks.vtk'):
        with open(folder + '/' + name, 'rb') as f:
            plain = f.read()
        with open(folder + '/' + name + '.enc', 'wb') as f:
            f.write(encipher(key, plain))
    print(n)


def pose(folder, yaw, w, h):
    model, marks = head_read(folder + '/model.vtk'), head_read(folder + '/landmarks.vtk')
    a = np.radians(yaw)
    # Right-handed turn about y, as VTK's RotateY.
    r = np.array([[np.cos(a), 0, np.sin(a)], [0, 1, 0], [-np.sin(a), 0, np.cos(a)]])
    shift = model.mean(axis=0) - (model @ r.T).mean(axis=0)
    turned = marks @ r.T + shift
    for p in turned:
        print('%.4f %.4f' % (w * p[0] - 0.5, (1 - p[1]) * h - 0.5))


def hull(folder, yaw, w, h, shrink, out):
    model = head_read(folder + '/model.vtk')
    a = np.radians(yaw)
    r = np.array([[np.cos(a), 0, np.sin(a)], [0, 1, 0], [-np.sin(a), 0, np.cos(a)]])
    turned = model @ r.T + model.mean(axis=0) - (model @ r.T).mean(axis=0)
    px = np.stack([w * turned[:, 0] - 0.5, (1 - turned[:, 1]) * h - 0.5], axis=1)
    c = px.mean(axis=0)
    px = c + (px - c) * shrink
    from scipy.spatial import Delaunay
    yy, xx = np.mgrid[0:h, 0:w]
    inside = Delaunay(px).find_simplex(np.stack([xx.ravel(), yy.ravel()], axis=1)) >= 0
    with open(out, 'wb') as f:
        f.write(b'P5\n%d %d\n255\n' % (w, h))
        f.write((inside.reshape(h, w) * 255).astype(np.uint8).tobytes())
    print(int(inside.sum()))


def head_read(path):
    rows = open(path).read().split('\n')[5:]
    return np.array([[float(v) for v in r.split()] for r in rows if r.strip()])


def read_pnm(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    w, h = int(fields[1]), int(fields[2])
    c = 3 if fields[0] == b'P6' else 1
    return np.frombuffer(data[pos + 1:], np.uint8)[:w * h * c].reshape(h, w, c).astype(float)


def stats(probe, out, mask):
    p, o, m = read_pnm(probe), read_pnm(out), read_pnm(mask)[:, :, 0] > 0
    use = m & (o.max(axis=2) < 250)
    a, b = p[use].ravel(), o[use].ravel()
    gain = (a @ b) / (a @ a)
    rms = np.sqrt(np.mean((b - gain * a) ** 2))
    print('gain %.4f rms %.3f pixels %d' % (gain, rms, use.sum()))
    sys.exit(0 if rms <= 8 else 1)


if __name__ == '__main__':
    cmd = sys.argv[1]
    import os
    keyhex = os.environ.get('WARP_KEY_HEX', '')
    if cmd == 'make':
        make(sys.argv[2], keyhex)
    elif cmd == 'pose':
        pose(sys.argv[2], float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
    elif cmd == 'encipher':
        data = open(sys.argv[2], 'rb').read()
        open(sys.argv[3], 'wb').write(encipher(bytes.fromhex(keyhex), data))
    elif cmd == 'hull':
        hull(sys.argv[2], float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), float(sys.argv[6]), sys.argv[7])
    elif cmd == 'stats':
        stats(sys.argv[2], sys.argv[3], sys.argv[4])
