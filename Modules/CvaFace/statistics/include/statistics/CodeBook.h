// Vector quantiser of K code vectors with D elements (row k of `codes`):
// nearest-code search, random initialisation and k-means training. Draws come
// from defaultUniform's generator. One thread at a time.
#pragma once

#include "statistics/Array.h"
#include "statistics/LinearRegression.h"

class CodeBook {
 public:
  CodeBook(unsigned k, unsigned d);
  CodeBook(const CodeBook&) = default;
  virtual ~CodeBook() = default;

  virtual void resize(unsigned k, unsigned d, bool keep);
  virtual void setComponentCount(unsigned k, bool keep);

  unsigned numCodes() const { return codes.numDimensions() == 2 ? codes.dimension(0) : 0; }
  unsigned codeSize() const { return codes.numDimensions() == 2 ? codes.dimension(1) : 0; }

  void initializeInBox(const Array<double>& lo, const Array<double>& hi);
  void initializeFromDataRange(const Array<double>& data);
  unsigned nearest(const Array<double>& x) const;
  void quantize(const Array<double>& x, Array<double>& out) const;
  // k-means until the largest code change is at most epsilon or maxPasses
  // passes are made (0: until convergence). No rows: codes stay unchanged.
  void train(const Array<double>& data, double epsilon, unsigned maxPasses);

  Array<double> codes;

 protected:
  ArrayReference<double> code(unsigned k) const { return const_cast<Array<double>&>(codes).subArray(k); }
};

// Piecewise-affine regression: one LinearRegression per nearest-code cell,
// fitted on the inputs' offsets from the cell's code.
class LocalLinearRegression : public CodeBook {
 public:
  explicit LocalLinearRegression(unsigned k);

  void resize(unsigned k, unsigned d, bool keep) override;
  void setComponentCount(unsigned k, bool keep) override;
  void reset();
  void fit();
  void add(const Array<double>& x, const Array<double>& y);
  void predict(const Array<double>& x, Array<double>& out);

  Array<LinearRegression> regressions;

 private:
  void predictOne(const Array<double>& x, Array<double>& out);
};
