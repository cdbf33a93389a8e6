"""Outside references for the face tracking tests, computed with numpy.

Usage: reference.py <command> <folder>; files are raw little-endian.
  svd   reads shapes.i32 (rows, cols pairs) and matrices.f32 (row-major, one after
        another); writes values.f64 (min(rows, cols) singular values each, descending)
        and left.f64 (rows x min(rows, cols) left singular vectors each, row-major)
  qr    same input; writes rdiag.f64 (cols values each) and q.f64 (rows x cols each)
  skl   reads a 1 x 1 forgetting factor, then patch batches (N x m each); folds them
        one after another into a subspace (sequential Karhunen-Loeve: the SVD of the
        old basis times its whole-number singular values beside the centred batch
        and its mean shift); writes values.f64, basis.f64 (N x k, row-major) and
        mean.f64 of the final model
"""
import sys

import numpy as np


def matrices(folder):
    shapes = np.fromfile(f'{folder}/shapes.i32', dtype='<i4').reshape(-1, 2)
    cells = np.fromfile(f'{folder}/matrices.f32', dtype='<f4')
    offset = 0
    for rows, cols in shapes:
        yield cells[offset:offset + rows * cols].reshape(rows, cols).astype(np.float64)
        offset += rows * cols


def svd(folder):
    values, left = [], []
    for a in matrices(folder):
        u, s, _ = np.linalg.svd(a, full_matrices=False)
        values.append(s)
        left.append(u.ravel())
    np.concatenate(values).astype('<f8').tofile(f'{folder}/values.f64')
    np.concatenate(left).astype('<f8').tofile(f'{folder}/left.f64')


def qr(folder):
    rdiag, qs = [], []
    for a in matrices(folder):
        q, r = np.linalg.qr(a, mode='reduced')
        rdiag.append(np.diag(r))
        qs.append(q.ravel())
    np.concatenate(rdiag).astype('<f8').tofile(f'{folder}/rdiag.f64')
    np.concatenate(qs).astype('<f8').tofile(f'{folder}/q.f64')


def skl(folder):
    given = list(matrices(folder))
    f = given[0][0, 0]
    basis = None
    for batch in given[1:]:
        m = batch.shape[1]
        if basis is None:
            mean = np.trunc(batch.sum(axis=1) / m)
            u, s, _ = np.linalg.svd(batch - mean[:, None], full_matrices=False)
            basis, values, count = u, np.trunc(s), float(m)
            continue
        mu = batch.mean(axis=1)
        c = np.sqrt(m * count / (m + count))
        x = np.column_stack([batch - mu[:, None], c * (mean - mu)])
        new_mean = np.trunc((f * count * mean + m * mu) / (m + f * count))
        u, s, _ = np.linalg.svd(np.column_stack([f * basis * values, x]), full_matrices=False)
        s = np.trunc(s)
        keep = s * s >= 1e-6 * np.sum(s * s)
        basis, values, mean, count = u[:, keep], s[keep], new_mean, m + f * count
    values.astype('<f8').tofile(f'{folder}/values.f64')
    basis.ravel().astype('<f8').tofile(f'{folder}/basis.f64')
    mean.astype('<f8').tofile(f'{folder}/mean.f64')


if __name__ == '__main__':
    {'svd': svd, 'qr': qr, 'skl': skl}[sys.argv[1]](sys.argv[2])
