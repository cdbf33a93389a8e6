// Radial basis function network: D inputs, K Gaussian basis functions (the
// mixture's components: centre row k, variances row k), M outputs
// y_r = sum_k W(r, k)·phi_k(x) + b_r. Parameters travel as one flat vector:
// bias, output weights row by row, centres row by row, widths sqrt(v) row by
// row. Draws come from the library's generator. One thread at a time.
#pragma once

#include "statistics/MixtureOfGaussians.h"

class RBFN : public MixtureOfGaussians {
 public:
  RBFN(unsigned nInputs, unsigned nOutputs, unsigned nCentres);
  RBFN(const RBFN&) = default;
  ~RBFN() override = default;

  unsigned numInputs() const { return dimension(); }
  unsigned numOutputs() const { return bias.size(); }
  unsigned numCentres() const { return numComponents(); }
  // P = M + M·K + 2·K·D.
  unsigned numParameters() const;

  // Resizes weights, bias, centres and variances without keeping values.
  void setComponentCount(unsigned k, bool keep) override;
  void getParameters(Array<double>& p) const;
  // Throws 1 when p holds fewer than numParameters() values.
  void setParameters(const Array<double>& p);

  // phi_k(x) = exp(-sum_d (x_d - mu_kd)^2 / v_kd / 2); throws 1 when x has
  // fewer than D values.
  virtual void basisActivations(const Array<double>& x, Array<double>& phi) const;
  // One input vector gives M outputs; N x D rows give N x M. Throws 1 for
  // inputs shorter than D.
  void predict(const Array<double>& inputs, Array<double>& outputs) const override;

  using MixtureOfGaussians::initializeFromData;
  // k-means centres for the inputs, then the least-squares output layer.
  void initializeFromData(const Array<double>& inputs, const Array<double>& targets) override;
  void fitOutputLayer(const Array<double>& inputs, const Array<double>& targets);
  void randomizeOutputLayer(double low, double high);
  void addCenter(const Array<double>& weightColumn, const Array<double>& centre, const Array<double>& variances);
  void removeCenter(unsigned k);
  // A random new centre (inside [lower, upper], or the inputs' range when
  // either is empty) whose output weights fit the current residual by the
  // new basis function alone.
  void addCenterFromResidual(const Array<double>& inputs, const Array<double>& targets, const Array<double>& lower,
                             const Array<double>& upper);

  // M x P derivatives of the outputs at x.
  void jacobian(const Array<double>& x, Array<double>& jac) const;
  // Squared error (mean over rows for a table) and its gradient.
  double errorGradient(const Array<double>& inputs, const Array<double>& targets, Array<double>& grad) const;

  // Sum over outputs of the roughness with output row r as mixture weights
  // (the weights keep the last row), and its gradient in parameter order.
  double outputRoughness();
  void outputRoughnessGradient(Array<double>& grad);

  void informationMatrix(const Array<double>& inputs, const Array<double>& targets, Array<double>& h) const;
  void parameterCovariance(const Array<double>& inputs, const Array<double>& targets, Array<double>& c,
                           Array<double>& q, double& mse) const;
  double totalPredictionVariance(const Array<double>& inputs, const Array<double>& targets) const;
  double predictionVariance(const Array<double>& x, const Array<double>& c) const;
  double varianceRatio(const Array<double>& x, const Array<double>& a, const Array<double>& b, double lambda) const;

  Array<double> outputWeights;
  Array<double> bias;

 private:
  void useOutputRowAsWeights(unsigned r);
  void predictOne(const Array<double>& x, Array<double>& out) const;
  Array<double> flatJacobian(const Array<double>& x) const;
  // (sum_n j_n j_n^T) / mse and sum_n j_n over the rows of inputs.
  Array<double> jacobianMoments(const Array<double>& inputs, const Array<double>& targets, Array<double>& sum,
                                double& mse) const;
};

// Contracts the last index of a with the first index of b.
Array<double> dot(const Array<double>& a, const Array<double>& b);
// Sum of a[i]·b[i] over a's elements, from the last to the first.
double dotProduct(const Array<double>& a, const Array<double>& b);
double trace(const Array<double>& a);
