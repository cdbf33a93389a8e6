#include "statistics/MixtureModel.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "Rows.h"

namespace {

constexpr double kModelFloor = 1e-100;

unsigned modelRowsOf(const Array<double>& data) { return data.numDimensions() ? data.dimension(0) : 0; }

}  // namespace

MixtureModel<double>::MixtureModel(unsigned k, RNG* generator)
    : RandomVector<double>(generator), unitUniform(0, 1, generator), weights(k) {
  weights.fill(1.0 / k);
}

void MixtureModel<double>::setComponentCount(unsigned k, bool keep) { weights.resize(&k, 1, keep); }

double MixtureModel<double>::density(const Array<double>& x) const {
  double sum = 0.0;
  for (unsigned k = numComponents(); k-- > 0;) sum += weights[k] * componentDensity(x, k);
  return sum;
}

double MixtureModel<double>::posterior(unsigned k, const Array<double>& x) const {
  const double t = weights[k] * componentDensity(x, k);
  double sum = 0.0;
  for (unsigned i = numComponents(); i-- > 0;) sum += i == k ? t : weights[i] * componentDensity(x, i);
  return t > 0 ? t / sum : 0.0;
}

void MixtureModel<double>::posteriors(const Array<double>& x, Array<double>& r) const {
  const unsigned k = numComponents();
  r.resize(&k, 1, false);
  double sum = 0.0;
  for (unsigned i = k; i-- > 0;) sum += r[i] = componentDensity(x, i) * weights[i];
  for (double& value : r) value = value > 0 ? value / sum : 0.0;
}

unsigned MixtureModel<double>::drawComponent() {
  requireComponents();
  const double u = unitUniform.draw();
  double c = 0.0;
  for (unsigned k = 0; k < numComponents(); ++k) {
    c += weights[k];
    if (u < c) return k;
  }
  return numComponents() - 1;
}

unsigned MixtureModel<double>::randomComponent() {
  requireComponents();
  const auto k = unsigned(unitUniform.draw() * numComponents());
  return std::min(k, numComponents() - 1);
}

unsigned MixtureModel<double>::drawPosteriorComponent(const Array<double>& x) {
  requireComponents();
  const double u = unitUniform.draw();
  double c = 0.0;
  for (unsigned k = 0; k < numComponents(); ++k) {
    const double p = posterior(k, x);
    if (!(c + p < u)) return k;
    c += p;
  }
  return numComponents() - 1;
}

void MixtureModel<double>::normalizeWeights() {
  if (numComponents() == 0) return;
  double sum = 0.0;
  for (unsigned k = numComponents(); k-- > 0;) sum += weights[k];
  if (sum == 0.0) return;
  weights /= sum;
}

void MixtureModel<double>::randomizeWeights() {
  double sum = 0.0;
  for (unsigned k = numComponents(); k-- > 0;) sum += weights[k] = unitUniform.draw();
  weights /= sum;
}

double MixtureModel<double>::logDensity(const Array<double>& data) const {
  if (data.numDimensions() != 2) return std::log(density(data));
  const unsigned n = modelRowsOf(data);
  double sum = 0.0;
  for (unsigned i = 0; i < n; ++i) sum += density(rowOf(data, i));
  return std::log(sum / n);
}

double MixtureModel<double>::logDensity(const Array<double>& inputs, const Array<double>& outputs) const {
  if (outputs.size() == 0) return logDensity(inputs);
  Array<double> joined;
  joinColumns(inputs, outputs, joined);
  return logDensity(joined);
}

double MixtureModel<double>::dataLogLikelihood(const Array<double>& data) const {
  double sum = 0.0;
  for (unsigned n = modelRowsOf(data); n-- > 0;) sum += std::log(std::max(density(rowOf(data, n)), kModelFloor));
  return sum;
}

double MixtureModel<double>::dataLogLikelihood(const Array<double>& inputs, const Array<double>& outputs) const {
  if (outputs.size() == 0) return dataLogLikelihood(inputs);
  Array<double> joined;
  joinColumns(inputs, outputs, joined);
  return dataLogLikelihood(joined);
}

double MixtureModel<double>::conditionalLogLikelihood(const Array<double>& outputs,
                                                       const Array<double>& inputs) const {
  return dataLogLikelihood(inputs, outputs) - dataLogLikelihood(inputs);
}

double MixtureModel<double>::expectedLogLikelihood(const Array<double>& data, const MixtureModel& reference) const {
  const unsigned k = numComponents();
  std::vector<double> q(k);
  double result = 0.0;
  for (unsigned n = modelRowsOf(data); n-- > 0;) {
    const ArrayReference<double> x = rowOf(data, n);
    double sum = 0.0;
    for (unsigned i = k; i-- > 0;) sum += q[i] = reference.componentDensity(x, i) * reference.weights[i];
    for (double& value : q) value /= std::max(sum, kModelFloor);
    for (unsigned i = k; i-- > 0;) result += q[i] * std::log(std::max(componentDensity(x, i) * weights[i], kModelFloor));
  }
  return result;
}

double MixtureModel<double>::assignmentEntropy(const Array<double>& data) const {
  const unsigned k = numComponents();
  std::vector<double> mean(k, 0.0), a(k);
  auto weighted = [&](const Array<double>& x) {
    double sum = 0.0;
    for (unsigned i = 0; i < k; ++i) sum += a[i] = componentDensity(x, i) * weights[i];
    return sum;
  };
  if (data.numDimensions() == 2) {
    const unsigned n = modelRowsOf(data);
    for (unsigned r = 0; r < n; ++r) {
      const double sum = std::max(weighted(rowOf(data, r)), kModelFloor);
      for (unsigned i = 0; i < k; ++i) mean[i] += a[i] / sum;
    }
    for (double& value : mean) value /= n;
  } else {
    const double sum = weighted(data);
    for (unsigned i = 0; i < k; ++i) mean[i] = a[i] / sum;
  }
  double entropy = 0.0;
  for (double p : mean)
    if (p > kModelFloor) entropy -= p * std::log(p);
  return entropy;
}

double MixtureModel<double>::normalizedAssignmentEntropy(const Array<double>& data) const {
  if (numComponents() < 2) return 1.0;
  return assignmentEntropy(data) / std::log(double(numComponents()));
}

double MixtureModel<double>::normalizedAssignmentEntropy(const Array<double>& inputs,
                                                         const Array<double>& outputs) const {
  if (outputs.size() == 0) return normalizedAssignmentEntropy(inputs);
  Array<double> joined;
  joinColumns(inputs, outputs, joined);
  return normalizedAssignmentEntropy(joined);
}

void joinColumns(const Array<double>& a, const Array<double>& b, Array<double>& out) {
  if (a.numDimensions() == 2) {
    const unsigned n = a.dimension(0), da = a.dimension(1), db = b.numColumns();
    out.resize(n, da + db, false);
    for (unsigned r = 0; r < n; ++r) {
      for (unsigned i = 0; i < da; ++i) out(r, i) = a(r, i);
      for (unsigned i = 0; i < db; ++i) out(r, da + i) = b(r, i);
    }
    return;
  }
  const unsigned total = a.size() + b.size();
  out.resize(&total, 1, false);
  std::copy(a.begin(), a.end(), out.begin());
  std::copy(b.begin(), b.end(), out.begin() + a.size());
}
