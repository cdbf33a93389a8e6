"""Outside reference for the fitter's pose tests, computed with numpy.

Usage: pose_reference.py <command> <folder> <seed> <count>; files are raw little-endian.
  rounded   random rotations and scales of random model triangles, image points
            rounded to whole pixels
  exact     rotations with rational entries (from integer quaternions) and scales
            1/m on triangles whose image points and depths are whole numbers
Both write model.i32 (count x 3 points x, y, z), image.i32 (count x 3 points x, y),
scale.f64 (count) and expected.f64 (count x 3 x 3): the posed matrix s R, or its
mirror (depths negated) when the depth of the third point is negative, since the
three image points alone do not tell the two apart.
"""
import sys

import numpy as np


def rotation_of_quaternion(q):
    a, b, c, d = q
    return np.array([
        [a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c)],
        [2 * (b * c + a * d), a * a - b * b + c * c - d * d, 2 * (c * d - a * b)],
        [2 * (b * d - a * c), 2 * (c * d + a * b), a * a - b * b - c * c + d * d],
    ], dtype=np.float64)


def expected_matrix(m, d1, d2):
    """m, or its mirror when the third point lies behind the first."""
    if (m @ d2)[2] >= 0:
        return m
    n = np.cross(d1, d2)
    flip = np.diag([1.0, 1.0, -1.0])
    u1, u2, u3 = flip @ (m @ d1), flip @ (m @ d2), -(flip @ (m @ n))
    return np.column_stack([u1, u2, u3]) @ np.linalg.inv(np.column_stack([d1, d2, n]))


def well_posed(model, m, image):
    """Sides long enough and depths far enough from 0 that one pixel moves little."""
    d1, d2 = model[1] - model[0], model[2] - model[0]
    sides = [np.hypot(*(image[i] - image[j])) for i, j in ((0, 1), (0, 2), (1, 2))]
    depths = [abs((m @ d)[2]) for d in (d1, d2)]
    lengths = [np.linalg.norm(m @ d) for d in (d1, d2)]
    return min(sides) >= 60 and all(z >= 0.3 * l for z, l in zip(depths, lengths))


def rounded(rng):
    while True:
        q = rng.normal(size=4)
        r = rotation_of_quaternion(q / np.linalg.norm(q))
        s = rng.uniform(0.15, 0.5)
        model = rng.integers(-450, 451, size=(3, 3))
        origin = rng.integers(200, 600, size=2)
        posed = (s * r @ (model - model[0]).T).T
        image = np.rint(posed[:, :2]).astype(np.int64) + origin
        if well_posed(model, s * r, image - origin):
            return model, image, s, s * r


def exact(rng):
    while True:
        q = rng.integers(-4, 5, size=4)
        n = int(q @ q)
        if n == 0:
            continue
        m = int(rng.choice([2, 4, 5, 8, 10]))
        # s R (n m w) = Q w with Q = n R an integer matrix: whole image points and depths.
        w = rng.integers(-3, 4, size=(2, 3))
        model0 = rng.integers(-300, 301, size=3)
        model = np.vstack([model0, model0 + n * m * w[0], model0 + n * m * w[1]])
        whole = rotation_of_quaternion(q).astype(np.int64)
        r = whole / n
        s = 1.0 / m
        origin = rng.integers(200, 600, size=2)
        image = np.vstack([np.zeros(3, dtype=np.int64), whole @ w[0], whole @ w[1]])[:, :2]
        if np.linalg.matrix_rank(np.column_stack([model[1] - model0, model[2] - model0])) == 2 and \
                well_posed(model, s * r, image):
            return model, image + origin, s, s * r


def main(command, folder, seed, count):
    rng = np.random.default_rng(seed)
    make = {'rounded': rounded, 'exact': exact}[command]
    models, images, scales, expected = [], [], [], []
    for _ in range(count):
        model, image, s, m = make(rng)
        models.append(model)
        images.append(image)
        scales.append(s)
        expected.append(expected_matrix(m, (model[1] - model[0]).astype(np.float64),
                                        (model[2] - model[0]).astype(np.float64)))
    np.array(models, dtype='<i4').tofile(f'{folder}/model.i32')
    np.array(images, dtype='<i4').tofile(f'{folder}/image.i32')
    np.array(scales, dtype='<f8').tofile(f'{folder}/scale.f64')
    np.array(expected, dtype='<f8').tofile(f'{folder}/expected.f64')


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
