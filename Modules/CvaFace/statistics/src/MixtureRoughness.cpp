/*
 * Computes integrals over products of mixture densities in closed form, together with entropy
 * estimates and training gradients. The basis is that the integral of two Gaussians multiplied
 * together is again a Gaussian in the difference of their centres, with the variances added;
 * pairOverlap supplies that value for each pair. The roughness methods multiply it by factors for
 * second derivatives, and accumulateRoughnessGradient differentiates the same sums.
 * stratifiedEntropy samples instead, and expectedLogLikelihoodGradient works from data rows.
 */
#include <cmath>
#include <vector>

#include "statistics/ArrayStatistics.h"
#include "statistics/MixtureOfGaussians.h"
#include "Rows.h"

namespace {

constexpr double kRoughnessSqrtTwoPi = 2.5066282746310007;
constexpr double kSqrtFourPi = 3.544907701811032;

// c^n by repeated squaring.
double power(double c, unsigned n) {
  double result = 1.0;
  // Each set bit of n multiplies in the current square: n = 5 takes c and c^4. n = 0 leaves 1.
  for (; n; n >>= 1, c *= c)
    if (n & 1) result *= c;
  return result;
}

// Overlap of component r of a and component i of b over the first d coordinates.
double overlap(const MixtureOfGaussians& a, unsigned r, const MixtureOfGaussians& b, unsigned i, unsigned d) {
  double q = 0.0, p = 1.0;
  for (unsigned j = 0; j < d; ++j) {
    // Variances add because the integral equals the density of the difference of two independent
    // draws at zero. Centres 0 and 2 with unit variances give s = 2, q = 2 and 0.3679 / (1.4142 *
    // 2.5066) = 0.104.
    const double s = a.variance(r, j) + b.variance(i, j), delta = a.mean(r, j) - b.mean(i, j);
    q += delta * delta / s;
    p *= s;
  }
  return std::exp(-0.5 * q) / (std::sqrt(p) * power(kRoughnessSqrtTwoPi, d));
}

// Shapes the outputs to match weights, centres and variances and clears them, since the gradient
// methods only add to them. Whatever the caller had stored there is lost.
void zeroGradients(Array<double>& gw, Array<double>& gm, Array<double>& gs, unsigned k, unsigned dims) {
  gw.resize(&k, 1, false);
  gm.resize(k, dims, false);
  gs.resize(k, dims, false);
  gw.fill(0.0);
  gm.fill(0.0);
  gs.fill(0.0);
}

// For one coordinate of a component pair, s is the sum of the two variances and delta the
// difference of the two centres.
struct PairTerms {
  double s, delta;
};

}  // namespace

// Symmetric in r and i, which lets the roughness sums visit each unordered pair once and double
// it. r == i is valid and gives the integral of the squared component.
double MixtureOfGaussians::pairOverlap(unsigned r, unsigned i) const { return overlap(*this, r, *this, i, codeSize()); }

// Expands the integral of (p - q)^2 into pp - 2 pq + qq, so no numerical integration is needed.
// Both mixtures must have the same codeSize(), as the mixed term walks this mixture's coordinates
// in both. For nearly equal mixtures the terms cancel and rounding can leave a tiny negative
// value.
double MixtureOfGaussians::integratedSquaredDifference(const MixtureOfGaussians& other) const {
  double t1 = 0.0, t2 = 0.0, t3 = 0.0;
  for (unsigned i = 0; i < numComponents(); ++i)
    for (unsigned j = 0; j < numComponents(); ++j) t1 += weights[i] * weights[j] * pairOverlap(i, j);
  for (unsigned i = 0; i < numComponents(); ++i)
    for (unsigned j = 0; j < other.numComponents(); ++j)
      t2 += weights[i] * other.weights[j] * overlap(*this, i, other, j, codeSize());
  for (unsigned i = 0; i < other.numComponents(); ++i)
    for (unsigned j = 0; j < other.numComponents(); ++j) t3 += other.weights[i] * other.weights[j] * other.pairOverlap(i, j);
  return t1 - 2 * t2 + t3;
}

double MixtureOfGaussians::overlapEntropy() const {
  double t = 0.0;
  // The overlap of a component with itself has s = 2v and no centre distance, so it reduces to the
  // root of the variance product and one factor sqrt(4 pi) per coordinate.
  for (unsigned i = 0; i < numComponents(); ++i)
    t += weights[i] * weights[i] / (std::sqrt(varianceProduct(i)) * power(kSqrtFourPi, codeSize()));
  for (unsigned i = 1; i < numComponents(); ++i)
    for (unsigned j = 0; j < i; ++j) t += weights[i] * weights[j] * pairOverlap(i, j);
  return -std::log(t);
}

// Estimates minus the expected log density by sampling each component nSamples times and weighting
// by its weight, rather than drawing components at random; that removes the noise of the component
// choice. The cost is nSamples times k density evaluations.
double MixtureOfGaussians::stratifiedEntropy() {
  const unsigned k = numComponents(), dims = codeSize();
  Array<double> z(dims), x(dims);
  double total = 0.0;
  for (unsigned n = 0; n < MixtureModel<double>::nSamples; ++n) {
    // One standard normal vector serves all components, each shifting and scaling it to its own
    // centre and width.
    for (unsigned d = dims; d-- > 0;) z[d] = unitNormal.draw();
    for (unsigned j = k; j-- > 0;) {
      for (unsigned d = 0; d < dims; ++d) x[d] = z[d] * std::sqrt(variances(j, d)) + codes(j, d);
      total += weights[j] * std::log(density(x));
    }
  }
  return -total / MixtureModel<double>::nSamples;
}

// The fourth derivative of the pair Gaussian along coordinate a, divided by that Gaussian.
// Multiplied by pairOverlap it gives the integral of the product of the two second derivatives.
// Coinciding centres with s = 2 give 3 * 4 / 16 = 0.75.
double MixtureOfGaussians::curvatureFactor(unsigned r, unsigned i, unsigned a) const {
  const double s = variances(r, a) + variances(i, a), d = codes(r, a) - codes(i, a), d2 = d * d;
  return (d2 * d2 + 3 * s * s - 6 * s * d2) / (s * s * s * s);
}

// The counterpart for the mixed derivative along two different coordinates, where the fourth
// derivative splits into one second-derivative factor for each. It does not hold for a == b;
// curvatureFactor covers that case.
double MixtureOfGaussians::crossCurvatureFactor(unsigned r, unsigned i, unsigned a, unsigned b) const {
  const double sa = variances(r, a) + variances(i, a), da = codes(r, a) - codes(i, a);
  const double sb = variances(r, b) + variances(i, b), db = codes(r, b) - codes(i, b);
  return (sb - db * db) * (sa - da * da) / (sb * sb * sa * sa);
}

// Integral of the squared second derivative of the density along a. Off-diagonal pairs are visited
// once and doubled, as both factors are symmetric.
double MixtureOfGaussians::curvatureRoughness(unsigned a) const {
  double sum = 0.0;
  for (unsigned i = 0; i < numComponents(); ++i) {
    for (unsigned j = 0; j < i; ++j) sum += 2 * weights[i] * weights[j] * pairOverlap(i, j) * curvatureFactor(i, j, a);
    sum += weights[i] * weights[i] * pairOverlap(i, i) * curvatureFactor(i, i, a);
  }
  return sum;
}

double MixtureOfGaussians::crossRoughness(unsigned a, unsigned b) const {
  double sum = 0.0;
  for (unsigned i = 0; i < numComponents(); ++i) {
    for (unsigned j = 0; j < i; ++j)
      sum += 2 * weights[i] * weights[j] * pairOverlap(i, j) * crossCurvatureFactor(i, j, a, b);
    sum += weights[i] * weights[i] * pairOverlap(i, i) * crossCurvatureFactor(i, i, a, b);
  }
  return sum;
}

// Integral of the sum of squares of all second derivatives, a measure of how strongly the density
// bends. Each mixed derivative occurs twice in that sum, hence the factor 2 for b < a.
double MixtureOfGaussians::roughness() const {
  double sum = 0.0;
  for (unsigned a = 0; a < codeSize(); ++a) {
    for (unsigned b = 0; b < a; ++b) sum += 2 * crossRoughness(a, b);
    sum += curvatureRoughness(a);
  }
  return sum;
}

// Differentiates roughness() with respect to the weights, centres and standard deviations; gs is
// not a derivative by variance. With softmax set, gw refers to the inputs of a softmax that
// produces the weights. The outputs are overwritten.
void MixtureOfGaussians::accumulateRoughnessGradient(Array<double>& gw, Array<double>& gm, Array<double>& gs,
                                                     bool softmax) const {
  const unsigned k = numComponents(), dims = codeSize();
  zeroGradients(gw, gm, gs, k, dims);
  std::vector<double> g(k);
  for (unsigned r = 0; r < k; ++r) {
    // The overlaps do not depend on the roughness term, so they are computed once per r and reused
    // by each addTerm call.
    for (unsigned i = 0; i < k; ++i) g[i] = pairOverlap(r, i);
    // One roughness term (factor(i) = H(a) or X(a, b)) with its per-coordinate
    // mean and width pieces, scaled by `times`.
    auto addTerm = [&](double times, double total, const auto& factor, const auto& meanPiece,
                       const auto& widthPiece) {
      double weighted = 0.0;
      for (unsigned i = 0; i < k; ++i) weighted += weights[i] * g[i] * factor(i);
      // Through a softmax, raising one input lowers the other weights, which subtracts the
      // weighted average of the plain derivatives. That average is the roughness term itself,
      // passed in as total.
      gw[r] += times * (softmax ? 2 * weights[r] * (weighted - total) : 2 * weighted);
      for (unsigned j = 0; j < dims; ++j) {
        double mean = 0.0, width = 0.0;
        for (unsigned i = 0; i < k; ++i) {
          const double s = variances(r, j) + variances(i, j), step = codes(i, j) - codes(r, j);
          const double common = weights[i] * g[i];
          // Product rule: factor(i) comes from differentiating the overlap and meanPiece from
          // differentiating the factor, with step / s taken out of both. The width line does the
          // same with sqrt(variance) / s.
          mean += common * (step / s) * (factor(i) + meanPiece(i, j));
          width += common * (std::sqrt(variances(r, j)) / s) * (factor(i) * (step * step / s - 1) + widthPiece(i, j));
        }
        gm(r, j) += times * 2 * weights[r] * mean;
        gs(r, j) += times * 2 * weights[r] * width;
      }
    };
    auto pair = [&](unsigned i, unsigned a) {
      const double s = variances(r, a) + variances(i, a), d = codes(r, a) - codes(i, a);
      return PairTerms{s, d};
    };
    // f1 and f2 are the centre and width pieces of curvatureFactor, after the shared step / s or
    // sqrt(variance) / s has been taken out.
    auto f1 = [&](unsigned i, unsigned a) {
      const PairTerms p = pair(i, a);
      return (12 * p.s - 4 * p.delta * p.delta) / (p.s * p.s * p.s);
    };
    auto f2 = [&](unsigned i, unsigned a) {
      const PairTerms p = pair(i, a);
      const double d2 = p.delta * p.delta;
      return (36 * p.s * d2 - 12 * p.s * p.s - 8 * d2 * d2) / (p.s * p.s * p.s * p.s);
    };
    // f3 and f4 do the same for crossCurvatureFactor, differentiating along a while b's factor
    // stays constant. Swapping the arguments gives the derivative along the other coordinate.
    auto f3 = [&](unsigned i, unsigned a, unsigned b) {
      const PairTerms pa = pair(i, a), pb = pair(i, b);
      return 2 * (pb.s - pb.delta * pb.delta) / (pa.s * pb.s * pb.s);
    };
    auto f4 = [&](unsigned i, unsigned a, unsigned b) {
      const PairTerms pa = pair(i, a);
      return f3(i, a, b) * (2 * pa.delta * pa.delta / pa.s - 1);
    };
    // Mirrors the sum in roughness(), including the doubled mixed terms, so a change to one must
    // be repeated in the other. The totals are needed only for softmax and are skipped otherwise
    // because they cost a loop over all pairs.
    for (unsigned a = 0; a < dims; ++a) {
      for (unsigned b = 0; b < a; ++b)
        addTerm(
            2.0, softmax ? crossRoughness(a, b) : 0.0, [&](unsigned i) { return crossCurvatureFactor(r, i, a, b); },
            [&](unsigned i, unsigned j) { return (j == a ? f3(i, j, b) : 0.0) + (j == b ? f3(i, j, a) : 0.0); },
            [&](unsigned i, unsigned j) { return (j == a ? f4(i, j, b) : 0.0) + (j == b ? f4(i, j, a) : 0.0); });
      addTerm(
          1.0, softmax ? curvatureRoughness(a) : 0.0, [&](unsigned i) { return curvatureFactor(r, i, a); },
          [&](unsigned i, unsigned j) { return j == a ? f1(i, j) : 0.0; },
          [&](unsigned i, unsigned j) { return j == a ? f2(i, j) : 0.0; });
    }
  }
}

void MixtureOfGaussians::roughnessGradient(Array<double>& gw, Array<double>& gm, Array<double>& gs) const {
  accumulateRoughnessGradient(gw, gm, gs, false);
}

void MixtureOfGaussians::roughnessGradientSoftmax(Array<double>& gw, Array<double>& gm, Array<double>& gs) const {
  accumulateRoughnessGradient(gw, gm, gs, true);
}

// Gradient of the expected log likelihood when the reference mixture assigns the rows to
// components, as in a generalized EM step. gw is taken with respect to softmax inputs and gs with
// respect to standard deviations. The reference needs at least as many components and the same
// dimensions. Contributions are summed over the rows, not averaged, and data that is not
// two-dimensional yields zeros.
void MixtureOfGaussians::expectedLogLikelihoodGradient(const Array<double>& data, const MixtureOfGaussians& reference,
                                                       Array<double>& gw, Array<double>& gm, Array<double>& gs) const {
  const unsigned k = numComponents(), dims = codeSize();
  zeroGradients(gw, gm, gs, k, dims);
  std::vector<double> q(k);
  const unsigned rows = data.numDimensions() == 2 ? data.dimension(0) : 0;
  for (unsigned n = rows; n-- > 0;) {
    const ArrayReference<double> x = rowOf(data, n);
    double sum = 0.0;
    for (unsigned c = k; c-- > 0;) sum += q[c] = reference.componentDensity(x, c) * reference.weights[c];
    // Turns the joint densities into responsibilities; the floor avoids 0 / 0 for a row that no
    // component reaches.
    for (double& v : q) v /= std::max(sum, 1e-100);
    for (unsigned c = 0; c < k; ++c) {
      gw[c] += q[c] - weights[c];
      for (unsigned d = 0; d < dims; ++d) {
        const double diff = x[d] - codes(c, d);
        gm(c, d) += diff * q[c] / variances(c, d);
        gs(c, d) += (diff * diff / variances(c, d) - 1) * q[c] / std::sqrt(variances(c, d));
      }
    }
  }
}
