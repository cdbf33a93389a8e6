/*
 * Supplies what the curve classes share: text output of parameters, the identity curve, and small
 * helpers for vectors, bounds and comment lines. Output goes through the virtual getParameters, so
 * a derived class decides which numbers appear, while valuesPerKnotM sets the row length. The
 * trimming helpers edit an x and a y vector together so that pairs stay matched.
 */
#include "framework/ScoreCurves.h"

#include <cstdio>
#include <limits>
#include <ostream>
#include <vector>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr double epsilonC = std::numeric_limits<double>::epsilon();

// Twelve digits after the point keep 13 significant ones, so a value read back from this text can
// differ from the original double in its last bits.
std::string scientific(double valueA, int widthA) {
  char text[64];
  std::snprintf(text, sizeof text, "%*.12e", widthA, valueA);
  return text;
}
}  // namespace

CurveBase::CurveBase(const char* nameA) : nameM(nameA) {}

CurveBase::~CurveBase() = default;

double CurveBase::transformInput(double xA) const { return xA; }

int CurveBase::parameterCount() const { return static_cast<int>(xM.size()) * valuesPerKnotM; }

bool CurveBase::write(std::ostream& outA, int modeA, const char* nameA) const {
  const bool arrayForm = modeA == 2;
  if (arrayForm) {
    outA << "const static double " << (nameA != nullptr ? nameA : "") << "[] = " << "{" << '\n';
    outA << "/*" << '\n';
    for (int column = 1; column <= valuesPerKnotM; ++column) outA << "         c" << column << "           ";
    outA << '\n' << "*/" << '\n';
  }
  // The count comes from the knots, so a curve without knots writes no numbers and returns false,
  // though array form still prints its heading and closing brace.
  const int count = parameterCount();
  std::vector<double> values(static_cast<std::size_t>(count));
  const int written = getParameters(values.data(), count);
  const char* separator = arrayForm ? ",   " : "   ";
  for (int index = 0; index < written; ++index) {
    const bool firstOfKnot = index % valuesPerKnotM == 0;
    outA << scientific(values[static_cast<std::size_t>(index)], firstOfKnot ? 14 : 0) << separator;
    if ((index + 1) % valuesPerKnotM == 0) outA << '\n';
  }
  if (arrayForm) outA << "};" << '\n' << '\n';
  return written != 0;
}

// Equal neighbours are allowed: {1, 1, 2} gives 1, while {1, 2, 1} and the constant {3, 3} both
// give 0.
int monotonicDirection(const std::vector<double>& valuesA) {
  if (valuesA.size() < 2) return 0;
  bool rises = false;
  bool falls = false;
  for (std::size_t index = 1; index < valuesA.size(); ++index) {
    if (valuesA[index] > valuesA[index - 1]) rises = true;
    if (valuesA[index] < valuesA[index - 1]) falls = true;
  }
  if (rises == falls) return 0;
  return rises ? 1 : -1;
}

bool isMonotonic(const std::vector<double>& valuesA) { return monotonicDirection(valuesA) != 0; }
bool isIncreasing(const std::vector<double>& valuesA) { return monotonicDirection(valuesA) == 1; }
bool isDecreasing(const std::vector<double>& valuesA) { return monotonicDirection(valuesA) == -1; }

// Stops at the first x that is not below the bound, so xA must ascend for every smaller value to
// go.
int removeBelow(std::vector<double>& xA, std::vector<double>& yA, double boundA) {
  std::size_t count = 0;
  while (count < xA.size() && count < yA.size() && xA[count] < boundA - epsilonC) ++count;
  xA.erase(xA.begin(), xA.begin() + static_cast<std::ptrdiff_t>(count));
  yA.erase(yA.begin(), yA.begin() + static_cast<std::ptrdiff_t>(count));
  return static_cast<int>(count);
}

int removeAbove(std::vector<double>& xA, std::vector<double>& yA, double boundA) {
  std::size_t kept = 0;
  while (kept < xA.size() && kept < yA.size() && xA[kept] <= boundA + epsilonC) ++kept;
  xA.resize(kept);
  yA.resize(std::min(kept, yA.size()));
  return static_cast<int>(kept);
}

double clampValue(double valueA, double lowA, double highA) {
  if (valueA > highA) valueA = highA;
  // The low bound is applied last and wins when the bounds cross: 5 with low 4 and high 2 gives 4.
  if (valueA < lowA) valueA = lowA;
  return valueA;
}

double minimum(double aA, double bA) { return aA < bA ? aA : bA; }
double maximum(double aA, double bA) { return aA > bA ? aA : bA; }

bool isCommentLine(const char* textA) {
  if (textA == nullptr) return false;
  while (*textA == ' ' || *textA == '\t') ++textA;
  // The second character is read only after a slash, so an empty text is not overrun.
  return textA[0] == '/' && textA[1] == '/';
}

CurveIdentity::CurveIdentity() : CurveBase("Identity") { valuesPerKnotM = 0; }

void CurveIdentity::range(double& firstA, double& lastA) const {
  firstA = 0.0;
  lastA = 1.0;
}
