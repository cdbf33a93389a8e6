/*
 * Factors a matrix by Householder reflections and rebuilds its orthonormal factor on request. The
 * constructor leaves the reflection vector of column k in qr_ from the diagonal down. GetQ applies
 * these vectors to unit columns from the last to the first, and leaves the stored factors
 * unchanged.
 */
#include "face/tracking/HouseholderQR.h"

#include <cmath>

namespace Calder {

HouseholderQR::HouseholderQR(const MatFloat& a) : m_(a.rows_), n_(a.cols_) {
  // Q has a row for every column's reflection; fewer rows would write past it.
  if (a.rows_ < a.cols_) TrackerError("HouseholderQR: rows < cols");
  qr_ = a;
  rDiag_.resize(1, n_);
  for (int k = 0; k < n_; ++k) {
    float nrm = 0.0f;
    for (int i = k; i < m_; ++i) nrm = std::hypotf(nrm, qr_[i][k]);
    if (nrm != 0.0f) {
      // With the diagonal's own sign, the scaled diagonal lies in 0..1 and adding 1 cannot cancel
      // it. A column (3, 4) has nrm 5, the vector (1.6, 0.8) and -5 in rDiag_.
      if (qr_[k][k] < 0.0f) nrm = -nrm;
      for (int i = k; i < m_; ++i) qr_[i][k] /= nrm;
      qr_[k][k] += 1.0f;
      for (int j = k + 1; j < n_; ++j) {
        float s = 0.0f;
        for (int i = k; i < m_; ++i) s += qr_[i][k] * qr_[i][j];
        s = -s / qr_[k][k];
        for (int i = k; i < m_; ++i) qr_[i][j] += s * qr_[i][k];
      }
    }
    rDiag_[0][k] = -nrm;
  }
}

void HouseholderQR::GetQ(MatFloat& out) const {
  out = MatFloat(m_, n_);
  for (int k = n_ - 1; k >= 0; --k) {
    for (int i = 0; i < m_; ++i) out[i][k] = 0.0f;
    out[k][k] = 1.0f;
    // A zero here marks a column that was zero from row k down, so no reflection was stored and
    // dividing by it must be avoided.
    if (qr_[k][k] == 0.0f) continue;
    for (int j = k; j < n_; ++j) {
      float s = 0.0f;
      for (int i = k; i < m_; ++i) s += qr_[i][k] * out[i][j];
      s = -s / qr_[k][k];
      for (int i = k; i < m_; ++i) out[i][j] += s * qr_[i][k];
    }
  }
}

}  // namespace Calder
