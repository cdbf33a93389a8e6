// Mixture of K Gaussian components over D coordinates with diagonal
// covariances. The component means are the code book's codes (row k), so
// k-means can place them. Not safe for concurrent use.
#pragma once

#include <functional>
#include <ostream>

#include "statistics/CodeBook.h"
#include "statistics/MixtureModel.h"

class MixtureOfGaussians : public MixtureModel<double>, public CodeBook {
 public:
  MixtureOfGaussians(unsigned k, unsigned d);
  MixtureOfGaussians(const MixtureOfGaussians&) = default;
  ~MixtureOfGaussians() override = default;

  // Both bases' component count: weights, means and variances.
  void setComponentCount(unsigned k, bool keep) override;
  void resize(unsigned k, unsigned d, bool keep) override;
  unsigned dimension() const { return codeSize(); }
  double mean(unsigned k, unsigned d) const { return codes(k, d); }
  double variance(unsigned k, unsigned d) const { return variances(k, d); }
  double& variance(unsigned k, unsigned d) { return variances(k, d); }

  // Density of component k on the leading size(x) coordinates.
  double componentDensity(const Array<double>& x, unsigned k) const override;
  Array<double> draw() override;
  void draw(Array<double>& out);

  void addComponent(double w, const Array<double>& mean, const Array<double>& variances, bool normalize);
  void appendComponents(const MixtureOfGaussians& other, bool normalize);
  void removeComponent(unsigned k, bool normalize);
  void removeComponents(unsigned a, unsigned b, bool normalize);
  void removeNarrowestComponent(bool normalize);
  void removeRandomComponent(bool normalize);
  void addRandomComponent(const Array<double>& lower, const Array<double>& upper, bool normalize);
  void addRandomComponent(bool normalize);
  // Throws 1 without components.
  void addSpreadComponent(bool normalize);
  void pruneNarrowComponents(double threshold, bool normalize);
  // Exchanges the components inside a random box; throws 1 when this
  // mixture has no components.
  void crossover(MixtureOfGaussians& other, bool normalize);
  void removeDimension(unsigned d);

  double componentOverlap(unsigned a, unsigned b) const;
  unsigned nearestComponent(unsigned k) const;
  double varianceProduct(unsigned k) const;
  unsigned narrowestComponent() const;
  unsigned widestComponent() const;
  Array<double> mostProbableMean() const;

  std::ostream& printMathematica(std::ostream& out) const;

  // Density of component k with per-coordinate noise variances s; values
  // with s_d >= threshold are missing. 1 when every value is missing.
  double componentDensityWithNoise(const Array<double>& x, const Array<double>& s, unsigned k,
                                   double threshold) const;
  double densityWithNoise(const Array<double>& x, const Array<double>& s, double threshold) const;
  double logLikelihoodWithNoise(const Array<double>& data, const Array<double>& noise, double threshold) const;

  // Training on the rows of an N x D table. No rows change nothing.
  void initializeFromData(const Array<double>& data);
  virtual void initializeFromData(const Array<double>& inputs, const Array<double>& outputs);
  void initializeVariances();
  void fitByKMeans(const Array<double>& data, double tol, unsigned maxIter);
  void fitByKMeans(const Array<double>& inputs, const Array<double>& outputs, double tol, unsigned maxIter);
  // Batch EM; true when the relative log-likelihood change fell below tol.
  [[nodiscard]] bool train(const Array<double>& data, double tol = 1e-6, unsigned maxIter = 1000,
                           double varianceFloor = 1e-30, double relaxation = 1.0, double power = 1.0);
  void trainUnchecked(const Array<double>& data, double ignored, double tol, unsigned maxIter, double varianceFloor,
                      double relaxation, double power);
  // train with powers startPower, startPower·factor, ... up to 1; throws 1
  // unless startPower > 0 and factor > 1.
  void trainAnnealed(const Array<double>& data, double tol, unsigned maxIter, double varianceFloor,
                     double relaxation, double startPower, double factor);
  void trainMasked(const Array<double>& data, const Array<bool>& weightMask, const Array<bool>& meanMask,
                   const Array<bool>& varianceMask, double tol, unsigned maxIter, double varianceFloor);
  // Jackknife-corrected M-step; the plain one for fewer than two rows.
  void trainJackknife(const Array<double>& data, double tol, unsigned maxIter, double varianceFloor, double power);
  void trainNoisy(const Array<double>& data, const Array<double>& noise, double tol, unsigned maxIter,
                  double varianceFloor, double missingThreshold);
  void trainStochastic(const Array<double>& data, double tol, unsigned maxIter, double varianceFloor,
                       double relaxation);
  void updateOnline(const Array<double>& x, double rate, double power);
  void trainOnline(const Array<double>& data, double rate0, double rate1, double power0, double power1,
                   unsigned steps);

  // Split and merge: clusters[k] holds the rows drawn for component k.
  void partitionData(const Array<double>& data, std::vector<Array<double>>& clusters);
  void splitComponent(unsigned a, const std::vector<Array<double>>& clusters);
  void mergeComponents(unsigned a, unsigned b, const std::vector<Array<double>>& clusters);
  void splitLargestComponent(const Array<double>& data);
  void splitRandomComponent(const Array<double>& data);
  void mergeSmallestComponent(const Array<double>& data);
  void mergeRandomComponent(const Array<double>& data);
  void splitLargestComponent(const Array<double>& inputs, const Array<double>& outputs);
  void splitRandomComponent(const Array<double>& inputs, const Array<double>& outputs);
  void mergeSmallestComponent(const Array<double>& inputs, const Array<double>& outputs);
  void mergeRandomComponent(const Array<double>& inputs, const Array<double>& outputs);
  // Merges components equal within the relative tolerance; returns how many
  // were removed.
  unsigned mergeSimilarComponents(double tol, bool normalize);

  // Closed-form integrals over products of components (variances > 0).
  double pairOverlap(unsigned r, unsigned i) const;
  double integratedSquaredDifference(const MixtureOfGaussians& other) const;
  double overlapEntropy() const;
  double stratifiedEntropy();
  double curvatureFactor(unsigned r, unsigned i, unsigned a) const;
  double crossCurvatureFactor(unsigned r, unsigned i, unsigned a, unsigned b) const;
  // Integrals of the squared second derivatives of the density.
  double curvatureRoughness(unsigned a) const;
  double crossRoughness(unsigned a, unsigned b) const;
  virtual double roughness() const;
  // Derivatives of roughness() by weights (or their softmax parameters),
  // means and widths sqrt(v).
  void roughnessGradient(Array<double>& gw, Array<double>& gm, Array<double>& gs) const;
  void roughnessGradientSoftmax(Array<double>& gw, Array<double>& gm, Array<double>& gs) const;
  void expectedLogLikelihoodGradient(const Array<double>& data, const MixtureOfGaussians& reference,
                                     Array<double>& gw, Array<double>& gm, Array<double>& gs) const;

  // The trailing D - n coordinates given the leading n = size(x); all throw
  // 1 unless n < D.
  Array<double> conditionalMean(const Array<double>& x) const;
  Array<double> conditionalVariance(const Array<double>& x) const;
  MixtureOfGaussians conditional(const Array<double>& x) const;
  // Conditional means of one input vector or of every row.
  virtual void predict(const Array<double>& inputs, Array<double>& outputs) const;
  // Squared prediction error: per row, averaged over rows for a table.
  double meanSquaredError(const Array<double>& inputs, const Array<double>& targets) const;

  // The mixture over the listed coordinates, in the order listed (indices may
  // repeat; they are not checked), with the same weights.
  MixtureOfGaussians marginal(const Array<unsigned>& coordinates) const;
  MixtureOfGaussians marginal(unsigned d0) const;
  MixtureOfGaussians marginal(unsigned d0, unsigned d1) const;
  MixtureOfGaussians marginal(unsigned d0, unsigned d1, unsigned d2) const;
  // Mean and per-coordinate variance of the whole mixture; empty without components.
  Array<double> mixtureMean() const;
  Array<double> mixtureVariance() const;
  // Posterior mean of a scalar t for the point z(t) = A [x; t] + b (A is
  // D x (size(x) + 1), b has D entries): one entry; 1 when no component
  // carries weight.
  Array<double> estimateLatent(const Array<double>& x, const Array<double>& A, const Array<double>& b) const;

  Array<double> variances;
  Normal unitNormal;

 private:
  struct Component {
    double weight;
    std::vector<double> mean, variance;
  };
  Component component(unsigned k) const;
  Component component(double w, const Array<double>& mean, const Array<double>& variances) const;
  void setComponents(const std::vector<Component>& components, bool normalize);
  std::vector<Component> allComponents() const;
  void addOne(const Component& c, bool normalize);
  double draw01() { return MixtureModel<double>::rng->uniform(); }
  void accumulateRoughnessGradient(Array<double>& gw, Array<double>& gm, Array<double>& gs, bool softmax) const;
  // Index of the cluster with the most (largest) or fewest elements.
  static unsigned extremeCluster(const std::vector<Array<double>>& clusters, bool largest);
  struct Moments;
  // E-step sums over the rows, last to first.
  Moments expectation(const Array<double>& data, double power) const;
  // Responsibilities of x into r; returns the normaliser (floored).
  double responsibilities(const Array<double>& x, double power, std::vector<double>& r) const;
  void maximization(const Moments& m, unsigned n, double varianceFloor, double relaxation);
  [[nodiscard]] bool runEm(const Array<double>& data, double tol, unsigned maxIter, double varianceFloor,
                           double relaxation, double power);
  void fitSingleComponent(const Array<double>& data);
  // Runs iteration (returning its log-likelihood) until converged or
  // maxIter times, then normalises the weights; true when converged.
  [[nodiscard]] bool iterateEm(double tol, unsigned maxIter, const std::function<double()>& iteration);
  // One EM iteration's convergence test; updates previous.
  static bool converged(double logL, double& previous, double tol);
  // sum_k c_k·term(k, d) / sum_k c_k for the trailing coordinates d, with
  // c_k = w_k·p_k(x).
  Array<double> conditionalAverage(const Array<double>& x,
                                   const std::function<double(unsigned, unsigned)>& term) const;
};

// "%1.16g" with an exponent written as " 10^(...)".
void writeMathematicaNumber(std::ostream& out, double value);
