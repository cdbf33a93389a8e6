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

  // The trailing D - n coordinates given the leading n = size(x); all throw
  // 1 unless n < D.
  Array<double> conditionalMean(const Array<double>& x) const;
  Array<double> conditionalVariance(const Array<double>& x) const;
  MixtureOfGaussians conditional(const Array<double>& x) const;
  // Conditional means of one input vector or of every row.
  virtual void predict(const Array<double>& inputs, Array<double>& outputs) const;
  // Squared prediction error: per row, averaged over rows for a table.
  double meanSquaredError(const Array<double>& inputs, const Array<double>& targets) const;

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
  // sum_k c_k·term(k, d) / sum_k c_k for the trailing coordinates d, with
  // c_k = w_k·p_k(x).
  Array<double> conditionalAverage(const Array<double>& x,
                                   const std::function<double(unsigned, unsigned)>& term) const;
};

// "%1.16g" with an exponent written as " 10^(...)".
void writeMathematicaNumber(std::ostream& out, double value);
