#include "statistics/CodeBook.h"

#include <cmath>

#include "statistics/ArrayStatistics.h"
#include "statistics/Distributions.h"
#include "Rows.h"

namespace {

double uniformDraw() { return defaultUniform.rng->uniform(); }

}  // namespace

CodeBook::CodeBook(unsigned k, unsigned d) : codes(k, d) {
  for (unsigned i = codes.size(); i-- > 0;) codes[i] = defaultUniform.draw();
}

void CodeBook::resize(unsigned k, unsigned d, bool keep) { codes.resize(k, d, keep); }

void CodeBook::setComponentCount(unsigned k, bool keep) { codes.resize(k, codeSize(), keep); }

void CodeBook::initializeInBox(const Array<double>& lo, const Array<double>& hi) {
  codes.resize(numCodes(), lo.size(), false);
  for (unsigned k = 0; k < numCodes(); ++k)
    for (unsigned i = 0; i < codeSize(); ++i) codes(k, i) = lo[i] + uniformDraw() * (hi[i] - lo[i]);
}

void CodeBook::initializeFromDataRange(const Array<double>& data) {
  Array<double> lo(rowOf(data, 0)), hi(rowOf(data, 0));
  for (unsigned r = 1; r < data.dimension(0); ++r) {
    const ArrayReference<double> row = rowOf(data, r);
    for (unsigned i = 0; i < lo.size(); ++i) {
      if (row[i] < lo[i]) lo[i] = row[i];
      if (row[i] > hi[i]) hi[i] = row[i];
    }
  }
  initializeInBox(lo, hi);
}

unsigned CodeBook::nearest(const Array<double>& x) const {
  unsigned best = 0;
  double bestDistance = 0;
  for (unsigned k = 0; k < numCodes(); ++k) {
    const double d = squaredDistance(code(k), x);
    if (k == 0 || d < bestDistance) {
      best = k;
      bestDistance = d;
    }
  }
  return best;
}

void CodeBook::quantize(const Array<double>& x, Array<double>& out) const { out = code(nearest(x)); }

void CodeBook::train(const Array<double>& data, double epsilon, unsigned maxPasses) {
  const unsigned n = data.numDimensions() ? data.dimension(0) : 0;
  if (n == 0) return;
  const unsigned k = numCodes(), d = codeSize();
  Array<double> sums(k, d);
  std::vector<unsigned> counts(k);
  for (bool first = true;; first = false) {
    sums.fill(0.0);
    std::fill(counts.begin(), counts.end(), 0u);
    for (unsigned r = n; r-- > 0;) {
      const ArrayReference<double> row = rowOf(data, r);
      const unsigned c = nearest(row);
      for (unsigned i = 0; i < d; ++i) sums(c, i) += row[i];
      ++counts[c];
    }
    for (unsigned c = k; c-- > 0;) {
      if (counts[c] != 0) {
        for (unsigned i = 0; i < d; ++i) sums(c, i) /= double(counts[c]);
      } else {
        const auto r = unsigned(uniformDraw() * n);
        for (unsigned i = 0; i < d; ++i) sums(c, i) = codes(c, i) = data(r, i);
      }
    }
    double change = 10 * epsilon + 1;
    if (!first) {
      change = 0;
      for (unsigned i = 0; i < sums.size(); ++i) change = std::max(change, std::fabs(codes[i] - sums[i]));
    }
    codes = sums;
    if (!(change > epsilon)) return;
    if (--maxPasses == 0) return;
  }
}

LocalLinearRegression::LocalLinearRegression(unsigned k) : CodeBook(k, 0), regressions(k) {}

void LocalLinearRegression::resize(unsigned k, unsigned d, bool keep) {
  CodeBook::resize(k, d, keep);
  regressions.resize(&k, 1, keep);
}

void LocalLinearRegression::setComponentCount(unsigned k, bool keep) {
  CodeBook::setComponentCount(k, keep);
  regressions.resize(&k, 1, keep);
}

void LocalLinearRegression::reset() {
  for (unsigned k = 0; k < numCodes(); ++k) regressions[k].reset();
}

void LocalLinearRegression::fit() {
  for (unsigned k = 0; k < numCodes(); ++k) regressions[k].fit();
}

void LocalLinearRegression::add(const Array<double>& x, const Array<double>& y) {
  if (x.numDimensions() == 1) {
    const unsigned k = nearest(x);
    regressions[k].add(x - code(k), y);
    return;
  }
  for (unsigned i = 0; i < x.dimension(0); ++i) {
    const ArrayReference<double> row = rowOf(x, i);
    const unsigned k = nearest(row);
    regressions[k].add(row - code(k), rowOf(y, i));
  }
}

void LocalLinearRegression::predictOne(const Array<double>& x, Array<double>& out) {
  const unsigned k = nearest(x);
  regressions[k].predict(x - code(k), out);
}

void LocalLinearRegression::predict(const Array<double>& x, Array<double>& out) {
  if (x.numDimensions() == 1) {
    predictOne(x, out);
    return;
  }
  const unsigned dy = regressions[0].intercept().size();
  out.resize(x.dimension(0), dy, false);
  ArrayReference<double> outRow;
  for (unsigned i = 0; i < x.dimension(0); ++i) {
    outRow.rebind(out.subArray(i));
    predictOne(rowOf(x, i), outRow);
  }
}
