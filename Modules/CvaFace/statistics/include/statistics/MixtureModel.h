// Abstract finite mixture p(x) = Σ_k w_k·p_k(x): owns the weights and what
// follows from them and a component density (posteriors, component draws,
// data likelihoods, the EM auxiliary function, assignment entropy). Copies
// share the generator. One thread at a time.
#pragma once

#include "statistics/Array.h"
#include "statistics/RandomVar.h"

template <class T>
class MixtureModel;

template <>
class MixtureModel<double> : public RandomVector<double> {
 public:
  MixtureModel(unsigned k, RNG* generator);
  MixtureModel(const MixtureModel&) = default;
  ~MixtureModel() override = default;

  double density(const Array<double>& x) const override;
  virtual double componentDensity(const Array<double>& x, unsigned k) const = 0;
  virtual void setComponentCount(unsigned k, bool keep);
  virtual void normalizeWeights();
  virtual void randomizeWeights();

  unsigned numComponents() const { return weights.size(); }
  double weight(unsigned i) const { return weights[i]; }

  double posterior(unsigned k, const Array<double>& x) const;
  // All posteriors of x; all 0 when every weighted density is 0.
  void posteriors(const Array<double>& x, Array<double>& r) const;

  // Each draws one uniform value; all throw 1 without components.
  unsigned drawComponent();
  unsigned randomComponent();
  unsigned drawPosteriorComponent(const Array<double>& x);

  double logDensity(const Array<double>& data) const;
  double logDensity(const Array<double>& inputs, const Array<double>& outputs) const;
  double dataLogLikelihood(const Array<double>& data) const;
  double dataLogLikelihood(const Array<double>& inputs, const Array<double>& outputs) const;
  double conditionalLogLikelihood(const Array<double>& outputs, const Array<double>& inputs) const;
  double expectedLogLikelihood(const Array<double>& data, const MixtureModel& reference) const;
  double assignmentEntropy(const Array<double>& data) const;
  double normalizedAssignmentEntropy(const Array<double>& data) const;
  double normalizedAssignmentEntropy(const Array<double>& inputs, const Array<double>& outputs) const;

  Uniform unitUniform;
  Array<double> weights;

 protected:
  void requireComponents() const {
    if (weights.size() == 0) throw 1;
  }
};

// Rows of a followed by rows of b (tables), or a's elements then b's.
void joinColumns(const Array<double>& a, const Array<double>& b, Array<double>& out);
