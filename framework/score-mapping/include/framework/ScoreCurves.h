// One-dimensional curves of the score library: a curve maps a real number to
// a real number and reports its slope. CurveMCSpline is a cubic Hermite
// spline through knots that carry their own slopes (read from text, or fitted
// monotone to data); CurveLogErfc is a Gaussian tail model; CurveIdentity
// maps x to x. All arithmetic is in double precision.
// A curve is filled once and then only evaluated: evaluate and derivative
// allocate nothing and are safe for concurrent use; filling is not.
// Kept apart from the iris engine's curves (RovuZO), a library of its own with its own names and tail rules.
#pragma once

#include <iosfwd>
#include <vector>

class CurveBase {
public:
  explicit CurveBase(const char* nameA);
  virtual ~CurveBase();
  CurveBase(const CurveBase&) = default;
  CurveBase& operator=(const CurveBase&) = default;

  virtual double transformInput(double xA) const;
  virtual double evaluate(double xA) const = 0;
  virtual double derivative(double xA) const = 0;
  virtual bool cleanHead() = 0;
  virtual bool cleanTail(double deltaA) = 0;
  virtual bool extendTail(double aA, double bA, double sA) = 0;
  virtual int fit(const std::vector<double>& xA, const std::vector<double>& yA) = 0;
  virtual void range(double& firstA, double& lastA) const = 0;
  // The number of values written, or 0 when capacityA is too small for them.
  virtual int getParameters(double* valuesA, int capacityA) const = 0;
  virtual void setParameters(const double* valuesA, int countA) = 0;
  // Mode 2: a C array definition named nameA; any other mode: plain columns.
  // False when the curve has no parameters to write.
  virtual bool write(std::ostream& outA, int modeA, const char* nameA) const;
  // Mode 1: numbers separated by white space; any other mode: the line form
  // "x,   y,   m," that write's mode 2 produces. False for an incomplete knot.
  virtual bool read(std::istream& inA, int modeA) = 0;

  int parameterCount() const;
  const char* name() const { return nameM; }

protected:
  std::vector<double> xM;
  std::vector<double> yM;
  int valuesPerKnotM = 1;
  const char* nameM;
};

// 0.5 * erfc(z) turned into a logFar: -log10 of the one-sided Gaussian tail
// beyond x, plus an offset. Has no knots and cannot be read.
class CurveLogErfc : public CurveBase {
public:
  CurveLogErfc();

  double evaluate(double xA) const override;
  double derivative(double xA) const override;
  bool cleanHead() override { return true; }
  bool cleanTail(double) override { return true; }
  bool extendTail(double, double, double) override { return true; }
  int fit(const std::vector<double>&, const std::vector<double>&) override { return 0; }
  void range(double& firstA, double& lastA) const override;
  int getParameters(double* valuesA, int capacityA) const override;
  void setParameters(const double* valuesA, int countA) override;
  bool read(std::istream&, int) override { return false; }

  // Numerical Recipes' Chebyshev erfc (fractional error below 1.2e-7), z >= 0.
  static double erfcApproximation(double zA);

private:
  double offsetM = 0.0;
  double meanM = 0.0;
  double sigmaM = 1.0;
};

// Knots (x ascending, y, slope m); between knots the cubic Hermite
// interpolant, below the first knot the first interval's cubic, beyond the
// last knot a line with the last slope.
class CurveMCSpline : public CurveBase {
public:
  CurveMCSpline();

  double evaluate(double xA) const override;
  double derivative(double xA) const override;
  bool cleanHead() override;
  bool cleanTail(double deltaA) override;
  bool extendTail(double aA, double bA, double sA) override;
  // Slopes from the data: three-point parabolas, for four or more knots
  // limited by Fritsch-Carlson so that monotone data give a monotone curve.
  int fit(const std::vector<double>& xA, const std::vector<double>& yA) override;
  void range(double& firstA, double& lastA) const override;
  int getParameters(double* valuesA, int capacityA) const override;
  void setParameters(const double* valuesA, int countA) override;
  bool read(std::istream& inA, int modeA) override;

  std::size_t knotCount() const { return xM.size(); }

private:
  std::size_t intervalOf(double xA) const;
  void computeCoefficients();
  void eraseKnot(std::size_t indexA);
  void insertZeroKnot(double xA);
  bool readWhiteSpace(std::istream& inA);
  void readLines(std::istream& inA);

  std::vector<double> mM;
  std::vector<double> cM;
  std::vector<double> dM;
};

class CurveIdentity : public CurveBase {
public:
  CurveIdentity();

  double evaluate(double xA) const override { return xA; }
  double derivative(double) const override { return 1.0; }
  bool cleanHead() override { return true; }
  bool cleanTail(double) override { return true; }
  bool extendTail(double, double, double) override { return true; }
  int fit(const std::vector<double>&, const std::vector<double>&) override { return 0; }
  void range(double& firstA, double& lastA) const override;
  int getParameters(double*, int) const override { return 0; }
  void setParameters(const double*, int) override {}
  bool read(std::istream&, int) override { return true; }
};

// Helpers over vectors of doubles.
int monotonicDirection(const std::vector<double>& valuesA);
bool isMonotonic(const std::vector<double>& valuesA);
bool isIncreasing(const std::vector<double>& valuesA);
bool isDecreasing(const std::vector<double>& valuesA);
// Removes leading pairs whose x is below boundA (less a double epsilon); the count removed.
int removeBelow(std::vector<double>& xA, std::vector<double>& yA, double boundA);
// Keeps the leading pairs whose x is at most boundA (plus a double epsilon); the count kept.
int removeAbove(std::vector<double>& xA, std::vector<double>& yA, double boundA);
double clampValue(double valueA, double lowA, double highA);
double minimum(double aA, double bA);
double maximum(double aA, double bA);
bool isCommentLine(const char* textA);
