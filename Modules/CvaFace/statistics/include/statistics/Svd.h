// Singular value decomposition A = U·diag(w)·Vᵀ, the rank tests and the
// whitening transform of a symmetric matrix.
// Kept apart from the face tracker's TrackerSVD, which works in float and fails as the tracker expects.
#pragma once

#include "statistics/Array.h"

// U must be m x n, V at least n x n, w n long. A is not changed. Throws the
// index k (std::uint32_t) of a singular value that does not converge.
void svdDecompose(const Array2D<double>& a, Array2D<double>& u, Array2D<double>& v, Array<double>& w);
// Shapes U, V, w, decomposes and sorts.
void svd(const Array2D<double>& a, Array2D<double>& u, Array2D<double>& v, Array<double>& w);
// w in decreasing order (ties to the later index), columns of U and V with it.
void sortSingularValues(Array2D<double>& u, Array2D<double>& v, Array<double>& w);
// Number of significant leading singular values among A's column count.
unsigned svdRank(const Array2D<double>& a, const Array2D<double>& u, const Array2D<double>& v, const Array<double>& w);
// Number of significant leading eigenvalues (also above their residuals).
unsigned eigenRank(const Array2D<double>& a, const Array2D<double>& v, const Array<double>& lambda);
// W = eigenvectors of A (lower triangle; mirrored on return) divided by the
// square roots of their eigenvalues, insignificant eigenvalues replaced by
// the largest. Returns the rank; with rank 0, W holds the plain eigenvectors.
unsigned whitening(Array2D<double>& a, Array2D<double>& w, Array<double>& lambda);
