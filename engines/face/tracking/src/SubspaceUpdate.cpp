#include "face/tracking/SubspaceUpdate.h"

#include <cmath>
#include <utility>

#include "face/tracking/HouseholderQR.h"
#include "face/tracking/TrackerHelpers.h"

namespace Calder {

namespace {

// Writes an N x 1 column into a matrix of the mean's shape, column after column.
template <typename T>
MatInt ToMeanShape(const MatrixM<T>& column, const MatInt& shape) {
  MatInt result(shape.rows_, shape.cols_);
  for (int c = 0; c < shape.cols_; ++c)
    for (int r = 0; r < shape.rows_; ++r) result[r][c] = static_cast<int32_t>(column[c * shape.rows_ + r][0]);
  return result;
}

void FirstBatch(const MatInt& batch, const MatInt& mean, MatFloat& newBasis, MatInt& newSingularValues,
                MatInt& newMean) {
  const int n = batch.rows_, m = batch.cols_;
  if (m == 1) {
    newMean = ToMeanShape(batch, mean);
    newBasis = MatFloat(n, 1, 0.0f);
    if (n > 0) newBasis[0][0] = 1.0f;
    return;
  }
  const MatInt mu = Calder::mean(batch, 2);
  MatInt centred(n, m);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < m; ++k) centred[i][k] = batch[i][k] - mu[i][0];
  svd(centred, newBasis, newSingularValues);
  newMean = ToMeanShape(mu, mean);
}

// The batch about its mean, plus a column of the mean shift weighted by the
// old sample count; updatedMean gets the mean of old and new samples, the
// old ones weighed by weight.
MatFloat CentredWithMeanShift(const MatInt& batch, const MatInt& mean, float sampleCount, float weight,
                              MatFloat& updatedMean) {
  const int n = batch.rows_, m = batch.cols_;
  MatFloat mu(n, 1, 0.0f);
  for (int i = 0; i < n; ++i) {
    float sum = 0.0f;
    for (int k = 0; k < m; ++k) sum += static_cast<float>(batch[i][k]);
    mu[i][0] = sum / static_cast<float>(m);
  }
  const float n0 = sampleCount;
  const float c = std::sqrt(static_cast<float>(m) * n0 / (static_cast<float>(m) + n0));
  MatFloat x(n, m + 1);
  updatedMean = MatFloat(n, 1);
  for (int i = 0; i < n; ++i) {
    const float old = static_cast<float>(mean[i % mean.rows_][i / mean.rows_]);
    for (int k = 0; k < m; ++k) x[i][k] = static_cast<float>(batch[i][k]) - mu[i][0];
    x[i][m] = c * (old - mu[i][0]);
    updatedMean[i][0] = (weight * old + static_cast<float>(m) * mu[i][0]) / (static_cast<float>(m) + weight);
  }
  return x;
}

// X split into its part inside the old basis (P) and outside it (E): q gets
// the basis extended by E's orthonormal columns, the result is the small
// matrix [forgetting * S, P; 0, Qe^T E] whose decomposition updates it.
MatFloat ExtendedSystem(const MatFloat& basis, const MatInt& singularValues, float forgetting, const MatFloat& x,
                        MatFloat& q) {
  const int n = x.rows_, m = x.cols_ - 1, b = basis.cols_;
  MatFloat p(b, m + 1), inside(n, m + 1);
  matMult(transpose(basis), x, p);
  matMult(basis, p, inside);
  const MatFloat e = x - inside;
  MatFloat qe;
  HouseholderQR(e).GetQ(qe);
  q = catMat(basis, qe, 2);
  MatFloat eInQe(m + 1, m + 1);
  matMult(transpose(qe), e, eInQe);

  const int size = b + m + 1;
  MatFloat r(size, size, 0.0f);
  for (int i = 0; i < b; ++i) {
    // A first batch of one patch leaves no singular value behind its basis column: it weighs 0.
    const int32_t value = i < singularValues.rows_ ? singularValues[i][0] : 0;
    r[i][i] = forgetting * static_cast<float>(value);
    for (int k = 0; k <= m; ++k) r[i][b + k] = p[i][k];
  }
  for (int i = 0; i <= m; ++i)
    for (int k = 0; k <= m; ++k) r[b + i][b + k] = eInQe[i][k];
  return r;
}

// The decomposition of r, without the directions of less than 1e-6 of its
// energy, turned back into the extended basis q.
void KeepSignificantDirections(const MatFloat& r, const MatFloat& q, MatFloat& newBasis, MatInt& newSingularValues) {
  MatFloat ur;
  MatInt s;
  svd(r, ur, s);
  float energy = 0.0f;
  for (int i = 0; i < s.rows_; ++i) energy += static_cast<float>(s[i][0]) * static_cast<float>(s[i][0]);
  const float cutoff = 1e-6f * energy;
  int kept = 0;
  for (int i = 0; i < s.rows_; ++i)
    if (static_cast<float>(s[i][0]) * static_cast<float>(s[i][0]) >= cutoff) ++kept;
  MatFloat keptColumns(r.rows_, kept);
  newSingularValues = MatInt(kept, 1);
  for (int i = 0, col = 0; i < s.rows_; ++i) {
    if (static_cast<float>(s[i][0]) * static_cast<float>(s[i][0]) < cutoff) continue;
    newSingularValues[col][0] = s[i][0];
    SetCol(ur, i, keptColumns, col);
    ++col;
  }
  MatFloat result(q.rows_, kept);
  matMult(q, keptColumns, result);
  newBasis = std::move(result);
}

}  // namespace

void updateSubspace(MatInt batch, MatFloat basis, MatInt singularValues, MatInt mean, float sampleCount,
                    float forgetting, MatFloat& newBasis, MatInt& newSingularValues, MatInt& newMean,
                    float& newSampleCount) {
  const int n = batch.rows_, m = batch.cols_;
  newSampleCount = static_cast<float>(m);
  if (basis.rows_ == 0) {
    FirstBatch(batch, mean, newBasis, newSingularValues, newMean);
    return;
  }
  if (basis.rows_ != n || mean.Count() != n) TrackerError("Matrix size mismatch!");

  const float weight = forgetting * sampleCount;
  MatFloat updatedMean;
  const MatFloat x = CentredWithMeanShift(batch, mean, sampleCount, weight, updatedMean);
  newMean = ToMeanShape(updatedMean, mean);
  newSampleCount = static_cast<float>(m) + weight;

  MatFloat q;
  const MatFloat r = ExtendedSystem(basis, singularValues, forgetting, x, q);
  KeepSignificantDirections(r, q, newBasis, newSingularValues);
}

void updateSubspace(const MatInt& batch, SubspaceModel& model, float forgetting) {
  updateSubspace(batch, model.basis, model.singularValues, model.mean, model.sampleCount, forgetting, model.basis,
                 model.singularValues, model.mean, model.sampleCount);
}

}  // namespace Calder
