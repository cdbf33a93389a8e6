#include <cfloat>
#include <cmath>
#include <iostream>

#include "statistics/Minimize.h"

namespace {

constexpr double kGold = 1.618034;
constexpr double kGrowthLimit = 100.0;
constexpr double kTiny = 1e-20;
constexpr double kRelativeTolerance = 2e-4;
constexpr double kAbsoluteTolerance = 1e-10;
constexpr unsigned kMaxBrentIterations = 100;

// |a| with the sign of b, positive when b is 0.
double withSign(double a, double b) { return b >= 0 ? std::fabs(a) : -std::fabs(a); }
// The larger of a and b; b when a is NaN.
double larger(double a, double b) { return a > b ? a : b; }

double lineSearchDotOf(const Array<double>& a, const Array<double>& b) {
  double sum = 0.0;
  for (unsigned i = 0; i < a.size(); ++i) sum += a[i] * b[i];
  return sum;
}

// phi(t) = f(x + t·d) and its derivative, through one work point.
class LineFunction {
 public:
  LineFunction(const Array<double>& x, const Array<double>& d, const Objective& f, const Gradient* df = nullptr)
      : x(x), d(d), f(f), df(df), point(x), gradient(x) {}

  double operator()(double t) {
    moveTo(t);
    return f(point);
  }
  double slope(double t) {
    moveTo(t);
    (*df)(point, gradient);
    return lineSearchDotOf(gradient, d);
  }

 private:
  void moveTo(double t) {
    for (unsigned i = 0; i < x.size(); ++i) point[i] = x[i] + t * d[i];
  }

  const Array<double>& x;
  const Array<double>& d;
  const Objective& f;
  const Gradient* df;
  Array<double> point;
  Array<double> gradient;
};

struct Bracket {
  double a, b, c;
  double fa, fb, fc;
};

// A bracket a, b, c with f(b) below f(a) and f(c), grown from the steps 0 and 1.
Bracket bracketMinimum(LineFunction& phi, double f0) {
  Bracket k{0.0, 1.0, 0.0, f0, phi(1.0), 0.0};
  if (k.fb > k.fa) {
    std::swap(k.a, k.b);
    std::swap(k.fa, k.fb);
  }
  k.c = k.b + kGold * (k.b - k.a);
  k.fc = phi(k.c);
  while (k.fb > k.fc) {
    const double r = (k.b - k.a) * (k.fb - k.fc), q = (k.b - k.c) * (k.fb - k.fa);
    double u = k.b - ((k.b - k.c) * q - (k.b - k.a) * r) / (2.0 * withSign(larger(std::fabs(q - r), kTiny), q - r));
    const double ulim = k.b + kGrowthLimit * (k.c - k.b);
    double fu;
    if ((k.b - u) * (u - k.c) > 0.0) {
      fu = phi(u);
      if (fu < k.fc) return Bracket{k.b, u, k.c, k.fb, fu, k.fc};
      if (fu > k.fb) return Bracket{k.a, k.b, u, k.fa, k.fb, fu};
      u = k.c + kGold * (k.c - k.b);
      fu = phi(u);
    } else if ((k.c - u) * (u - ulim) > 0.0) {
      fu = phi(u);
      if (fu < k.fc) {
        k.b = k.c;
        k.c = u;
        u = k.c + kGold * (k.c - k.b);
        k.fb = k.fc;
        k.fc = fu;
        fu = phi(u);
      }
    } else if ((u - ulim) * (ulim - k.c) >= 0.0) {
      u = ulim;
      fu = phi(u);
    } else {
      u = k.c + kGold * (k.c - k.b);
      fu = phi(u);
    }
    k = Bracket{k.b, k.c, u, k.fb, k.fc, fu};
  }
  return k;
}

struct Abscissa {
  double t, value, slope;
};

// Brent's bookkeeping after a trial u: the best x, second best w and
// previous w as v, and the interval [a, b] around x.
void keepBest(const Abscissa& u, Abscissa& x, Abscissa& w, Abscissa& v, double& a, double& b, bool tieReplacesV) {
  if (u.value <= x.value) {
    (u.t >= x.t ? a : b) = x.t;
    v = w;
    w = x;
    x = u;
  } else {
    (u.t < x.t ? a : b) = u.t;
    if (u.value <= w.value || w.t == x.t) {
      v = w;
      w = u;
    } else if (u.value < v.value || (tieReplacesV && u.value == v.value) || v.t == x.t || v.t == w.t) {
      v = u;
    }
  }
}

// Brent's minimisation with derivatives inside a bracket; the best abscissa.
Abscissa derivativeBrent(LineFunction& phi, const Bracket& k) {
  double a = std::min(k.a, k.c), b = std::max(k.a, k.c);
  Abscissa x{k.b, phi(k.b), phi.slope(k.b)};
  Abscissa w = x, v = x;
  double d = 0.0, e = 0.0;
  for (unsigned iteration = 0; iteration < kMaxBrentIterations; ++iteration) {
    const double xm = 0.5 * (a + b), tol1 = kRelativeTolerance * std::fabs(x.t) + kAbsoluteTolerance,
                 tol2 = 2.0 * tol1;
    if (std::fabs(x.t - xm) <= tol2 - 0.5 * (b - a)) return x;
    const double bisection = x.slope >= 0.0 ? a - x.t : b - x.t;
    if (std::fabs(e) > tol1) {
      double d1 = 2.0 * (b - a), d2 = d1;
      if (w.slope != x.slope) d1 = (w.t - x.t) * x.slope / (x.slope - w.slope);
      if (v.slope != x.slope) d2 = (v.t - x.t) * x.slope / (x.slope - v.slope);
      const double u1 = x.t + d1, u2 = x.t + d2;
      const bool ok1 = (a - u1) * (u1 - b) > 0.0 && x.slope * d1 <= 0.0;
      const bool ok2 = (a - u2) * (u2 - b) > 0.0 && x.slope * d2 <= 0.0;
      const double olde = e;
      e = d;
      if (ok1 || ok2) {
        d = ok1 && ok2 ? (std::fabs(d1) < std::fabs(d2) ? d1 : d2) : ok1 ? d1 : d2;
        if (std::fabs(d) <= std::fabs(0.5 * olde)) {
          const double u = x.t + d;
          if (u - a < tol2 || b - u < tol2) d = withSign(tol1, xm - x.t);
        } else {
          d = 0.5 * (e = bisection);
        }
      } else {
        d = 0.5 * (e = bisection);
      }
    } else {
      d = 0.5 * (e = bisection);
    }
    Abscissa u;
    if (std::fabs(d) >= tol1) {
      u.t = x.t + d;
      u.value = phi(u.t);
    } else {
      u.t = x.t + withSign(tol1, d);
      u.value = phi(u.t);
      if (u.value > x.value) return x;
    }
    u.slope = phi.slope(u.t);
    keepBest(u, x, w, v, a, b, false);
  }
  std::cerr << "Too many iterations in routine dbrent" << std::endl;
  return x;
}

// Brent's parabolic interpolation and golden sections inside a bracket.
Abscissa parabolicBrent(LineFunction& phi, const Bracket& k) {
  constexpr double kGoldenSection = 0.381966;
  double a = std::min(k.a, k.c), b = std::max(k.a, k.c);
  Abscissa x{k.b, phi(k.b), 0.0};
  Abscissa w = x, v = x;
  double d = 0.0, e = 0.0;
  for (unsigned iteration = 0; iteration < kMaxBrentIterations; ++iteration) {
    const double xm = 0.5 * (a + b), tol1 = kRelativeTolerance * std::fabs(x.t) + kAbsoluteTolerance,
                 tol2 = 2.0 * tol1;
    if (std::fabs(x.t - xm) <= tol2 - 0.5 * (b - a)) break;
    bool golden = true;
    if (std::fabs(e) > tol1) {
      const double r = (x.t - w.t) * (x.value - v.value);
      double q = (x.t - v.t) * (x.value - w.value);
      double p = (x.t - v.t) * q - (x.t - w.t) * r;
      q = 2.0 * (q - r);
      if (q > 0.0) p = -p;
      q = std::fabs(q);
      const double etemp = e;
      e = d;
      if (!(std::fabs(p) >= std::fabs(0.5 * q * etemp) || p <= q * (a - x.t) || p >= q * (b - x.t))) {
        golden = false;
        d = p / q;
        const double u = x.t + d;
        if (u - a < tol2 || b - u < tol2) d = withSign(tol1, xm - x.t);
      }
    }
    if (golden) {
      e = x.t >= xm ? a - x.t : b - x.t;
      d = kGoldenSection * e;
    }
    Abscissa u{std::fabs(d) >= tol1 ? x.t + d : x.t + withSign(tol1, d), 0.0, 0.0};
    u.value = phi(u.t);
    keepBest(u, x, w, v, a, b, true);
  }
  return x;
}

void moveAlong(Array<double>& x, const Array<double>& d, double t) {
  for (unsigned i = 0; i < x.size(); ++i) x[i] += t * d[i];
}

void stepTo(const Array<double>& x0, const Array<double>& d, double t, Array<double>& x) {
  for (unsigned i = 0; i < x0.size(); ++i) x[i] = x0[i] + t * d[i];
}

}  // namespace

void goldsteinLineSearch(const Array<double>& x0, double f0, const Array<double>& g, const Array<double>& d,
                         Array<double>& x, double& fx, const Objective& f, double rho) {
  constexpr unsigned kMaxTrials = 20;
  constexpr double kSmallest = FLT_MIN;
  const double slope = lineSearchDotOf(g, d);
  double a = 1.0;
  unsigned trials = 1;
  stepTo(x0, d, a, x);
  fx = f(x);
  auto trial = [&](double step) {
    a = step;
    stepTo(x0, d, a, x);
    fx = f(x);
    ++trials;
  };
  while (fx < f0 + (1.0 - rho) * a * slope && trials < kMaxTrials) trial(3.0 * a);
  if (trials == kMaxTrials) std::cerr << "Alpha over flowed!" << std::endl;

  bool first = true;
  double a2 = 0.0, f2 = 0.0;
  while (fx > f0 + rho * a * slope) {
    if (trials == kMaxTrials) {
      std::cerr << "Alpha under flowed!" << std::endl;
      return;
    }
    const double r1 = fx - f0 - slope * a;
    const double quadratic = -slope * a * a / (2.0 * r1);
    double t = quadratic;
    if (!first) {
      const double r2 = f2 - f0 - slope * a2;
      const double p = (r1 / (a * a) - r2 / (a2 * a2)) / (a - a2);
      const double q = (-a2 * r1 / (a * a) + a * r2 / (a2 * a2)) / (a - a2);
      const double disc = q * q - 3.0 * p * slope;
      if (std::fabs(p) > kSmallest && disc > kSmallest) t = (std::sqrt(disc) - q) / (3.0 * p);
      t = std::min(t, 0.5 * a);
    }
    first = false;
    a2 = a;
    f2 = fx;
    trial(larger(t, 0.1 * a));
  }
  if (trials == kMaxTrials) std::cerr << "Alpha under flowed!" << std::endl;
}

void derivativeLineMinimize(Array<double>& x, const Array<double>& d, double& fret, const Objective& f,
                            const Gradient& df) {
  const double f0 = f(x);
  LineFunction phi(x, d, f, &df);
  const Abscissa best = derivativeBrent(phi, bracketMinimum(phi, f0));
  if (best.value < f0) {
    fret = best.value;
    moveAlong(x, d, best.t);
  } else {
    fret = f0;
  }
}

void lnsrch(const Array<double>& xold, double fold, const Array<double>& g, Array<double>& p, Array<double>& x,
            double* f, double stpmax, bool* check, const Objective& func) {
  constexpr double kAlf = 1e-4, kTolX = 1e-7;
  const unsigned n = xold.size();
  *check = false;
  const double length = std::sqrt(lineSearchDotOf(p, p));
  if (length > stpmax)
    for (unsigned i = 0; i < n; ++i) p[i] *= stpmax / length;
  const double slope = lineSearchDotOf(g, p);
  double test = 0.0;
  for (unsigned i = 0; i < n; ++i) test = larger(std::fabs(p[i]) / larger(std::fabs(xold[i]), 1.0), test);
  // A zero or NaN direction ends at the first trial.
  const double alamin = test > 0.0 ? kTolX / test : INFINITY;
  double lambda = 1.0, lambda2 = 0.0, f2 = 0.0, t = 0.0;
  for (;;) {
    stepTo(xold, p, lambda, x);
    *f = func(x);
    if (lambda < alamin) {
      for (unsigned i = 0; i < n; ++i) x[i] = xold[i];
      *check = true;
      return;
    }
    if (*f <= fold + kAlf * lambda * slope) return;
    if (lambda == 1.0) {
      t = -slope / (2.0 * (*f - fold - slope));
    } else {
      const double r1 = *f - fold - lambda * slope, r2 = f2 - fold - lambda2 * slope;
      const double a = (r1 / (lambda * lambda) - r2 / (lambda2 * lambda2)) / (lambda - lambda2);
      const double b = (-lambda2 * r1 / (lambda * lambda) + lambda * r2 / (lambda2 * lambda2)) / (lambda - lambda2);
      if (a == 0.0) {
        t = -slope / (2.0 * b);
      } else {
        const double disc = b * b - 3.0 * a * slope;
        if (disc < 0.0)
          std::cerr << "Roundoff problem in lnsrch." << std::endl;
        else
          t = (-b + std::sqrt(disc)) / (3.0 * a);
      }
      t = std::min(t, 0.5 * lambda);
    }
    lambda2 = lambda;
    f2 = *f;
    // A NaN candidate (a NaN value) falls back to a tenth of the step.
    lambda = larger(t, 0.1 * lambda);
  }
}

void lineMinimize(Array<double>& pt, const Array<double>& xi, double* fret, const Objective& func) {
  LineFunction phi(pt, xi, func);
  const Abscissa best = parabolicBrent(phi, bracketMinimum(phi, func(pt)));
  *fret = best.value;
  moveAlong(pt, xi, best.t);
}
