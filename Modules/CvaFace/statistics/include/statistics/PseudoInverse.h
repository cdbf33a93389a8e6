// Moore-Penrose pseudo-inverse from the singular value decomposition.
#pragma once

#include "statistics/Array.h"

// Shapes `result` m x n for an n x m `a`, fills it and returns the rank;
// returns 0 without filling it when n or m is 0. A wide matrix is inverted
// through its transpose.
unsigned pseudoInverse(const Array2D<double>& a, Array2D<double>& result);
Array<double> pseudoInverse(const Array<double>& a);
