/*
 * Evaluates a piecewise cubic held in five parallel vectors, one entry per knot, which must stay
 * equal in length. Each knot's y, slope, c and d describe the piece to its right in t, the
 * distance from that knot. fit, setParameters and read fill the knots and derive c and d; the
 * clean and extend methods then edit the ends without deriving them again. Evaluation finds the
 * interval by bisection and computes its polynomial.
 */
#include "framework/ScoreCurves.h"

#include <cmath>
#include <cstdio>
#include <istream>
#include <iostream>
#include <string>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr std::size_t maxLineC = 1023;
constexpr int maxLimiterPassesC = 20;
}  // namespace

CurveMCSpline::CurveMCSpline() : CurveBase("MonotonicCubicSpline") { valuesPerKnotM = 3; }

// Needs at least one knot, since the size minus 1 would wrap on an empty curve; evaluate and
// derivative check this first.
std::size_t CurveMCSpline::intervalOf(double xA) const {
  const std::size_t last = xM.size() - 1;
  if (xA < xM[0]) return 0;
  if (xA >= xM[last]) return last;
  std::size_t low = 0;
  std::size_t high = last;
  // Keeps xM[low] <= xA < xM[high]. With knots 0, 1, 2, 3 and x 1.5, mid 1 raises low to 1, mid 2
  // lowers high to 2, and 1 is returned.
  while (low + 1 < high) {
    const std::size_t mid = (low + high) / 2;
    if (xM[mid] <= xA) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return low;
}

double CurveMCSpline::evaluate(double xA) const {
  if (xM.empty()) return 0.0;
  const std::size_t i = intervalOf(xA);
  const double t = xA - xM[i];
  return yM[i] + t * (mM[i] + t * (cM[i] + t * dM[i]));
}

double CurveMCSpline::derivative(double xA) const {
  if (xM.empty()) return 0.0;
  const std::size_t i = intervalOf(xA);
  const double t = xA - xM[i];
  return mM[i] + t * (2.0 * cM[i] + 3.0 * dM[i] * t);
}

// The last knot keeps c and d at 0, which makes the curve a straight line beyond it. Knots must
// differ in x because h divides. For knots (0, 0) and (1, 1) with zero slopes, c is 3 and d is -2,
// so t = 0.5 gives 0.75 - 0.25 = 0.5.
void CurveMCSpline::computeCoefficients() {
  const std::size_t n = xM.size();
  cM.assign(n, 0.0);
  dM.assign(n, 0.0);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double h = xM[i + 1] - xM[i];
    const double delta = (yM[i + 1] - yM[i]) / h;
    cM[i] = (3.0 * delta - 2.0 * mM[i] - mM[i + 1]) / h;
    dM[i] = (mM[i] + mM[i + 1] - 2.0 * delta) / (h * h);
  }
}

int CurveMCSpline::fit(const std::vector<double>& xA, const std::vector<double>& yA) {
  xM = xA;
  yM = yA;
  // A short yA is padded with zeros and a long one cut, so the vectors match in length.
  yM.resize(xM.size());
  const std::size_t n = xM.size();
  mM.assign(n, 0.0);
  cM.assign(n, 0.0);
  dM.assign(n, 0.0);
  if (n < 2) return 0;
  if (n == 2) {
    mM[0] = mM[1] = (yM[1] - yM[0]) / (xM[1] - xM[0]);
    return 0;
  }
  std::vector<double> h(n - 1);
  std::vector<double> delta(n - 1);
  for (std::size_t k = 0; k + 1 < n; ++k) {
    h[k] = xM[k + 1] - xM[k];
    delta[k] = (yM[k + 1] - yM[k]) / h[k];
  }
  for (std::size_t k = 1; k + 1 < n; ++k) {
    // The weights are crossed so that the shorter interval counts more: widths 1 and 3 with
    // secants 2 and 6 give (3*2 + 1*6) / 4 = 3.
    mM[k] = (h[k] * delta[k - 1] + h[k - 1] * delta[k]) / (h[k - 1] + h[k]);
  }
  // End slopes come from the parabola through the three nearest points. For y = x*x at 0, 1, 2 the
  // secants are 1 and 3, giving 0 here and 4 at the last knot.
  mM[0] = delta[0] + h[0] * (delta[0] - delta[1]) / (h[0] + h[1]);
  mM[n - 1] = delta[n - 2] + h[n - 2] * (delta[n - 2] - delta[n - 3]) / (h[n - 3] + h[n - 2]);
  if (n >= 4) {
    if (mM[0] * mM[1] < 0.0) mM[0] = 0.0;
    // A zero end slope makes the curve level off at the last knot and stay constant beyond it.
    mM[n - 1] = 0.0;
    for (int pass = 0; pass < maxLimiterPassesC; ++pass) {
      bool scaled = false;
      for (std::size_t j = 0; j + 1 < n; ++j) {
        // A flat interval gets zero slopes at both ends, which keeps it flat and avoids dividing
        // by a zero secant.
        if (delta[j] == 0.0) {
          mM[j] = mM[j + 1] = 0.0;
          continue;
        }
        const double alpha = mM[j] / delta[j];
        const double beta = mM[j + 1] / delta[j];
        const double radius = alpha * alpha + beta * beta;
        if (radius > 9.0) {
          // Scales the slope pair back onto the circle of radius 3: alpha 4 and beta 3 give radius
          // 25 and tau 0.6, hence 2.4 and 1.8. Slopes only shrink, so a neighbouring interval's
          // radius cannot grow.
          const double tau = 3.0 / std::sqrt(radius);
          mM[j] *= tau;
          mM[j + 1] *= tau;
          scaled = true;
        }
      }
      if (!scaled) break;
    }
  }
  computeCoefficients();
  return 0;
}

void CurveMCSpline::eraseKnot(std::size_t indexA) {
  for (std::vector<double>* values : {&xM, &yM, &mM, &cM, &dM}) {
    values->erase(values->begin() + static_cast<std::ptrdiff_t>(indexA));
  }
}

void CurveMCSpline::insertZeroKnot(double xA) {
  xM.insert(xM.begin(), xA);
  for (std::vector<double>* values : {&yM, &mM, &cM, &dM}) values->insert(values->begin(), 0.0);
}

bool CurveMCSpline::cleanHead() {
  while (!xM.empty() && yM[0] < 0.0) eraseKnot(0);
  std::size_t zeroKnots = 0;
  while (zeroKnots < xM.size() && yM[zeroKnots] == 0.0) {
    mM[zeroKnots] = cM[zeroKnots] = dM[zeroKnots] = 0.0;
    ++zeroKnots;
  }
  // Two leading zero knots make the curve 0 for all x below them. Starting from (2, 1) and (3, 2),
  // front is 1 and zero knots go in at 1 and then 0, an order that keeps x ascending.
  if (zeroKnots < 2 && xM.size() >= 2) {
    const double front = xM[0] - (xM[1] - xM[0]);
    insertZeroKnot(front);
    if (zeroKnots == 0) insertZeroKnot(front - 1.0);
  }
  return true;
}

bool CurveMCSpline::cleanTail(double deltaA) {
  if (deltaA < 0.0) deltaA = 0.0;
  bool found = false;
  std::size_t j = 0;
  if (!xM.empty()) {
    // With deltaA at 0 the last knot itself meets the threshold and the search cuts nothing; an
    // empty curve finds no knot and fails.
    const double threshold = yM.back() - deltaA;
    for (std::size_t index = xM.size(); index-- > 0;) {
      if (yM[index] <= threshold) {
        j = index;
        found = true;
        break;
      }
    }
  }
  if (!found) {
    std::cerr << "Error in CurveMCSpline::cleanTail" << std::endl;
    return false;
  }
  if (j < xM.size() - 1) {
    while (xM.size() > j) eraseKnot(xM.size() - 1);
  }
  // The negated test also drops a last knot whose slope is NaN.
  if (!xM.empty() && !(mM.back() > 0.0)) eraseKnot(xM.size() - 1);
  return true;
}

bool CurveMCSpline::extendTail(double aA, double bA, double sA) {
  if (xM.empty()) return false;
  // The last slope must not be 0. From a last knot (10, 4) with slope 2, the arguments 1, 0.5 and
  // 1 add the knot (10.5, 5) with slope 1.
  const double x = sA * (xM.back() + aA / mM.back());
  const double y = yM.back() + aA;
  const double m = mM.back() * bA;
  xM.push_back(x);
  yM.push_back(y);
  mM.push_back(m);
  cM.push_back(0.0);
  dM.push_back(0.0);
  return true;
}

void CurveMCSpline::range(double& firstA, double& lastA) const {
  if (xM.empty()) {
    firstA = 0.0;
    lastA = 1.0;
    return;
  }
  firstA = xM.front();
  lastA = xM.back();
}

int CurveMCSpline::getParameters(double* valuesA, int capacityA) const {
  const int count = parameterCount();
  if (capacityA < count || valuesA == nullptr) return 0;
  for (std::size_t k = 0; k < xM.size(); ++k) {
    valuesA[3 * k] = xM[k];
    valuesA[3 * k + 1] = yM[k];
    valuesA[3 * k + 2] = mM[k];
  }
  return count;
}

void CurveMCSpline::setParameters(const double* valuesA, int countA) {
  // Integer division ignores an incomplete last knot: 7 values fill 2 knots.
  const std::size_t knots = valuesA == nullptr || countA < 0 ? 0 : static_cast<std::size_t>(countA / 3);
  xM.resize(knots);
  yM.resize(knots);
  mM.resize(knots);
  for (std::size_t k = 0; k < knots; ++k) {
    xM[k] = valuesA[3 * k];
    yM[k] = valuesA[3 * k + 1];
    mM[k] = valuesA[3 * k + 2];
  }
  computeCoefficients();
}

bool CurveMCSpline::readWhiteSpace(std::istream& inA) {
  std::size_t count = 0;
  double value = 0.0;
  while (inA >> value) {
    std::vector<double>& target = count % 3 == 0 ? xM : (count % 3 == 1 ? yM : mM);
    target.push_back(value);
    ++count;
  }
  if (count % 3 == 0) return true;
  // An incomplete knot is dropped so the knots read so far stay usable.
  xM.resize(count / 3);
  // Slopes need no cut because they are filled last in each knot: 7 numbers leave 3 x but only 2
  // slopes.
  yM.resize(count / 3);
  return false;
}

void CurveMCSpline::readLines(std::istream& inA) {
  std::string line;
  while (std::getline(inA, line) && !line.empty()) {
    if (line.size() > maxLineC) line.resize(maxLineC);
    double x = 0.0;
    double y = 0.0;
    double m = 0.0;
    // Blanks in the format match any run of white space, but each comma must directly follow its
    // number.
    if (std::sscanf(line.c_str(), "%lg,   %lg,   %lg,", &x, &y, &m) == 3) {
      xM.push_back(x);
      yM.push_back(y);
      mM.push_back(m);
      continue;
    }
    // Foreign lines such as an array heading are skipped until the first knot; after it only
    // comment lines are, and anything else ends the table.
    if (isCommentLine(line.c_str()) || xM.empty()) continue;
    break;
  }
}

bool CurveMCSpline::read(std::istream& inA, int modeA) {
  for (std::vector<double>* values : {&xM, &yM, &mM, &cM, &dM}) values->clear();
  if (modeA == 1) {
    if (!readWhiteSpace(inA)) {
      // Needed on failure too, so that c and d match the knots that were kept.
      computeCoefficients();
      return false;
    }
  } else {
    readLines(inA);
  }
  computeCoefficients();
  return true;
}
