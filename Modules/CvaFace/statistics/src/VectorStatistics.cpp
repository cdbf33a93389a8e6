#include "statistics/VectorStatistics.h"

#include <algorithm>
#include <cmath>

namespace {

struct Moments {
  long double a = 0, b = 0, aa = 0, bb = 0, ab = 0;
};

// Means of a, b, a², b² and ab over a's elements (n > 0).
Moments momentsOf(const Array<double>& a, const Array<double>& b) {
  Moments m;
  const unsigned n = a.size();
  for (unsigned i = 0; i < n; ++i) {
    const long double x = a[i], y = b[i];
    m.a += x;
    m.b += y;
    m.aa += x * x;
    m.bb += y * y;
    m.ab += x * y;
  }
  m.a /= n;
  m.b /= n;
  m.aa /= n;
  m.bb /= n;
  m.ab /= n;
  return m;
}

unsigned samplesOf(const Array<double>& a) { return a.dimension(0); }

// Gives outputs of m elements the shape of one sample of a.
void shapeAsSample(const Array<double>& a, Array<double>& out) {
  if (a.numDimensions() >= 2) out.resize(a.dimensions() + 1, a.numDimensions() - 1, true);
}

}  // namespace

double cosineSimilarity(const Array<double>& a, const Array<double>& b) {
  long double ab = 0, aa = 0, bb = 0;
  for (unsigned i = 0; i < a.size(); ++i) {
    ab += (long double)a[i] * b[i];
    aa += (long double)a[i] * a[i];
    bb += (long double)b[i] * b[i];
  }
  if (aa == 0 || bb == 0) return 0.0;
  return double(ab / std::sqrt(aa * bb));
}

double correlationCoefficient(const Array<double>& a, const Array<double>& b) {
  if (a.size() == 0) return 0.0;
  const Moments m = momentsOf(a, b);
  const long double varA = m.aa - m.a * m.a;
  if (varA == 0) return 0.0;
  const long double varB = m.bb - m.b * m.b;
  if (varB == 0) return 0.0;
  return double((m.ab - m.a * m.b) / std::sqrt(varA * varB));
}

double covariance(const Array<double>& a, const Array<double>& b) {
  if (a.size() == 0) return 0.0;
  const Moments m = momentsOf(a, b);
  return double(m.ab - m.a * m.b);
}

void weightedMeanAndDeviation(const Array<double>& w, const Array<double>& x, double& mean, double& deviation,
                              int first, int last) {
  const long long begin = std::max(first, 0);
  const long long end = last == -1 ? (long long)w.size() : last;
  long double sumW = 0, sumWx = 0;
  for (long long i = begin; i < end; ++i) {
    sumW += w[unsigned(i)];
    sumWx += (long double)w[unsigned(i)] * x[unsigned(i)];
  }
  mean = sumWx == 0 ? 0.0 : double(sumWx / sumW);
  long double d = 0;
  for (long long i = begin; i < end; ++i) {
    const long double diff = x[unsigned(i)] - (long double)mean;
    d += w[unsigned(i)] * diff * diff;
  }
  deviation = d == 0 ? 0.0 : double(std::sqrt(d / sumW));
}

Array<double> meanOverFirstDimension(const Array<double>& a) {
  Array<double>& source = const_cast<Array<double>&>(a);  // subArray views are only read
  const unsigned n = samplesOf(a);
  Array<double> sum(source.subArray(0));
  for (unsigned i = 1; i < n; ++i) sum += source.subArray(i);
  sum /= double(n);
  return Array<double>(sum, true);
}

Array<double> varianceOverFirstDimension(const Array<double>& a) {
  Array<double> mean, variance;
  meanAndVarianceOverFirstDimension(a, mean, variance);
  for (double& v : variance)
    if (!(v > 0)) v = 0.0;
  return Array<double>(variance, true);
}

void meanAndVarianceOverFirstDimension(const Array<double>& a, Array<double>& mean, Array<double>& variance) {
  const unsigned n = samplesOf(a), m = a.size() / n;
  mean.resize(&m, 1, false);
  variance.resize(&m, 1, false);
  for (unsigned k = 0; k < m; ++k) {
    long double s = 0, ss = 0;
    for (unsigned i = 0; i < n; ++i) {
      const long double x = a[i * m + k];
      s += x;
      ss += x * x;
    }
    s /= n;
    ss /= n;
    mean[k] = double(s);
    variance[k] = double(ss - s * s);
  }
  shapeAsSample(a, mean);
  shapeAsSample(a, variance);
}

double square(double x) { return x * x; }
