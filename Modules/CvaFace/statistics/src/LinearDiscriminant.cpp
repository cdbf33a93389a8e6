#include "statistics/LinearDiscriminant.h"

#include "Rows.h"
#include "statistics/Eigen.h"

namespace {

constexpr unsigned kInitialCapacity = 50;
constexpr unsigned kGrowth = 10;

}  // namespace

LinearDiscriminant::LinearDiscriminant()
    : labelCounts(kInitialCapacity),
      slotLabels(kInitialCapacity),
      labelSlots(kInitialCapacity),
      classSums(kInitialCapacity),
      classMeans(kInitialCapacity) {
  reset();
}

void LinearDiscriminant::reset() {
  dirty = true;
  dim = numClasses = numComponents = count = 0;
  labelCounts.fill(0);
  total.fill(0.0);
  scatter.fill(0.0);
}

void LinearDiscriminant::growTo(unsigned label) {
  if (label < capacity()) return;
  // One step to the first capacity in steps of 10 that holds the label.
  const unsigned old = capacity();
  const unsigned grown = old + ((label - old) / kGrowth + 1) * kGrowth;
  labelCounts.resize(&grown, 1, true);
  slotLabels.resize(&grown, 1, true);
  labelSlots.resize(&grown, 1, true);
  classSums.resize(&grown, 1, true);
  classMeans.resize(&grown, 1, true);
  for (unsigned i = old; i < grown; ++i) labelCounts[i] = 0;
}

void LinearDiscriminant::accumulate(const Array<double>& x, unsigned slot, double sign) {
  for (unsigned i = 0; i < dim; ++i) {
    classSums[slot][i] += sign * x[i];
    total[i] += sign * x[i];
    for (unsigned j = 0; j <= i; ++j) scatter(i, j) += sign * x[i] * x[j];
  }
  dirty = true;
}

void LinearDiscriminant::add(const Array<double>& x, unsigned label) {
  const unsigned a = lengthOf(x);
  if (a != dim) {
    if (count != 0) throw 1;
    dim = a;
    total.resize(&a, 1, false);
    scatter.resize(a, a, false);
    total.fill(0.0);
    scatter.fill(0.0);
  }
  growTo(label);
  unsigned slot;
  if (labelCounts[label] != 0) {
    slot = labelSlots[label];
  } else {
    slot = numClasses++;
    slotLabels[slot] = label;
    labelSlots[label] = slot;
    classSums[slot].resize(&dim, 1, false);
    classSums[slot].fill(0.0);
  }
  ++count;
  ++labelCounts[label];
  accumulate(x, slot, 1.0);
}

void LinearDiscriminant::addAll(const Array<double>& x, const Array<unsigned>& labels) {
  for (unsigned i = 0; i < x.dimension(0); ++i) add(rowOf(x, i), labels[i]);
}

unsigned LinearDiscriminant::activeClasses() const {
  unsigned active = 0;
  for (unsigned s = 0; s < numClasses; ++s) active += countOfSlot(s) != 0;
  return active;
}

void LinearDiscriminant::fit() {
  if (!dirty || dim == 0 || activeClasses() < 2) return;
  const unsigned d = dim;
  const double n = count;
  Array2D<double> sb(d, d), sw(d, d);
  sb.fill(0.0);
  sw.fill(0.0);
  for (unsigned s = numClasses; s-- > 0;) {
    if (countOfSlot(s) == 0) continue;
    const Array<double>& c = classSums[s];
    for (unsigned i = 0; i < d; ++i)
      for (unsigned j = 0; j <= i; ++j) sb(i, j) += c[i] * c[j] / countOfSlot(s);
  }
  for (unsigned i = 0; i < d; ++i) {
    const double t = total[i] / n;
    for (unsigned j = 0; j <= i; ++j) {
      sw(i, j) = scatter(i, j) - sb(i, j);
      sb(i, j) = sb(i, j) - t * total[j];
      sw(i, j) /= n;
      sb(i, j) /= n;
    }
  }
  const unsigned k = std::min(d, activeClasses() - 1);
  numComponents = k;
  Array<double> eigenvalues;
  generalizedSymmetricEigen(sb, sw, directions, eigenvalues, k);
  for (unsigned s = numClasses; s-- > 0;) {
    if (countOfSlot(s) == 0) continue;
    classMeans[s].resize(&k, 1, false);
    for (unsigned j = 0; j < k; ++j) {
      double dot = 0.0;
      for (unsigned i = 0; i < d; ++i) dot += directions(j, i) * classSums[s][i];
      classMeans[s][j] = dot / countOfSlot(s);
    }
  }
  dirty = false;
}

unsigned LinearDiscriminant::classify(const Array<double>& x) {
  const unsigned active = activeClasses();
  if (active == 1) {
    for (unsigned s = 0; s < numClasses; ++s)
      if (countOfSlot(s) != 0) return slotLabels[s];
  }
  if (dim == 0 || active == 0) return 0;
  fit();
  std::vector<double> y(numComponents);
  for (unsigned j = 0; j < numComponents; ++j)
    for (unsigned i = 0; i < dim; ++i) y[j] += directions(j, i) * x[i];
  distances.resize(&numClasses, 1, false);
  distances.fill(0.0);
  unsigned best = 0;
  bool found = false;
  for (unsigned s = numClasses; s-- > 0;) {
    if (countOfSlot(s) == 0) continue;
    double dist = 0.0;
    for (unsigned j = 0; j < numComponents; ++j) dist += (y[j] - classMeans[s][j]) * (y[j] - classMeans[s][j]);
    distances[s] = dist;
    if (!found || dist < distances[best]) {
      best = s;
      found = true;
    }
  }
  return slotLabels[best];
}

void LinearDiscriminant::classifyAll(const Array<double>& x, Array<unsigned>& out) {
  if (dim == 0 || count == 0) throw 1;
  const unsigned rows = x.dimension(0);
  out.resize(&rows, 1, false);
  for (unsigned i = 0; i < rows; ++i) out[i] = classify(rowOf(x, i));
}

unsigned LinearDiscriminant::classifyWithout(const Array<double>& x, unsigned label) {
  const unsigned slot = labelSlots[label];
  --count;
  --labelCounts[label];
  accumulate(x, slot, -1.0);
  const unsigned result = classify(x);
  ++count;
  ++labelCounts[label];
  accumulate(x, slot, 1.0);
  return result;
}

void LinearDiscriminant::classifyAllWithout(const Array<double>& x, const Array<unsigned>& labels,
                                            Array<unsigned>& out) {
  if (dim == 0 || count == 0) throw 1;
  const unsigned rows = x.dimension(0);
  out.resize(&rows, 1, false);
  for (unsigned i = 0; i < rows; ++i) out[i] = classifyWithout(rowOf(x, i), labels[i]);
}
