#include "face/tracking/TrackerSVD.h"

#include <cmath>
#include <vector>

namespace Calder {
namespace {

constexpr int kPassLimit = 30;

float WithSignOf(float a, float b) { return b >= 0.0f ? std::fabs(a) : -std::fabs(a); }

}  // namespace

float hypotenuse(float a, float b) {
  const float absA = std::fabs(a), absB = std::fabs(b);
  if (absA > absB) {
    const float r = absB / absA;
    return absA * std::sqrt(1.0f + r * r);
  }
  if (absB == 0.0f) return 0.0f;
  const float r = absA / absB;
  return absB * std::sqrt(1.0f + r * r);
}

TrackerSVD::TrackerSVD(const MatFloat& a) : TrackerSVD(a, kPassLimit) {}

TrackerSVD::TrackerSVD(const MatFloat& a, int passLimit)
    : m(a.rows_), n(a.cols_), u(a), v(a.cols_, a.cols_), w(a.cols_, 0.0f), passLimit_(passLimit) {
  factorize();
  sortDescending();
}

void TrackerSVD::factorize() {
  std::vector<float> rv1(n > 0 ? n : 0);
  const float anorm = bidiagonalise(rv1);
  accumulateRight(rv1);
  accumulateLeft();
  diagonalise(rv1, anorm);
}

// Householder reduction to bidiagonal form: the diagonal goes to w, the
// superdiagonal to rv1. Returns the largest |w[i]| + |rv1[i]|.
float TrackerSVD::bidiagonalise(std::vector<float>& rv1) {
  float anorm = 0.0f, rowScaled = 0.0f;
  for (int i = 0; i < n; ++i) {
    rv1[i] = rowScaled;
    w[i] = reduceColumn(i);
    rowScaled = reduceRow(i, rv1);
    const float size = std::fabs(w[i]) + std::fabs(rv1[i]);
    if (size > anorm) anorm = size;
  }
  return anorm;
}

// Left reflection that clears column i below the diagonal.
float TrackerSVD::reduceColumn(int i) {
  float g = 0.0f, s = 0.0f, scale = 0.0f, f, h;
  const int l = i + 2;
  if (i < m) {
    for (int k = i; k < m; ++k) scale += std::fabs(u[k][i]);
    if (scale != 0.0f) {
      for (int k = i; k < m; ++k) {
        u[k][i] /= scale;
        s += u[k][i] * u[k][i];
      }
      f = u[i][i];
      g = -WithSignOf(std::sqrt(s), f);
      h = f * g - s;
      u[i][i] = f - g;
      for (int j = l - 1; j < n; ++j) {
        s = 0.0f;
        for (int k = i; k < m; ++k) s += u[k][i] * u[k][j];
        f = s / h;
        for (int k = i; k < m; ++k) u[k][j] += f * u[k][i];
      }
      for (int k = i; k < m; ++k) u[k][i] *= scale;
    }
  }
  return scale * g;
}

// Right reflection that clears row i right of the superdiagonal.
float TrackerSVD::reduceRow(int i, std::vector<float>& rv1) {
  float g = 0.0f, s = 0.0f, scale = 0.0f, f, h;
  const int l = i + 2;
  if (i + 1 <= m && i + 1 != n) {
    for (int k = l - 1; k < n; ++k) scale += std::fabs(u[i][k]);
    if (scale != 0.0f) {
      for (int k = l - 1; k < n; ++k) {
        u[i][k] /= scale;
        s += u[i][k] * u[i][k];
      }
      f = u[i][l - 1];
      g = -WithSignOf(std::sqrt(s), f);
      h = f * g - s;
      u[i][l - 1] = f - g;
      for (int k = l - 1; k < n; ++k) rv1[k] = u[i][k] / h;
      for (int j = l - 1; j < m; ++j) {
        s = 0.0f;
        for (int k = l - 1; k < n; ++k) s += u[j][k] * u[i][k];
        for (int k = l - 1; k < n; ++k) u[j][k] += s * rv1[k];
      }
      for (int k = l - 1; k < n; ++k) u[i][k] *= scale;
    }
  }
  return scale * g;
}

// Right-hand transformations into v.
void TrackerSVD::accumulateRight(const std::vector<float>& rv1) {
  float g = 0.0f, s;
  int l = 0;
  for (int i = n - 1; i >= 0; --i) {
    if (i < n - 1) {
      if (g != 0.0f) {
        for (int j = l; j < n; ++j) v[j][i] = (u[i][j] / u[i][l]) / g;
        for (int j = l; j < n; ++j) {
          s = 0.0f;
          for (int k = l; k < n; ++k) s += u[i][k] * v[k][j];
          for (int k = l; k < n; ++k) v[k][j] += s * v[k][i];
        }
      }
      for (int j = l; j < n; ++j) v[i][j] = v[j][i] = 0.0f;
    }
    v[i][i] = 1.0f;
    g = rv1[i];
    l = i;
  }
}

// Left-hand transformations into u.
void TrackerSVD::accumulateLeft() {
  float g, s, f;
  for (int i = (m < n ? m : n) - 1; i >= 0; --i) {
    const int l = i + 1;
    g = w[i];
    for (int j = l; j < n; ++j) u[i][j] = 0.0f;
    if (g != 0.0f) {
      g = 1.0f / g;
      for (int j = l; j < n; ++j) {
        s = 0.0f;
        for (int k = l; k < m; ++k) s += u[k][i] * u[k][j];
        f = (s / u[i][i]) * g;
        for (int k = i; k < m; ++k) u[k][j] += f * u[k][i];
      }
      for (int j = i; j < m; ++j) u[j][i] *= g;
    } else {
      for (int j = i; j < m; ++j) u[j][i] = 0.0f;
    }
    u[i][i] += 1.0f;
  }
}

// Diagonalisation of the bidiagonal form, one value at a time.
void TrackerSVD::diagonalise(std::vector<float>& rv1, float anorm) {
  const float tiny = eps * anorm;
  for (int k = n - 1; k >= 0; --k) {
    for (int pass = 0; pass < passLimit_; ++pass) {
      int l = k, nm = 0;
      if (findSplit(k, rv1, tiny, l, nm)) cancelSuperdiagonal(l, k, nm, rv1, tiny);
      const float z = w[k];
      if (l == k) {
        if (z < 0.0f) {
          w[k] = -z;
          for (int j = 0; j < n; ++j) v[j][k] = -v[j][k];
        }
        break;
      }
      if (pass == passLimit_ - 1) TrackerError("no convergence in 30 svdcmp iterations");
      shiftedQrStep(l, k, z, rv1);
    }
  }
}

// Looks down from k for a negligible superdiagonal (l) or diagonal (nm = l - 1)
// element. True when rv1[l] must still be cancelled.
bool TrackerSVD::findSplit(int k, const std::vector<float>& rv1, float tiny, int& l, int& nm) const {
  for (l = k; l >= 0; --l) {
    nm = l - 1;
    if (l == 0 || std::fabs(rv1[l]) <= tiny) return false;
    if (std::fabs(w[nm]) <= tiny) return true;
  }
  return true;
}

// Givens rotations that zero rv1[l..k] when w[nm] is negligible.
void TrackerSVD::cancelSuperdiagonal(int l, int k, int nm, std::vector<float>& rv1, float tiny) {
  float c = 0.0f, s = 1.0f, f, g, h, y, z;
  for (int i = l; i < k + 1; ++i) {
    f = s * rv1[i];
    rv1[i] = c * rv1[i];
    if (std::fabs(f) <= tiny) break;
    g = w[i];
    h = hypotenuse(f, g);
    w[i] = h;
    h = 1.0f / h;
    c = g * h;
    s = -f * h;
    for (int j = 0; j < m; ++j) {
      y = u[j][nm];
      z = u[j][i];
      u[j][nm] = y * c + z * s;
      u[j][i] = z * c - y * s;
    }
  }
}

// One implicit QR sweep over w[l..k] with the shift from the trailing 2x2 block.
void TrackerSVD::shiftedQrStep(int l, int k, float z, std::vector<float>& rv1) {
  float c, s, f, g, h, x, y;
  x = w[l];
  const int nm = k - 1;
  y = w[nm];
  g = rv1[nm];
  h = rv1[k];
  f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0f * h * y);
  g = hypotenuse(f, 1.0f);
  f = ((x - z) * (x + z) + h * ((y / (f + WithSignOf(g, f))) - h)) / x;
  c = s = 1.0f;
  for (int j = l; j <= nm; ++j) {
    const int i = j + 1;
    g = rv1[i];
    y = w[i];
    h = s * g;
    g = c * g;
    z = hypotenuse(f, h);
    rv1[j] = z;
    c = f / z;
    s = h / z;
    f = x * c + g * s;
    g = g * c - x * s;
    h = y * s;
    y *= c;
    for (int jj = 0; jj < n; ++jj) {
      x = v[jj][j];
      z = v[jj][i];
      v[jj][j] = x * c + z * s;
      v[jj][i] = z * c - x * s;
    }
    z = hypotenuse(f, h);
    w[j] = z;
    if (z != 0.0f) {
      z = 1.0f / z;
      c = f * z;
      s = h * z;
    }
    f = c * g + s * y;
    x = c * y - s * g;
    for (int jj = 0; jj < m; ++jj) {
      y = u[jj][j];
      z = u[jj][i];
      u[jj][j] = y * c + z * s;
      u[jj][i] = z * c - y * s;
    }
  }
  rv1[l] = 0.0f;
  rv1[k] = f;
  w[k] = x;
}

void TrackerSVD::sortDescending() {
  std::vector<float> su(m > 0 ? m : 0), sv(n > 0 ? n : 0);
  int inc = 1;
  do {
    inc = inc * 3 + 1;
  } while (inc <= n);
  do {
    inc /= 3;
    for (int i = inc; i < n; ++i) {
      const float sw = w[i];
      for (int k = 0; k < m; ++k) su[k] = u[k][i];
      for (int k = 0; k < n; ++k) sv[k] = v[k][i];
      int j = i;
      while (w[j - inc] < sw) {
        w[j] = w[j - inc];
        for (int k = 0; k < m; ++k) u[k][j] = u[k][j - inc];
        for (int k = 0; k < n; ++k) v[k][j] = v[k][j - inc];
        j -= inc;
        if (j < inc) break;
      }
      w[j] = sw;
      for (int k = 0; k < m; ++k) u[k][j] = su[k];
      for (int k = 0; k < n; ++k) v[k][j] = sv[k];
    }
  } while (inc > 1);
  for (int k = 0; k < n; ++k) {
    int negatives = 0;
    for (int i = 0; i < m; ++i)
      if (u[i][k] < 0.0f) ++negatives;
    for (int j = 0; j < n; ++j)
      if (v[j][k] < 0.0f) ++negatives;
    if (negatives > (m + n) / 2) {
      for (int i = 0; i < m; ++i) u[i][k] = -u[i][k];
      for (int j = 0; j < n; ++j) v[j][k] = -v[j][k];
    }
  }
}

}  // namespace Calder
