// Eigen-decompositions of real symmetric matrices given by a triangle.
// Matrices are n x n Array2D (or Array2DReference) with n >= 1; outputs are
// shaped by the routines (views must already have the right shape).
// Eigenvalues come in decreasing order, eigenvector j is column j.
// Iteration limits throw the integer 1.
#pragma once

#include "statistics/Array.h"

// Householder tridiagonalisation and implicit-shift QL on the lower triangle.
// In place: the last row of `matrix` left of the diagonal is used as scratch.
void symmetricEigen(Array2D<double>& matrix, Array2D<double>& eigenvectors, Array<double>& eigenvalues);
// Separate scratch: `matrix` is not changed.
void symmetricEigen(const Array2D<double>& matrix, Array2D<double>& eigenvectors, Array<double>& eigenvalues,
                    Array<double>& work);

// Selection sort into decreasing eigenvalues; of equal ones the later wins.
void sortEigenDescending(Array2D<double>& eigenvectors, Array<double>& eigenvalues);

// Product of the eigenvalues; the upper triangle is left mirroring the lower.
double symmetricDeterminant(Array2D<double>& matrix, Array2D<double>& eigenvectors, Array<double>& eigenvalues);

// Norm of A·v_k - lambda_k·v_k with A read from its lower triangle.
double eigenResidual(const Array2D<double>& matrix, const Array2D<double>& eigenvectors,
                     const Array<double>& eigenvalues, unsigned k);

// Cyclic Jacobi on the upper triangle (changed); at most 50 sweeps.
void jacobiEigen(Array2D<double>& matrix, Array2D<double>& eigenvectors, Array<double>& eigenvalues);
// Threshold Jacobi on the lower triangle (changed below the diagonal).
void thresholdJacobiEigen(Array2D<double>& matrix, Array2D<double>& eigenvectors, Array<double>& eigenvalues);

// A·x = lambda·B·x for symmetric A (lower triangle) and positive definite B.
// The first `count` eigenvectors end up as the first rows of `w`, scaled so
// that xᵀ·B·x = 1; `eigenvalues` gets all n. A and B are used as scratch.
void generalizedSymmetricEigen(Array2D<double>& a, Array2D<double>& b, Array2D<double>& w,
                               Array<double>& eigenvalues, const unsigned& count);
