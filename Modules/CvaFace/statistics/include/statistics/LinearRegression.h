// Least-squares affine map y ≈ B·x + c from running sums of samples. The
// fit is lazy and uses the regularised inverse of the input covariance, so
// constant or collinear inputs do not fail. One thread at a time.
#pragma once

#include "statistics/Array.h"

class LinearRegression {
 public:
  LinearRegression();

  void reset();
  // x, y: one sample, or tables whose rows are samples. A sample of another
  // length while samples are present throws 1 and changes nothing.
  void add(const Array<double>& x, const Array<double>& y);
  // Takes out a sample added before (not checked).
  void remove(const Array<double>& x, const Array<double>& y);
  void predict(const Array<double>& x, Array<double>& out);
  // Prediction for x from all samples but (x, y); row by row for tables.
  void predictWithout(const Array<double>& x, const Array<double>& y, Array<double>& out);
  Array<double> coefficients();
  Array<double> intercept();
  // Refits from the sums when they changed and hold samples.
  void fit();

 private:
  void addOrRemove(const Array<double>& x, const Array<double>& y, double sign);
  void predictOne(const Array<double>& x, Array<double>& out);
  unsigned dx() const { return sumX.size(); }
  unsigned dy() const { return sumY.size(); }

  bool dirty = true;
  unsigned count = 0;
  Array<double> sumX;
  Array<double> sumY;
  Array2D<double> sumXX;
  Array2D<double> sumXY;
  Array2D<double> slope;
  Array<double> offset;
};

// B = Cxyᵀ·Cxx⁻¹ (regularised) and c = mean y - B·mean x. Cxx is given by its
// lower triangle and overwritten.
void fitLinearMap(Array2D<double>& cxx, const Array2D<double>& cxy, const Array<double>& meanX,
                  const Array<double>& meanY, Array2D<double>& b, Array<double>& c, Array<double>& lambda);
