// Free helpers over Array<double> shared by the statistics classes.
#pragma once

#include "statistics/Array.h"
#include "statistics/Numeric.h"

// Outer product: a's extents followed by b's.
Array<double> tensorProduct(const Array<double>& a, const Array<double>& b);
// Covariance (divisor n) of the rows of an n x d table; throws 1 for n = 0.
Array<double> covarianceMatrix(const Array<double>& x);
// Correlation of the columns; 1 on the diagonal, 0 beside a constant column.
Array<double> correlationMatrix(const Array<double>& x);
double squaredDistance(const Array<double>& a, const Array<double>& b);
double distance(const Array<double>& a, const Array<double>& b);
Array<double> operator-(const Array<double>& a, const Array<double>& b);
Array<double> operator/(const Array<double>& a, double s);

// Element-wise operations; new arrays take the first operand's dimensions.
Array<double> elementSqrt(const Array<double>& a);
Array<double> elementSquare(Array<double> a);
Array<double> operator+(const Array<double>& a, const Array<double>& b);
Array<double>& scaleInPlace(Array<double>& a, double s);
// Summed from the last element to the first; 0 for an empty array.
double elementSum(const Array<double>& a);
// Write through a view (a row of a larger array, from subArray); each returns
// an owning copy of the view, which callers may discard.
Array<double> fillView(ArrayReference<double>& view, double value);
Array<double> fillView(ArrayReference<double>&& view, double value);
Array<double> assignView(ArrayReference<double>& target, const Array<double>& source);
Array<double> assignView(ArrayReference<double>&& target, const Array<double>& source);
