#include "ScoreCurves.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace RovuZO {

CurveBase::~CurveBase() = default;

bool CurveBase::writeTable(std::ostream& outA, int formatA, const std::string& nameA) const {
  std::vector<double> numbers(3 * knotCount() + 3);
  const int count = parameters(numbers.data(), int(numbers.size()));
  if (formatA == 2) {
    outA << "const static double " << nameA << "[] = {\n/*\n";
    for (int k = 1; k <= columnsM; ++k) outA << "         c" << k << "           ";
    outA << "\n*/\n";
  }
  const char* separator = formatA == 2 ? ",   " : "   ";
  char text[64];
  for (int i = 0; i < count; ++i) {
    std::snprintf(text, sizeof text, "%.12e", numbers[size_t(i)]);
    outA << text << separator;
    if (columnsM > 0 && (i + 1) % columnsM == 0) outA << "\n";
  }
  if (formatA == 2) outA << "};\n\n";
  return count > 0;
}

// ---- monotone cubic spline

int CurveMCSpline::interval(double xA) const {
  const int n = int(xM.size());
  if (xA < xM[0]) return 0;
  if (xA >= xM[size_t(n - 1)]) return n - 1;
  int lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    const int middle = (lo + hi) / 2;
    (xA >= xM[size_t(middle)] ? lo : hi) = middle;
  }
  return lo;
}

double CurveMCSpline::value(double xA) const {
  if (xM.empty()) return 0.0;
  const size_t a = size_t(interval(xA));
  const double d = xA - xM[a];
  return yM[a] + d * (mM[a] + d * (c2M[a] + d * c3M[a]));
}

double CurveMCSpline::derivative(double xA) const {
  if (xM.empty()) return 0.0;
  const size_t a = size_t(interval(xA));
  const double d = xA - xM[a];
  return mM[a] + d * (2.0 * c2M[a] + 3.0 * d * c3M[a]);
}

void CurveMCSpline::clear() {
  xM.clear();
  yM.clear();
  mM.clear();
  c2M.clear();
  c3M.clear();
}

void CurveMCSpline::computeCoefficients() {
  const size_t n = xM.size();
  c2M.assign(n, 0.0);
  c3M.assign(n, 0.0);
  for (size_t i = 0; i + 1 < n; ++i) {
    const double h = xM[i + 1] - xM[i];
    const double s = (yM[i + 1] - yM[i]) / h;
    c2M[i] = (3.0 * s - 2.0 * mM[i] - mM[i + 1]) / h;
    c3M[i] = (mM[i] + mM[i + 1] - 2.0 * s) / (h * h);
  }
}

void CurveMCSpline::limitSlopes() {
  for (int pass = 0; pass < 20; ++pass) {
    bool changed = false;
    for (size_t i = 0; i + 1 < xM.size(); ++i) {
      const double s = (yM[i + 1] - yM[i]) / (xM[i + 1] - xM[i]);
      if (s == 0.0) {
        changed = changed || mM[i] != 0.0 || mM[i + 1] != 0.0;
        mM[i] = mM[i + 1] = 0.0;
        continue;
      }
      const double alpha = mM[i] / s, beta = mM[i + 1] / s;
      const double radius2 = alpha * alpha + beta * beta;
      if (radius2 > 9.0) {
        const double tau = 3.0 / std::sqrt(radius2);
        mM[i] *= tau;
        mM[i + 1] *= tau;
        changed = true;
      }
    }
    if (!changed) break;
  }
}

int CurveMCSpline::fit(const std::vector<double>& xsA, const std::vector<double>& ysA) {
  clear();
  const size_t n = std::min(xsA.size(), ysA.size());
  xM.assign(xsA.begin(), xsA.begin() + long(n));
  yM.assign(ysA.begin(), ysA.begin() + long(n));
  mM.assign(n, 0.0);
  if (n == 2) {
    mM[0] = mM[1] = (yM[1] - yM[0]) / (xM[1] - xM[0]);
  } else if (n > 2) {
    std::vector<double> h(n - 1), s(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
      h[i] = xM[i + 1] - xM[i];
      s[i] = (yM[i + 1] - yM[i]) / h[i];
    }
    for (size_t i = 1; i + 1 < n; ++i) mM[i] = s[i - 1] + h[i - 1] * (s[i] - s[i - 1]) / (xM[i + 1] - xM[i - 1]);
    mM[0] = ((2.0 * h[0] + h[1]) * s[0] - h[0] * s[1]) / (h[0] + h[1]);
    mM[n - 1] = ((2.0 * h[n - 2] + h[n - 3]) * s[n - 2] - h[n - 2] * s[n - 3]) / (h[n - 2] + h[n - 3]);
    if (n > 3) {
      if ((mM[0] < 0.0) != (mM[1] < 0.0)) mM[0] = 0.0;
      if ((mM[n - 1] < 0.0) != (mM[n - 2] < 0.0)) mM[n - 1] = 0.0;
      mM[n - 1] = 0.0;
      limitSlopes();
    }
  }
  computeCoefficients();
  return 0;
}

bool CurveMCSpline::cleanHead() {
  while (!yM.empty() && yM.front() < 0.0) {
    for (auto* list : {&xM, &yM, &mM, &c2M, &c3M}) list->erase(list->begin());
  }
  if (xM.empty()) return true;
  size_t zeros = 0;
  while (zeros < yM.size() && yM[zeros] == 0.0) {
    mM[zeros] = c2M[zeros] = c3M[zeros] = 0.0;
    ++zeros;
  }
  if (zeros < 2) {
    const double step = xM.size() > 1 ? xM[1] - xM[0] : 1.0;
    const int inserted = zeros == 0 ? 2 : 1;
    for (int i = 0; i < inserted; ++i) {
      const double x = i == 0 ? xM[0] - step : xM[0] - 1.0;
      xM.insert(xM.begin(), x);
      for (auto* list : {&yM, &mM, &c2M, &c3M}) list->insert(list->begin(), 0.0);
    }
  }
  return true;
}

bool CurveMCSpline::cleanTail(double dropA) {
  if (dropA < 0.0) dropA = 0.0;
  if (yM.empty()) {
    std::cerr << "Error in CurveMCSpline::cleanTail\n";
    return false;
  }
  const double limit = yM.back() - dropA;
  size_t q = yM.size();
  while (q > 0 && !(yM[q - 1] <= limit)) --q;
  if (q == 0) {
    std::cerr << "Error in CurveMCSpline::cleanTail\n";
    return false;
  }
  for (auto* list : {&xM, &yM, &mM, &c2M, &c3M}) list->resize(q);
  if (mM.back() <= 0.0) {
    for (auto* list : {&xM, &yM, &mM, &c2M, &c3M}) list->pop_back();
  }
  return true;
}

bool CurveMCSpline::appendTail(double dyA, double slopeFactorA, double xFactorA) {
  if (xM.empty()) return false;
  const double x = xM.back(), y = yM.back(), m = mM.back();
  xM.push_back((dyA / m + x) * xFactorA);
  yM.push_back(y + dyA);
  mM.push_back(m * slopeFactorA);
  c2M.push_back(0.0);
  c3M.push_back(0.0);
  return true;
}

void CurveMCSpline::range(double& loA, double& hiA) const {
  if (xM.empty()) {
    loA = 0.0;
    hiA = 1.0;
    return;
  }
  loA = xM.front();
  hiA = xM.back();
}

int CurveMCSpline::parameters(double* outA, int capacityA) const {
  const int count = 3 * int(xM.size());
  if (capacityA < count) return 0;
  for (size_t i = 0; i < xM.size(); ++i) {
    outA[3 * i] = xM[i];
    outA[3 * i + 1] = yM[i];
    outA[3 * i + 2] = mM[i];
  }
  return count;
}

void CurveMCSpline::setParameters(const double* valuesA, int countA) {
  clear();
  for (int i = 0; i + 2 < countA; i += 3) {
    xM.push_back(valuesA[i]);
    yM.push_back(valuesA[i + 1]);
    mM.push_back(valuesA[i + 2]);
  }
  computeCoefficients();
}

bool CurveMCSpline::readTable(std::istream& inA, int formatA) {
  clear();
  std::vector<double> numbers;
  if (formatA == 1) {
    double number;
    while (inA >> number) numbers.push_back(number);
  } else {
    std::string line;
    bool inTable = false;
    while (std::getline(inA, line)) {
      if (line.size() > 1023) line.resize(1023);
      double row[3];
      if (std::sscanf(line.c_str(), "%lg,   %lg,   %lg,", &row[0], &row[1], &row[2]) == 3) {
        numbers.insert(numbers.end(), row, row + 3);
        inTable = true;
        continue;
      }
      const size_t first = line.find_first_not_of(" \t\r");
      const bool blank = first == std::string::npos;
      const bool comment = !blank && line.compare(first, 2, "//") == 0;
      if (inTable && !blank && !comment) break;
    }
  }
  if (numbers.size() % 3 != 0) return false;
  setParameters(numbers.data(), int(numbers.size()));
  return true;
}

// ---- log-erfc

double ChebyshevErfc(double zA) {
  const double t = 1.0 / (1.0 + 0.5 * zA);
  return t * std::exp(-zA * zA - 1.26551223 +
                      t * (1.00002368 +
                           t * (0.37409196 +
                                t * (0.09678418 +
                                     t * (-0.18628806 +
                                          t * (0.27886807 +
                                               t * (-1.13520398 +
                                                    t * (1.48851587 + t * (-0.82215223 + t * 0.17087277)))))))));
}

double CurveLogErfc::value(double xA) const {
  const double z = (xA - meanM) / (std::sqrt(2.0) * spreadM);
  const double p = z >= 0.0 ? ChebyshevErfc(z) / 2.0 : 1.0 - ChebyshevErfc(-z) / 2.0;
  return -std::log10(p) + offsetM;
}

int CurveLogErfc::parameters(double* outA, int capacityA) const {
  if (capacityA < 3) return 0;
  outA[0] = offsetM;
  outA[1] = meanM;
  outA[2] = spreadM;
  return 3;
}

void CurveLogErfc::setParameters(const double* valuesA, int countA) {
  if (countA < 3) return;
  offsetM = valuesA[0];
  meanM = valuesA[1];
  spreadM = valuesA[2];
}

}  // namespace RovuZO
