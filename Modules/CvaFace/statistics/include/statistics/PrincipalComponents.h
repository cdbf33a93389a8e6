// Principal components of vectors collected as running sums: maps a vector
// onto its first k components and back, optionally whitened (unit variance,
// rank-deficient data regularised) and centred. One thread at a time.
#pragma once

#include "statistics/Array.h"

class PrincipalComponents {
 public:
  void setWhiten(bool flag) { whiten = flag; }
  void setCentre(bool flag) { centre = flag; }
  void reset();
  // One sample or a table of them; a sample of another length while samples
  // are present throws 1.
  void add(const Array<double>& x);
  // First k components (k = 0 or beyond x's length: all). Throws 1 without samples.
  void transform(const Array<double>& x, Array<double>& out, unsigned k);
  // The vector whose first k components are y (k = 0: y's length). Throws 1 without samples.
  void inverseTransform(const Array<double>& y, Array<double>& out, unsigned k);
  Array<double> basis();
  Array<double> eigenvalues();

 private:
  void fit();
  void requireSamples() const;
  unsigned d() const { return sum.size(); }

  bool dirty = true;
  bool whiten = false;
  bool centre = false;
  unsigned count = 0;
  Array<double> sum;
  Array2D<double> scatter;
  Array2D<double> basisColumns;
  Array<double> lambdas;
};
