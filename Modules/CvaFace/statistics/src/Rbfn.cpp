#include "statistics/Rbfn.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "statistics/ArrayStatistics.h"
#include "statistics/Distributions.h"
#include "statistics/LinearRegression.h"
#include "statistics/PseudoInverse.h"
#include "Rows.h"

namespace {

constexpr double kRbfnFloor = 1e-100;

double floored(double z) { return z < kRbfnFloor ? kRbfnFloor : z; }

unsigned rowCount(const Array<double>& data) { return data.numDimensions() == 2 ? data.dimension(0) : 1; }

// Row n of a table, or the array itself when it is one sample.
ArrayReference<double> sampleOf(const Array<double>& data, unsigned n) {
  if (data.numDimensions() == 2) return rowOf(data, n);
  auto& whole = const_cast<Array<double>&>(data);
  return ArrayReference<double>(const_cast<unsigned*>(whole.dimensions()), whole.begin(), whole.numDimensions(),
                                whole.size());
}

// Ascending offsets of the four parameter blocks.
struct Layout {
  unsigned m, k, d;
  unsigned weight(unsigned r, unsigned c) const { return m + r * k + c; }
  unsigned centre(unsigned c, unsigned i) const { return m + m * k + c * d + i; }
  unsigned width(unsigned c, unsigned i) const { return m + m * k + k * d + c * d + i; }
};

}  // namespace

RBFN::RBFN(unsigned nInputs, unsigned nOutputs, unsigned nCentres)
    : MixtureOfGaussians(nCentres, nInputs), outputWeights(nOutputs, nCentres), bias(nOutputs) {
  for (unsigned i = outputWeights.size(); i-- > 0;) outputWeights[i] = unitUniform.draw();
  for (unsigned i = bias.size(); i-- > 0;) bias[i] = unitUniform.draw();
}

unsigned RBFN::numParameters() const {
  const std::uint64_t m = numOutputs(), k = numCentres(), d = numInputs();
  const std::uint64_t p = m + m * k + 2 * k * d;
  if (p > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  return unsigned(p);
}

void RBFN::setComponentCount(unsigned k, bool) {
  const unsigned m = numOutputs(), d = numInputs();
  outputWeights.resize(m, k, false);
  bias.resize(&m, 1, false);
  MixtureOfGaussians::resize(k, d, false);
}

void RBFN::getParameters(Array<double>& p) const {
  const unsigned count = numParameters();
  p.resize(&count, 1, false);
  const Layout at{numOutputs(), numCentres(), numInputs()};
  for (unsigned r = 0; r < at.m; ++r) p[r] = bias[r];
  for (unsigned r = 0; r < at.m; ++r)
    for (unsigned c = 0; c < at.k; ++c) p[at.weight(r, c)] = outputWeights(r, c);
  for (unsigned c = 0; c < at.k; ++c)
    for (unsigned i = 0; i < at.d; ++i) {
      p[at.centre(c, i)] = codes(c, i);
      p[at.width(c, i)] = std::sqrt(floored(variances(c, i)));
    }
}

void RBFN::setParameters(const Array<double>& p) {
  if (p.size() < numParameters()) throw 1;
  const Layout at{numOutputs(), numCentres(), numInputs()};
  for (unsigned r = 0; r < at.m; ++r) bias[r] = p[r];
  for (unsigned r = 0; r < at.m; ++r)
    for (unsigned c = 0; c < at.k; ++c) outputWeights(r, c) = p[at.weight(r, c)];
  for (unsigned c = 0; c < at.k; ++c)
    for (unsigned i = 0; i < at.d; ++i) {
      codes(c, i) = p[at.centre(c, i)];
      variances(c, i) = floored(p[at.width(c, i)] * p[at.width(c, i)]);
    }
}

void RBFN::basisActivations(const Array<double>& x, Array<double>& phi) const {
  const unsigned k = numCentres(), d = numInputs();
  if (x.size() < d) throw 1;
  phi.resize(&k, 1, false);
  for (unsigned c = 0; c < k; ++c) {
    double s = 0.0;
    for (unsigned i = d; i-- > 0;) s -= (x[i] - codes(c, i)) * (x[i] - codes(c, i)) / floored(variances(c, i));
    phi[c] = std::exp(0.5 * s);
  }
}

void RBFN::predictOne(const Array<double>& x, Array<double>& out) const {
  Array<double> phi;
  basisActivations(x, phi);
  out = dot(outputWeights, phi);
  out += bias;
}

void RBFN::predict(const Array<double>& inputs, Array<double>& outputs) const {
  if (inputs.numDimensions() != 2) {
    predictOne(inputs, outputs);
    return;
  }
  const unsigned rows = inputs.dimension(0), m = numOutputs();
  if (inputs.dimension(1) < numInputs()) throw 1;
  outputs.resize(rows, m, false);
  Array<double> y;
  for (unsigned n = 0; n < rows; ++n) {
    predictOne(rowOf(inputs, n), y);
    std::copy(y.begin(), y.end(), outputs.begin() + std::size_t(n) * m);
  }
}

void RBFN::initializeFromData(const Array<double>& inputs, const Array<double>& targets) {
  MixtureOfGaussians::initializeFromData(inputs);
  fitByKMeans(inputs, 1e-6, 0);
  fitOutputLayer(inputs, targets);
}

double RBFN::outputRoughness() {
  double sum = 0.0;
  for (unsigned r = 0; r < numOutputs(); ++r) {
    useOutputRowAsWeights(r);
    sum += roughness();
  }
  return sum;
}

void RBFN::outputRoughnessGradient(Array<double>& grad) {
  const Layout at{numOutputs(), numCentres(), numInputs()};
  const unsigned p = numParameters();
  grad.resize(&p, 1, false);
  grad.fill(0.0);
  Array<double> gw, gm, gs;
  for (unsigned r = 0; r < at.m; ++r) {
    useOutputRowAsWeights(r);
    roughnessGradient(gw, gm, gs);
    for (unsigned c = 0; c < at.k; ++c) {
      grad[at.weight(r, c)] += gw[c];
      for (unsigned i = 0; i < at.d; ++i) {
        grad[at.centre(c, i)] += gm(c, i);
        grad[at.width(c, i)] += gs(c, i);
      }
    }
  }
}

void RBFN::useOutputRowAsWeights(unsigned r) {
  for (unsigned c = 0; c < numCentres(); ++c) weights[c] = outputWeights(r, c);
}

void RBFN::fitOutputLayer(const Array<double>& inputs, const Array<double>& targets) {
  LinearRegression regression;
  Array<double> phi;
  if (inputs.numDimensions() == 2) {
    const unsigned rows = inputs.dimension(0), k = numCentres();
    Array<double> activations(rows, k);
    for (unsigned n = 0; n < rows; ++n) {
      basisActivations(rowOf(inputs, n), phi);
      std::copy(phi.begin(), phi.end(), activations.begin() + std::size_t(n) * k);
    }
    regression.add(activations, targets);
  } else {
    basisActivations(inputs, phi);
    regression.add(phi, targets);
  }
  const Array<double> weights = regression.coefficients();
  const Array<double> offsets = regression.intercept();
  const unsigned m = numOutputs(), k = numCentres();
  outputWeights.resize(m, k, false);
  std::copy(weights.begin(), weights.begin() + std::size_t(m) * k, outputWeights.begin());
  std::copy(offsets.begin(), offsets.begin() + m, bias.begin());
}

void RBFN::randomizeOutputLayer(double low, double high) {
  for (unsigned i = bias.size(); i-- > 0;) bias[i] = low + unitUniform.rng->uniform() * (high - low);
  for (unsigned i = outputWeights.size(); i-- > 0;)
    outputWeights[i] = low + unitUniform.rng->uniform() * (high - low);
}

void RBFN::addCenter(const Array<double>& weightColumn, const Array<double>& centre, const Array<double>& vars) {
  const unsigned m = numOutputs(), k = numCentres();
  Array<double> grown(m, k + 1);
  for (unsigned r = 0; r < m; ++r) {
    for (unsigned c = 0; c < k; ++c) grown(r, c) = outputWeights(r, c);
    grown(r, k) = weightColumn[r];
  }
  outputWeights = grown;
  addComponent(1.0, centre, vars, true);
}

void RBFN::removeCenter(unsigned k) {
  const unsigned m = numOutputs(), kept = numCentres() - 1;
  Array<double> shrunk(m, kept);
  for (unsigned r = 0; r < m; ++r)
    for (unsigned c = 0; c < kept; ++c) shrunk(r, c) = outputWeights(r, c < k ? c : c + 1);
  outputWeights = shrunk;
  removeComponent(k, true);
}

void RBFN::addCenterFromResidual(const Array<double>& inputs, const Array<double>& targets,
                                 const Array<double>& lower, const Array<double>& upper) {
  const unsigned d = numInputs(), m = numOutputs(), rows = rowCount(inputs);
  Array<double> lo(d), hi(d);
  if (lower.size() && upper.size()) {
    std::copy(lower.begin(), lower.begin() + d, lo.begin());
    std::copy(upper.begin(), upper.begin() + d, hi.begin());
  } else {
    const ArrayReference<double> first = sampleOf(inputs, 0);
    std::copy(first.begin(), first.begin() + d, lo.begin());
    hi = lo;
    for (unsigned n = 1; n < rows; ++n) {
      const ArrayReference<double> x = sampleOf(inputs, n);
      for (unsigned i = 0; i < d; ++i) {
        lo[i] = std::min(lo[i], x[i]);
        hi[i] = std::max(hi[i], x[i]);
      }
    }
  }
  Array<double> z(d);
  for (unsigned i = 0; i < d; ++i) z[i] = lo[i] + defaultUniform.rng->uniform() * (hi[i] - lo[i]);

  Array<double> weightColumn(m), vars(d);
  if (numCentres() == 0) {
    weightColumn.fill(1.0);
    vars.fill(1.0);
    addCenter(weightColumn, z, vars);
    return;
  }
  double q = squaredDistance(code(0), z);
  for (unsigned c = 1; c < numCentres(); ++c) q = std::min(q, squaredDistance(code(c), z));
  for (unsigned i = 0; i < d; ++i) vars[i] = 0.9 * q + unitUniform.rng->uniform() * (1.1 * q - 0.9 * q);

  // Least-squares weight of the new basis function alone against the residual.
  weightColumn.fill(0.0);
  double denominator = 0.0;
  Array<double> y;
  for (unsigned n = 0; n < rows; ++n) {
    const ArrayReference<double> x = sampleOf(inputs, n);
    const ArrayReference<double> t = sampleOf(targets, n);
    predictOne(x, y);
    double s = 0.0;
    for (unsigned i = d; i-- > 0;) s -= (x[i] - z[i]) * (x[i] - z[i]) / floored(vars[i]);
    const double g = std::exp(0.5 * s);
    for (unsigned r = 0; r < m; ++r) weightColumn[r] += (t[r] - y[r]) * g;
    denominator += g * g;
  }
  // A basis function that reaches no sample gets no weight.
  if (denominator > 0) weightColumn /= denominator;
  addCenter(weightColumn, z, vars);
}

void RBFN::jacobian(const Array<double>& x, Array<double>& jac) const {
  const Layout at{numOutputs(), numCentres(), numInputs()};
  const unsigned p = numParameters();
  jac.resize(at.m, p, false);
  jac.fill(0.0);
  Array<double> phi;
  basisActivations(x, phi);
  for (unsigned r = 0; r < at.m; ++r) {
    jac(r, r) = 1.0;
    for (unsigned c = 0; c < at.k; ++c) {
      jac(r, at.weight(r, c)) = phi[c];
      const double a = outputWeights(r, c) * phi[c];
      for (unsigned i = 0; i < at.d; ++i) {
        const double s = std::sqrt(variances(c, i)), diff = x[i] - codes(c, i);
        jac(r, at.centre(c, i)) = diff * a / floored(s * s);
        jac(r, at.width(c, i)) = diff * diff * a / floored(s * s * s);
      }
    }
  }
}

double RBFN::errorGradient(const Array<double>& inputs, const Array<double>& targets, Array<double>& grad) const {
  const Layout at{numOutputs(), numCentres(), numInputs()};
  const unsigned p = numParameters(), rows = rowCount(inputs);
  grad.resize(&p, 1, false);
  grad.fill(0.0);
  double error = 0.0;
  Array<double> phi, a(at.k);
  for (unsigned n = 0; n < rows; ++n) {
    const ArrayReference<double> x = sampleOf(inputs, n);
    const ArrayReference<double> t = sampleOf(targets, n);
    basisActivations(x, phi);
    a.fill(0.0);
    for (unsigned r = 0; r < at.m; ++r) {
      double e = bias[r] - t[r];
      for (unsigned c = 0; c < at.k; ++c) e += outputWeights(r, c) * phi[c];
      error += e * e;
      const double h = 2 * e;
      grad[r] += h;
      for (unsigned c = 0; c < at.k; ++c) {
        grad[at.weight(r, c)] += h * phi[c];
        a[c] += h * phi[c] * outputWeights(r, c);
      }
    }
    for (unsigned c = 0; c < at.k; ++c)
      for (unsigned i = 0; i < at.d; ++i) {
        const double sigma = std::sqrt(floored(variances(c, i))), diff = x[i] - codes(c, i);
        grad[at.centre(c, i)] += a[c] * diff / (sigma * sigma);
        grad[at.width(c, i)] += a[c] * diff * diff / (sigma * sigma * sigma);
      }
  }
  if (inputs.numDimensions() == 2) {
    grad /= double(rows);
    error /= rows;
  }
  return error;
}

Array<double> RBFN::flatJacobian(const Array<double>& x) const {
  Array<double> jac;
  jacobian(x, jac);
  const unsigned total = jac.size();
  jac.resize(&total, 1, true);
  return Array<double>(jac, true);
}

Array<double> RBFN::jacobianMoments(const Array<double>& inputs, const Array<double>& targets, Array<double>& sum,
                                    double& mse) const {
  mse = meanSquaredError(inputs, targets);
  Array<double> moments;
  for (unsigned n = 0; n < rowCount(inputs); ++n) {
    const Array<double> j = flatJacobian(sampleOf(inputs, n));
    if (n == 0) {
      moments = tensorProduct(j, j);
      sum = j;
    } else {
      moments += tensorProduct(j, j);
      sum += j;
    }
  }
  moments /= mse;
  return Array<double>(moments, true);
}

void RBFN::informationMatrix(const Array<double>& inputs, const Array<double>& targets, Array<double>& h) const {
  Array<double> sum;
  double mse;
  h = jacobianMoments(inputs, targets, sum, mse);
}

void RBFN::parameterCovariance(const Array<double>& inputs, const Array<double>& targets, Array<double>& c,
                               Array<double>& q, double& mse) const {
  Array<double> s;
  const Array<double> a = jacobianMoments(inputs, targets, s, mse);
  c = pseudoInverse(a);
  q = dot(c, dot(tensorProduct(s, s), c));
}

double RBFN::totalPredictionVariance(const Array<double>& inputs, const Array<double>& targets) const {
  Array<double> s;
  double mse;
  const Array<double> c = pseudoInverse(jacobianMoments(inputs, targets, s, mse));
  return dotProduct(dot(c, s), s) + trace(dot(c, tensorProduct(s, s)));
}

double RBFN::predictionVariance(const Array<double>& x, const Array<double>& c) const {
  const Array<double> j = flatJacobian(x);
  return dotProduct(dot(c, j), j);
}

double RBFN::varianceRatio(const Array<double>& x, const Array<double>& a, const Array<double>& b,
                           double lambda) const {
  const Array<double> j = flatJacobian(x);
  return dotProduct(dot(b, j), j) / (dotProduct(dot(a, j), j) + lambda);
}

Array<double> dot(const Array<double>& a, const Array<double>& b) {
  const unsigned ra = a.numDimensions(), rb = b.numDimensions();
  if (ra == 0) {
    if (a.size() == 1) return b * a[0];
    if (rb > 0 || b.size() != 1) return Array<double>();
    return a * b[0];
  }
  if (rb == 0) return b.size() == 1 ? a * b[0] : Array<double>();
  if (ra == 1 && rb == 1) {
    Array<double> result(1u);
    result[0] = dotProduct(a, b);
    return result;
  }
  std::vector<unsigned> extents(a.dimensions(), a.dimensions() + ra - 1);
  extents.insert(extents.end(), b.dimensions() + 1, b.dimensions() + rb);
  Array<double> result;
  result.setDimensions(extents, false);
  const unsigned inner = b.dimension(0), stride = a.dimension(ra - 1);
  unsigned outer = 1, trailing = 1;
  for (unsigned i = 0; i + 1 < ra; ++i) outer *= a.dimension(i);
  for (unsigned i = 1; i < rb; ++i) trailing *= b.dimension(i);
  for (unsigned i = 0; i < outer; ++i)
    for (unsigned j = 0; j < trailing; ++j) {
      double sum = 0.0;
      for (unsigned m = 0; m < inner; ++m) sum += a[i * stride + m] * b[m * trailing + j];
      result[i * trailing + j] = sum;
    }
  return result;
}

double dotProduct(const Array<double>& a, const Array<double>& b) {
  double sum = 0.0;
  for (unsigned i = a.size(); i-- > 0;) sum += a[i] * b[i];
  return sum;
}

double trace(const Array<double>& a) {
  double sum = 0.0;
  for (unsigned i = 0; i < a.dimension(0); ++i) sum += a(i, i);
  return sum;
}
