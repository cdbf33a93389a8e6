// Calibration curves of the score-fusion library: a curve maps a raw measure
// to a value (for quality scores, a decimal log-probability). Knot tables
// read and write as text. A curve is read-only once built and then safe for
// concurrent reading.
// Kept apart from the framework's score curves: the iris engine ships its own library, names and tail rules.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace RovuZO {

class CurveBase {
public:
  CurveBase(const CurveBase&) = delete;
  CurveBase& operator=(const CurveBase&) = delete;
  virtual ~CurveBase();

  virtual double transformInput(double xA) const { return xA; }
  virtual double value(double xA) const = 0;
  virtual double derivative(double xA) const = 0;
  virtual bool cleanHead() = 0;
  virtual bool cleanTail(double dropA) = 0;
  virtual bool appendTail(double dyA, double slopeFactorA, double xFactorA) = 0;
  virtual int fit(const std::vector<double>& xsA, const std::vector<double>& ysA) = 0;
  virtual void range(double& loA, double& hiA) const = 0;
  // Writes the curve's numbers; their count, or 0 when capacityA is too small.
  virtual int parameters(double* outA, int capacityA) const = 0;
  virtual void setParameters(const double* valuesA, int countA) = 0;
  // Format 2 writes a C array named nameA; other formats only the rows.
  // True when the numbers were written.
  virtual bool writeTable(std::ostream& outA, int formatA, const std::string& nameA) const;
  virtual bool readTable(std::istream& inA, int formatA) = 0;

  const std::string& name() const { return nameM; }
  int columns() const { return columnsM; }
  size_t knotCount() const { return xM.size(); }

protected:
  CurveBase(std::string nameA, int columnsA) : nameM(std::move(nameA)), columnsM(columnsA) {}

  std::vector<double> xM;
  std::vector<double> yM;

private:
  std::string nameM;
  int columnsM;
};

class CurveIdentity final : public CurveBase {
public:
  CurveIdentity() : CurveBase("Identity", 0) {}
  double value(double xA) const override { return xA; }
  double derivative(double) const override { return 1.0; }
  bool cleanHead() override { return true; }
  bool cleanTail(double) override { return true; }
  bool appendTail(double, double, double) override { return true; }
  int fit(const std::vector<double>&, const std::vector<double>&) override { return 0; }
  void range(double& loA, double& hiA) const override { loA = 0.0, hiA = 1.0; }
  int parameters(double*, int) const override { return 0; }
  void setParameters(const double*, int) override {}
  bool readTable(std::istream&, int) override { return true; }
};

// Monotone cubic Hermite spline through knots (x, y, slope m); below the
// first knot the first interval's cubic goes on, from the last knot on the
// line with the last slope.
class CurveMCSpline final : public CurveBase {
public:
  CurveMCSpline() : CurveBase("MonotonicCubicSpline", 3) {}
  double value(double xA) const override;
  double derivative(double xA) const override;
  // Drops negative leading knots, flattens zero ones and pads the start with
  // flat knots.
  bool cleanHead() override;
  // Drops the knots after the last one at least dropA below the end value.
  bool cleanTail(double dropA) override;
  bool appendTail(double dyA, double slopeFactorA, double xFactorA) override;
  // Slopes from three-point formulas, limited to keep the curve monotone.
  int fit(const std::vector<double>& xsA, const std::vector<double>& ysA) override;
  void range(double& loA, double& hiA) const override;
  int parameters(double* outA, int capacityA) const override;
  void setParameters(const double* valuesA, int countA) override;
  // Format 1: whitespace-separated numbers; otherwise rows "x,   y,   m,".
  bool readTable(std::istream& inA, int formatA) override;

private:
  int interval(double xA) const;
  void clear();
  void computeCoefficients();
  void limitSlopes();

  std::vector<double> mM;
  std::vector<double> c2M;
  std::vector<double> c3M;
};

// Minus the decimal log of a normal distribution's upper tail, plus an offset.
class CurveLogErfc final : public CurveBase {
public:
  CurveLogErfc() : CurveBase("LogErfc", 3) {}
  double value(double xA) const override;
  double derivative(double) const override { return 0.0; }
  bool cleanHead() override { return true; }
  bool cleanTail(double) override { return true; }
  bool appendTail(double, double, double) override { return true; }
  int fit(const std::vector<double>&, const std::vector<double>&) override { return 0; }
  void range(double& loA, double& hiA) const override { loA = 0.0, hiA = 1.0; }
  int parameters(double* outA, int capacityA) const override;
  void setParameters(const double* valuesA, int countA) override;
  bool readTable(std::istream&, int) override { return false; }

private:
  double offsetM = 0.0;
  double meanM = 0.0;
  double spreadM = 1.0;
};

// erfc for z >= 0 by the ten-coefficient Chebyshev fit (fractional error
// below 1.2e-7).
double ChebyshevErfc(double zA);

}  // namespace RovuZO
