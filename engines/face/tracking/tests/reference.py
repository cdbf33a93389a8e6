"""Outside references for the face tracking tests, computed with numpy.

Usage: reference.py <command> <folder>; files are raw little-endian.
  svd   reads shapes.i32 (rows, cols pairs) and matrices.f32 (row-major, one after
        another); writes values.f64 (min(rows, cols) singular values each, descending)
        and left.f64 (rows x min(rows, cols) left singular vectors each, row-major)
  qr    same input; writes rdiag.f64 (cols values each) and q.f64 (rows x cols each)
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


if __name__ == '__main__':
    {'svd': svd, 'qr': qr}[sys.argv[1]](sys.argv[2])
