/*
 * Implements a mixture of axis-aligned Gaussians, stored as a weight, a row of centres in codes
 * and a row of variances per component; the three arrays must agree on the component count.
 * Adding, removing, pruning and crossover copy the components into a list, change the list and
 * hand it to setComponents, which rebuilds all three arrays and can rescale the weights. For
 * regression, a point is split into leading known coordinates and the remaining ones.
 * componentDensity rates each component on the known part, and those ratings weight the remaining
 * coordinates in conditional, conditionalMean, conditionalVariance and predict.
 */
#include "statistics/MixtureOfGaussians.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "statistics/ArrayStatistics.h"
#include "Rows.h"

namespace {

constexpr double kGaussiansTwoPi = 6.283185307179586;

// The corners need no order, because min and max sort them per coordinate, and the border counts
// as inside. Corners (3, 0) and (1, 2) bound 1..3 by 0..2.
bool insideBox(const std::vector<double>& x, const Array<double>& a, const Array<double>& b) {
  for (unsigned i = 0; i < x.size(); ++i)
    if (x[i] < std::min(a[i], b[i]) || x[i] > std::max(a[i], b[i])) return false;
  return true;
}

}  // namespace

MixtureOfGaussians::MixtureOfGaussians(unsigned k, unsigned d)
    : MixtureModel<double>(k, &defaultRNG), CodeBook(k, d), variances(k, d), unitNormal(0, 1) {
  // Densities divide by the variances, so they need a nonzero starting value.
  variances.fill(1.0);
}

void MixtureOfGaussians::setComponentCount(unsigned k, bool keep) { resize(k, codeSize(), keep); }

// All three arrays are resized together because the other methods index them with the same k.
// Weights are not rescaled here, so a caller that changes the count must set or normalize them.
void MixtureOfGaussians::resize(unsigned k, unsigned d, bool keep) {
  weights.resize(&k, 1, keep);
  codes.resize(k, d, keep);
  variances.resize(k, d, keep);
}

// The loop runs over x.size(), not codeSize(), so a shorter x yields the marginal density of its
// leading coordinates: within a component the coordinates are independent and the others simply
// drop out. The conditional methods rely on this. x must not be longer than codeSize(), and the
// component's weight is not included.
double MixtureOfGaussians::componentDensity(const Array<double>& x, unsigned k) const {
  double q = 0.0, p = 1.0;
  for (unsigned d = x.size(); d-- > 0;) {
    q += (x[d] - codes(k, d)) * (x[d] - codes(k, d)) / variances(k, d);
    p *= kGaussiansTwoPi * variances(k, d);
  }
  if (p < 1e-100) return std::exp(-q / 2) / 1e-100;
  // p holds the product of 2 pi times each variance, so one square root normalizes all
  // coordinates. One coordinate at distance 1 with variance 1 gives q = 1, p = 6.283 and 0.6065 /
  // 2.5066 = 0.242.
  return std::exp(-q / 2) / std::sqrt(p);
}

Array<double> MixtureOfGaussians::draw() {
  Array<double> out;
  draw(out);
  return Array<double>(out, true);
}

void MixtureOfGaussians::draw(Array<double>& out) {
  const unsigned dims = codeSize();
  out.resize(&dims, 1, false);
  // One component is drawn for the whole point. Drawing one per coordinate would lose the
  // dependence between coordinates that the mixture expresses.
  const unsigned k = drawComponent();
  for (unsigned d = dims; d-- > 0;) out[d] = unitNormal.drawWith(codes(k, d), variances(k, d));
}

MixtureOfGaussians::Component MixtureOfGaussians::component(unsigned k) const {
  Component c{weights[k], std::vector<double>(codeSize()), std::vector<double>(codeSize())};
  for (unsigned d = 0; d < codeSize(); ++d) {
    c.mean[d] = codes(k, d);
    c.variance[d] = variances(k, d);
  }
  return c;
}

// Only the first codeSize() entries of mean and vars are taken, so both need at least that many;
// further entries are ignored.
MixtureOfGaussians::Component MixtureOfGaussians::component(double w, const Array<double>& mean,
                                                            const Array<double>& vars) const {
  const unsigned dims = codeSize();
  return Component{w, std::vector<double>(mean.begin(), mean.begin() + dims),
                   std::vector<double>(vars.begin(), vars.begin() + dims)};
}

std::vector<MixtureOfGaussians::Component> MixtureOfGaussians::allComponents() const {
  std::vector<Component> all;
  for (unsigned k = 0; k < numComponents(); ++k) all.push_back(component(k));
  return all;
}

// Replaces the whole mixture, so the component count becomes the list's length, which may be zero.
// Each mean and variance vector must hold at least codeSize() entries. With normalize false the
// weights are stored exactly as given, which lets a caller make several edits before rescaling.
void MixtureOfGaussians::setComponents(const std::vector<Component>& components, bool normalize) {
  const auto k = unsigned(components.size());
  const unsigned dims = codeSize();
  Array<double> w(k), m(k, dims), v(k, dims);
  for (unsigned i = 0; i < k; ++i) {
    w[i] = components[i].weight;
    for (unsigned d = dims; d-- > 0;) {
      m(i, d) = components[i].mean[d];
      v(i, d) = components[i].variance[d];
    }
  }
  weights = w;
  codes = m;
  variances = v;
  if (normalize) normalizeWeights();
}

// Goes through a full copy of the mixture, so the new component ends up last and existing indices
// stay valid. Normalizing rescales the old weights along with the new one.
void MixtureOfGaussians::addOne(const Component& c, bool normalize) {
  std::vector<Component> all = allComponents();
  all.push_back(c);
  setComponents(all, normalize);
}

void MixtureOfGaussians::addComponent(double w, const Array<double>& mean, const Array<double>& vars,
                                      bool normalize) {
  addOne(component(w, mean, vars), normalize);
}

void MixtureOfGaussians::appendComponents(const MixtureOfGaussians& other, bool normalize) {
  // Everything is copied out before setComponents writes, so other may be this same mixture.
  std::vector<Component> all = allComponents();
  for (unsigned k = 0; k < other.numComponents(); ++k) {
    Component c = other.component(k);
    c.mean.resize(codeSize());
    c.variance.resize(codeSize());
    all.push_back(c);
  }
  setComponents(all, normalize);
}

void MixtureOfGaussians::removeComponent(unsigned k, bool normalize) { removeComponents(k, k, normalize); }

// Both indices refer to the mixture before the call, so a caller need not correct the second for
// the gap left by the first. Equal indices remove a single component, which is how removeComponent
// uses it, and an index past the end matches nothing. Later components move down.
void MixtureOfGaussians::removeComponents(unsigned a, unsigned b, bool normalize) {
  std::vector<Component> kept;
  for (unsigned k = 0; k < numComponents(); ++k)
    if (k != a && k != b) kept.push_back(component(k));
  setComponents(kept, normalize);
}

void MixtureOfGaussians::removeNarrowestComponent(bool normalize) { removeComponent(narrowestComponent(), normalize); }

void MixtureOfGaussians::removeRandomComponent(bool normalize) {
  // The cast rounds down, so with 5 components a draw of 0.5 picks index 2. The min keeps the
  // index at 4 should the product reach 5.
  removeComponent(std::min(unsigned(draw01() * numComponents()), numComponents() - 1), normalize);
}

// The centre is drawn uniformly between lower and upper, coordinate by coordinate. An empty
// mixture gets a component of weight 1 and unit variances; otherwise width and weight are fitted
// to the components already there.
void MixtureOfGaussians::addRandomComponent(const Array<double>& lower, const Array<double>& upper, bool normalize) {
  const unsigned dims = codeSize(), k = numComponents();
  Component c{1.0, std::vector<double>(dims), std::vector<double>(dims, 1.0)};
  for (unsigned d = 0; d < dims; ++d) c.mean[d] = lower[d] + draw01() * (upper[d] - lower[d]);
  if (k > 0) {
    // q becomes the squared distance to the closest existing centre, so a component landing in a
    // crowded region starts narrow and an isolated one starts wide.
    double q = 0;
    for (unsigned i = 0; i < k; ++i) {
      double s = 0;
      for (unsigned d = 0; d < dims; ++d) s += (codes(i, d) - c.mean[d]) * (codes(i, d) - c.mean[d]);
      if (i == 0 || s < q) q = s;
    }
    for (unsigned d = 0; d < dims; ++d) c.variance[d] = 0.9 * q + draw01() * (1.1 * q - 0.9 * q);
    // The weight lies near an equal share: with k = 4 it falls between 1 / 3.6 = 0.278 and 1 / 4.4
    // = 0.227.
    c.weight = 1 / (0.9 * k) + draw01() * (1 / (1.1 * k) - 1 / (0.9 * k));
  }
  addOne(c, normalize);
}

void MixtureOfGaussians::addRandomComponent(bool normalize) {
  const unsigned dims = codeSize();
  Array<double> lower(dims), upper(dims);
  // With no centres to take a range from, the box defaults to -1..1 in each coordinate.
  lower.fill(-1.0);
  upper.fill(1.0);
  if (numComponents() > 0) {
    for (unsigned d = 0; d < dims; ++d) {
      double lo = codes(0, d), hi = codes(0, d);
      for (unsigned k = 1; k < numComponents(); ++k) {
        lo = std::min(lo, codes(k, d));
        hi = std::max(hi, codes(k, d));
      }
      // The margin is a tenth of the bound's own size, not of the range. Centres from 2 to 5 give
      // 1.8 to 5.5, while a bound at 0 gets no margin.
      lower[d] = lo - 0.1 * std::fabs(lo);
      upper[d] = hi + 0.1 * std::fabs(hi);
    }
  }
  addRandomComponent(lower, upper, normalize);
}

void MixtureOfGaussians::addSpreadComponent(bool normalize) {
  // Row 0 seeds the ranges below, so the mixture must not be empty.
  requireComponents();
  const unsigned dims = codeSize(), k = numComponents();
  std::vector<double> lo(dims), hi(dims), vmax(dims);
  for (unsigned d = 0; d < dims; ++d) {
    lo[d] = hi[d] = codes(0, d);
    vmax[d] = variances(0, d);
    for (unsigned i = 1; i < k; ++i) {
      lo[d] = std::min(lo[d], codes(i, d));
      hi[d] = std::max(hi[d], codes(i, d));
      vmax[d] = std::max(vmax[d], variances(i, d));
    }
  }
  // The weight ranges from half to twice an equal share; with k = 4 that is 0.125 to 0.5. The
  // variances below are drawn likewise, from half to twice the largest variance in that
  // coordinate.
  Component c{(1.5 * draw01() + 0.5) / k, std::vector<double>(dims), std::vector<double>(dims)};
  for (unsigned d = 0; d < dims; ++d) {
    c.mean[d] = lo[d] / 1.5 + draw01() * (1.5 * hi[d] - lo[d] / 1.5);
    c.variance[d] = 0.5 * vmax[d] + draw01() * (2 * vmax[d] - 0.5 * vmax[d]);
  }
  addOne(c, normalize);
}

// A single variance at or below the threshold is enough to drop a component. If none passes, the
// mixture is left with no components.
void MixtureOfGaussians::pruneNarrowComponents(double threshold, bool normalize) {
  std::vector<Component> kept;
  for (const Component& c : allComponents())
    if (std::none_of(c.variance.begin(), c.variance.end(), [&](double v) { return v <= threshold; }))
      kept.push_back(c);
  setComponents(kept, normalize);
}

// Exchanges components between two mixtures by position. A random box is drawn inside the range of
// all centres; this mixture keeps its components inside the box and receives the other's from
// outside it, and the other mixture gets the rest. Components move whole, with their weights, so
// normalize decides whether each side is rescaled afterwards.
void MixtureOfGaussians::crossover(MixtureOfGaussians& other, bool normalize) {
  requireComponents();
  // Both sides are copied before either is written, since each result draws on both originals.
  const std::vector<Component> a = allComponents(), b = other.allComponents();
  const unsigned dims = codeSize();
  std::vector<double> lo = a[0].mean, hi = a[0].mean;
  for (const auto* set : {&a, &b})
    for (const Component& c : *set)
      for (unsigned d = 0; d < dims && d < c.mean.size(); ++d) {
        lo[d] = std::min(lo[d], c.mean[d]);
        hi[d] = std::max(hi[d], c.mean[d]);
      }
  Array<double> c1(dims), c2(dims);
  for (unsigned d = 0; d < dims; ++d) {
    c1[d] = lo[d] + draw01() * (hi[d] - lo[d]);
    c2[d] = lo[d] + draw01() * (hi[d] - lo[d]);
  }
  std::vector<Component> mine, theirs;
  for (const Component& c : a) (insideBox(c.mean, c1, c2) ? mine : theirs).push_back(c);
  for (const Component& c : b) (insideBox(c.mean, c1, c2) ? theirs : mine).push_back(c);
  // Stands in for a side that received nothing, so neither mixture ends up empty. It sits on one
  // box corner, and its standard deviation in each coordinate is the full range of the centres.
  Component filler{1.0, std::vector<double>(c1.begin(), c1.end()), std::vector<double>(dims)};
  for (unsigned d = 0; d < dims; ++d) filler.variance[d] = (hi[d] - lo[d]) * (hi[d] - lo[d]);
  if (mine.empty()) mine.push_back(filler);
  if (theirs.empty()) {
    Component otherFiller = filler;
    otherFiller.mean.resize(other.codeSize());
    otherFiller.variance.resize(other.codeSize());
    theirs.push_back(otherFiller);
  }
  setComponents(mine, normalize);
  other.setComponents(theirs, normalize);
}

// Dropping a column gives the exact marginal of the remaining coordinates, because each
// component's coordinates are independent, and so the weights stay as they are. The mixture needs
// at least one dimension and d must be below codeSize().
void MixtureOfGaussians::removeDimension(unsigned d) {
  // The resizes below do not keep the old contents, so the values are read back from this copy.
  const MixtureOfGaussians copy(*this);
  const unsigned k = numComponents(), dims = codeSize() - 1;
  codes.resize(k, dims, false);
  variances.resize(k, dims, false);
  for (unsigned i = 0; i < k; ++i)
    for (unsigned j = 0; j < dims; ++j) {
      // Columns from d onward shift down by one: removing d = 1 from three columns copies columns
      // 0 and 2.
      const unsigned from = j < d ? j : j + 1;
      codes(i, j) = copy.codes(i, from);
      variances(i, j) = copy.variances(i, from);
    }
}

// A similarity without normalizing constant: 1 when the centres coincide, falling towards 0 as
// they separate, whatever the widths. Centres 0 and 2 with unit variances give a sum of 4 / 2 = 2
// and a result of exp(-1) = 0.368.
double MixtureOfGaussians::componentOverlap(unsigned a, unsigned b) const {
  double sum = 0.0;
  for (unsigned d = 0; d < codeSize(); ++d)
    sum += (codes(b, d) - codes(a, d)) * (codes(b, d) - codes(a, d)) / (variances(b, d) + variances(a, d));
  return std::exp(-0.5 * sum);
}

// Nearest means largest componentOverlap, so distance is measured relative to the widths. Returns
// k itself when there is no other component or when each overlap underflows to zero.
unsigned MixtureOfGaussians::nearestComponent(unsigned k) const {
  unsigned best = k;
  double bestOverlap = 0.0;
  for (unsigned i = 0; i < numComponents(); ++i) {
    if (i == k) continue;
    const double overlap = componentOverlap(k, i);
    if (overlap > bestOverlap) {
      best = i;
      bestOverlap = overlap;
    }
  }
  return best;
}

// This is the determinant of the diagonal covariance, used to rank components by volume. A
// component that is tiny in one coordinate can therefore count as narrow even if it is broad in
// the others.
double MixtureOfGaussians::varianceProduct(unsigned k) const {
  double product = 1.0;
  for (unsigned d = 0; d < codeSize(); ++d) product *= variances(k, d);
  return product;
}

// The strict comparison lets the lowest index win a tie. The result is 0 for an empty mixture too,
// so it does not prove that a component exists.
unsigned MixtureOfGaussians::narrowestComponent() const {
  if (numComponents() == 0) return 0;
  unsigned result = 0;
  double best = varianceProduct(0);
  for (unsigned k = 0; k < numComponents(); ++k)
    if (best > varianceProduct(k)) {
      result = k;
      best = varianceProduct(k);
    }
  return result;
}

unsigned MixtureOfGaussians::widestComponent() const {
  unsigned result = 0;
  double best = 0.0;
  for (unsigned k = 0; k < numComponents(); ++k)
    if (varianceProduct(k) > best) {
      result = k;
      best = varianceProduct(k);
    }
  return result;
}

// Compares the full mixture density at the centres only, so a peak lying between overlapping
// components is not found. The result stays empty if no centre has a density above zero.
Array<double> MixtureOfGaussians::mostProbableMean() const {
  Array<double> result;
  double best = 0.0;
  for (unsigned k = 0; k < numComponents(); ++k) {
    const double p = density(code(k));
    if (p > best) {
      result = code(k);
      best = p;
    }
  }
  return Array<double>(result, true);
}

// Mathematica does not read C exponents, so the number is split at the e and the exponent becomes
// a power of ten, with the space acting as multiplication: 2.5e-07 is written as 2.5 10^(-07).
void writeMathematicaNumber(std::ostream& out, double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%1.16g", value);
  if (const char* e = std::strchr(text, 'e')) {
    out.write(text, e - text);
    out << " 10^(" << (e + 1) << ")";
  } else {
    out << text;
  }
}

std::ostream& MixtureOfGaussians::printMathematica(std::ostream& out) const {
  // Writes one brace group per component; the outer braces belong to the caller, so an empty
  // mixture still prints a valid empty list.
  auto table = [&](const Array<double>& values) {
    for (unsigned k = 0; k < numComponents(); ++k) {
      out << (k ? ",{" : "{");
      for (unsigned d = 0; d < codeSize(); ++d) {
        if (d) out << ",";
        writeMathematicaNumber(out, values(k, d));
      }
      out << "}";
    }
  };
  out << "Clear[a,m,v,mix]\n\na={";
  for (unsigned k = 0; k < numComponents(); ++k) {
    if (k) out << ",";
    writeMathematicaNumber(out, weights[k]);
  }
  out << "}\nm={";
  table(codes);
  out << "}\nv={";
  table(variances);
  out << "}\n\n"
      << "mix[ x_, a_, m_, v_ ] := \\\n  Sum[ a[[i]] Exp[ -Sum[ ( x[[j]] - m[[i,j]] )^2 / v[[i,j]], \\\n"
         "       {j,1,Length[m[[i]]]} ] / 2 ], {i,1,Length[a]} ] ;";
  if (codeSize() == 2)
    out << "\n\nPlot3D[ mix[ { x1, x2 }, a, m, v ], {x1,-3,3}, {x2,-3,3}, \\\n        PlotPoints->20, Axes->False, "
           "Boxed->False ]";
  out << std::endl;
  return out;
}

namespace {

constexpr double kWeightFloor = 1e-100;

}  // namespace

// Averages term(k, d) over the components, weighting each by how well it explains the known
// leading coordinates x. term receives the full coordinate index d, while the result is indexed
// from 0 for the first unknown coordinate. Throws the int 1 when x leaves no coordinate to
// predict.
Array<double> MixtureOfGaussians::conditionalAverage(const Array<double>& x,
                                                     const std::function<double(unsigned, unsigned)>& term) const {
  const unsigned n = x.size(), dims = codeSize();
  if (n >= dims) throw 1;
  Array<double> out(dims - n);
  out.fill(0.0);
  double sum = 0.0;
  for (unsigned k = numComponents(); k-- > 0;) {
    const double c = componentDensity(x, k) * weights[k];
    sum += c;
    for (unsigned j = 0; j < dims - n; ++j) out[j] += c * term(k, n + j);
  }
  // If x is so far away that each density underflows, the floor turns 0 / 0 into a result of
  // zeros.
  return out / std::max(sum, kWeightFloor);
}

Array<double> MixtureOfGaussians::conditionalMean(const Array<double>& x) const {
  return conditionalAverage(x, [&](unsigned k, unsigned d) { return codes(k, d); });
}

// Total variance is the spread of the component centres around the conditional mean plus each
// component's own variance. Two equally likely components at 0 and 2 with variance 1 have mean 1
// and variance 1 + 1 = 2. mu covers only the unknown coordinates, hence the index d - n.
Array<double> MixtureOfGaussians::conditionalVariance(const Array<double>& x) const {
  const Array<double> mu = conditionalMean(x);
  const unsigned n = x.size();
  return conditionalAverage(x, [&](unsigned k, unsigned d) {
    return (mu[d - n] - codes(k, d)) * (mu[d - n] - codes(k, d)) + variances(k, d);
  });
}

// Conditioning changes only the weights: with independent coordinates inside a component, its
// remaining centres and variances do not depend on x. The component order is kept. The new weights
// sum to 1 unless the total falls below kWeightFloor.
MixtureOfGaussians MixtureOfGaussians::conditional(const Array<double>& x) const {
  const unsigned n = x.size(), dims = codeSize(), k = numComponents();
  if (n >= dims) throw 1;
  MixtureOfGaussians result(k, dims - n);
  double sum = 0.0;
  for (unsigned i = k; i-- > 0;) {
    sum += result.weights[i] = componentDensity(x, i) * weights[i];
    for (unsigned j = 0; j < dims - n; ++j) {
      result.codes(i, j) = codes(i, n + j);
      result.variances(i, j) = variances(i, n + j);
    }
  }
  result.weights /= std::max(sum, kWeightFloor);
  return result;
}

// A two-dimensional input is one case per row and gives one output row each; other shapes are
// treated as a single case.
void MixtureOfGaussians::predict(const Array<double>& inputs, Array<double>& outputs) const {
  if (inputs.numDimensions() != 2) {
    outputs = conditionalMean(inputs);
    return;
  }
  const unsigned rows = inputs.dimension(0);
  if (rows == 0) {
    outputs.resize(0u, 0u, false);
    return;
  }
  // The first row is predicted separately because its length sets the width of outputs before the
  // other rows are written.
  const Array<double> first = conditionalMean(rowOf(inputs, 0));
  outputs.resize(rows, first.size(), false);
  std::copy(first.begin(), first.end(), outputs.begin());
  for (unsigned i = 1; i < rows; ++i) assignView(outputs.subArray(i), conditionalMean(rowOf(inputs, i)));
}

// For a matrix, squared errors are summed over the output columns and averaged over the rows only,
// so the value grows with the number of outputs. A single case returns its squared distance.
double MixtureOfGaussians::meanSquaredError(const Array<double>& inputs, const Array<double>& targets) const {
  Array<double> prediction;
  if (inputs.numDimensions() != 2) {
    predict(inputs, prediction);
    return squaredDistance(targets, prediction);
  }
  const unsigned rows = inputs.dimension(0);
  double total = 0.0;
  for (unsigned i = 0; i < rows; ++i) {
    predict(rowOf(inputs, i), prediction);
    const ArrayReference<double> target = rowOf(targets, i);
    for (unsigned j = 0; j < target.size(); ++j) total += (prediction[j] - target[j]) * (prediction[j] - target[j]);
  }
  return total / rows;
}
