// QR factorisation of an m x n float matrix (m >= n) by Householder
// reflections: the reflection vectors stay below the diagonal, R above it and
// R's diagonal apart. Fewer rows than columns report "HouseholderQR: rows < cols".
#pragma once

#include "face/tracking/TrackerNRMatrix.h"

namespace Calder {

class HouseholderQR {
 public:
  explicit HouseholderQR(const MatFloat& a);

  // out becomes a fresh m x n matrix holding the first n columns of Q.
  void GetQ(MatFloat& out) const;

  // Reflection vectors on and below the diagonal, R above it.
  const MatFloat& Factor() const { return qr_; }
  // 1 x n: the diagonal of R (0 where a column had nothing to reflect).
  const MatFloat& RDiagonal() const { return rDiag_; }

 private:
  int m_;
  int n_;
  MatFloat qr_;
  MatFloat rDiag_;
};

}  // namespace Calder
