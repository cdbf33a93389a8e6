// Descriptive statistics over Array<double> data; sums in long double.
#pragma once

#include "statistics/Array.h"

double cosineSimilarity(const Array<double>& a, const Array<double>& b);
double correlationCoefficient(const Array<double>& a, const Array<double>& b);
// Population covariance (divisor n).
double covariance(const Array<double>& a, const Array<double>& b);
// Over indices first .. last-1 (first < 0 counts as 0, last = -1 means all).
void weightedMeanAndDeviation(const Array<double>& w, const Array<double>& x, double& mean, double& deviation,
                              int first, int last);
// Statistics of the samples stored along the first dimension.
Array<double> meanOverFirstDimension(const Array<double>& a);
Array<double> varianceOverFirstDimension(const Array<double>& a);
void meanAndVarianceOverFirstDimension(const Array<double>& a, Array<double>& mean, Array<double>& variance);
double square(double x);
