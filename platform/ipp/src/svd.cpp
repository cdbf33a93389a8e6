// Singular value decomposition: one-sided Jacobi rotations in double for
// general matrices (each sweep visits every column pair once; the sweep
// count is the iteration bound), the symmetric eigen-solver for symmetric ones.
#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "matrix_map.h"

namespace platform::ipp {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;
using detail::CheckMatrix;
using detail::Load;
using detail::Store;

struct Decomposition {
  MatrixXd u;
  VectorXd w;
  MatrixXd v;
  bool converged = true;
};

// Rotates column pairs of `u` until they are orthogonal; v collects the rotations.
Decomposition Jacobi(const MatrixXd& a, int maxSweeps) {
  const int n = static_cast<int>(a.cols());
  const double eps = std::numeric_limits<double>::epsilon();
  Decomposition d{a, VectorXd(n), MatrixXd::Identity(n, n), false};
  for (int sweep = 0; sweep < maxSweeps && !d.converged; ++sweep) {
    d.converged = true;
    for (int p = 0; p < n - 1; ++p) {
      for (int q = p + 1; q < n; ++q) {
        double alpha = d.u.col(p).squaredNorm();
        double beta = d.u.col(q).squaredNorm();
        double gamma = d.u.col(p).dot(d.u.col(q));
        if (gamma == 0 || std::fabs(gamma) <= eps * std::sqrt(alpha * beta)) continue;
        d.converged = false;
        double zeta = (beta - alpha) / (2 * gamma);
        double t = std::copysign(1.0, zeta) / (std::fabs(zeta) + std::sqrt(1 + zeta * zeta));
        double c = 1 / std::sqrt(1 + t * t), s = c * t;
        for (MatrixXd* m : {&d.u, &d.v}) {
          VectorXd cp = m->col(p);
          m->col(p) = c * cp - s * m->col(q);
          m->col(q) = s * cp + c * m->col(q);
        }
      }
    }
  }
  if (n < 2) d.converged = true;
  for (int j = 0; j < n; ++j) d.w(j) = d.u.col(j).norm();
  // Directions of singular values at round-off level are noise: CompleteBasis replaces them.
  double tiny = (n > 0 ? d.w.maxCoeff() : 0) * n * eps;
  for (int j = 0; j < n; ++j) {
    if (d.w(j) > tiny) {
      d.u.col(j) /= d.w(j);
    } else {
      d.u.col(j).setZero();
    }
  }
  return d;
}

Decomposition Symmetric(const MatrixXd& a) {
  Eigen::SelfAdjointEigenSolver<MatrixXd> solver(a);
  const int n = static_cast<int>(a.cols());
  Decomposition d{solver.eigenvectors(), solver.eigenvalues().cwiseAbs(), solver.eigenvectors(),
                  solver.info() == Eigen::Success};
  // Round-off leaves tiny negative eigenvalues on singular covariances; only
  // clearly negative ones make u differ from v.
  double scale = d.w.size() > 0 ? d.w.maxCoeff() : 0;
  double tolerance = n * std::numeric_limits<double>::epsilon() * scale * 16;
  for (int j = 0; j < n; ++j)
    if (solver.eigenvalues()(j) < -tolerance) d.u.col(j) = -d.u.col(j);
  return d;
}

// Columns of u for zero singular values: completed to an orthonormal set.
void CompleteBasis(Decomposition& d) {
  const int m = static_cast<int>(d.u.rows()), n = static_cast<int>(d.u.cols());
  int next = 0;
  for (int j = 0; j < n; ++j) {
    if (std::fabs(d.u.col(j).norm() - 1) < 1e-6) continue;
    while (next < m) {
      VectorXd e = VectorXd::Unit(m, next++);
      for (int k = 0; k < n; ++k)
        if (k != j && d.u.col(k).norm() > 0.5) e -= d.u.col(k).dot(e) * d.u.col(k);
      if (e.norm() > 1e-3) {
        d.u.col(j) = e.normalized();
        break;
      }
    }
  }
}

void SortDescending(Decomposition& d) {
  std::vector<int> order(static_cast<std::size_t>(d.w.size()));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return d.w(a) > d.w(b); });
  Decomposition s{MatrixXd(d.u.rows(), d.u.cols()), VectorXd(d.w.size()), MatrixXd(d.v.rows(), d.v.cols()),
                  d.converged};
  for (std::size_t j = 0; j < order.size(); ++j) {
    s.u.col(j) = d.u.col(order[j]);
    s.w(j) = d.w(order[j]);
    s.v.col(j) = d.v.col(order[j]);
  }
  d = std::move(s);
}

}  // namespace

IppStatus Svd(MatrixView<const double> a, MatrixView<double> u, double* w, MatrixView<double> v,
              int maxIterations) {
  for (IppStatus s : {CheckMatrix(a), CheckMatrix(u), CheckMatrix(v)})
    if (s != kOk) return s;
  if (a.rows < a.cols || a.cols == 0) return kErrSize;
  if (u.rows != a.rows || u.cols != a.cols || v.rows != a.cols || v.cols != a.cols) return kErrSizeMismatch;
  if (w == nullptr) return kErrNullPointer;
  if (maxIterations < 1) return kErrBadArgument;
  MatrixXd m = Load(a);
  if (!m.allFinite()) return kErrNotFinite;
  bool symmetric = m.rows() == m.cols() && m == m.transpose();
  Decomposition d = symmetric ? Symmetric(m) : Jacobi(m, maxIterations);
  CompleteBasis(d);
  SortDescending(d);
  Store(d.u, u);
  Store(d.v, v);
  for (int j = 0; j < a.cols; ++j) w[j] = d.w(j);
  return d.converged ? kOk : kWarnNoConvergence;
}

}  // namespace platform::ipp
