#include "statistics/Minimize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "TestArrays.h"

namespace {

using statistics_testing::Values;

double Rosenbrock(const Array<double>& x) { return 100 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1 - x[0], 2); }

void RosenbrockGradient(const Array<double>& x, Array<double>& g) {
  g[0] = -400 * x[0] * (x[1] - x[0] * x[0]) - 2 * (1 - x[0]);
  g[1] = 200 * (x[1] - x[0] * x[0]);
}

TEST(MinimizeTest, BothMinimisersReachRosenbrocksMinimumWithEverySearch) {
  for (unsigned choice : {0u, 1u, 2u, 3u, 5u}) {
    SCOPED_TRACE("choice " + std::to_string(choice));
    testing::internal::CaptureStderr();
    Array<double> x = Values({-1.2, 1}), y = Values({-1.2, 1});
    int iterations = 0;
    unsigned cycles = 0;
    double value = -1, bfgsValue = -1;
    quasiNewtonMinimize(x, 1e-12, iterations, value, Rosenbrock, RosenbrockGradient, 2000, choice);
    bfgsMinimize(y, 1e-10, cycles, bfgsValue, Rosenbrock, RosenbrockGradient, 2000, choice);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NEAR(x[0], 1.0, 1e-6);
    EXPECT_NEAR(x[1], 1.0, 1e-6);
    EXPECT_NEAR(value, Rosenbrock(x), 1e-15);
    EXPECT_GT(iterations, 0);
    EXPECT_NEAR(y[0], 1.0, 1e-6);
    EXPECT_NEAR(y[1], 1.0, 1e-6);
    EXPECT_NEAR(bfgsValue, Rosenbrock(y), 1e-15);
    EXPECT_LT(cycles, 2000u);
    EXPECT_EQ(out.find("check = ") != std::string::npos, choice == 0);
  }
}

TEST(MinimizeTest, StopsBeforeTheFirstStep) {
  int calls = 0;
  const Objective counted = [&](const Array<double>& x) {
    ++calls;
    return Rosenbrock(x);
  };
  // No iteration: the point stays and the value is f(x).
  Array<double> x = Values({-1.2, 1});
  int iterations = -1;
  double value = -1;
  quasiNewtonMinimize(x, 1e-12, iterations, value, counted, RosenbrockGradient, 0, 1);
  EXPECT_EQ(x[0], -1.2);
  EXPECT_EQ(value, Rosenbrock(x));
  EXPECT_EQ(iterations, 0);

  // A vanishing gradient returns at once; a maximum of 0 still runs one cycle.
  Array<double> atMinimum = Values({1, 1});
  unsigned cycles = 7;
  bfgsMinimize(atMinimum, 1e-8, cycles, value, Rosenbrock, RosenbrockGradient, 100, 1);
  EXPECT_EQ(cycles, 0u);
  EXPECT_EQ(value, 0.0);
  Array<double> start = Values({-1.2, 1});
  testing::internal::CaptureStderr();
  bfgsMinimize(start, 1e-8, cycles, value, Rosenbrock, RosenbrockGradient, 0, 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(cycles, 1u);
  EXPECT_LT(value, Rosenbrock(Values({-1.2, 1})));
}

// f(x) = sum (x_i - 3)^2 along the first axis from 0.
double Parabola(const Array<double>& x) { return (x[0] - 3) * (x[0] - 3) + x[1] * x[1]; }
void ParabolaGradient(const Array<double>& x, Array<double>& g) {
  g[0] = 2 * (x[0] - 3);
  g[1] = 2 * x[1];
}

TEST(MinimizeTest, LineMinimisersFindTheMinimumAlongTheDirection) {
  Array<double> pt = Values({0, 0});
  double value = -1;
  lineMinimize(pt, Values({1, 0}), &value, Parabola);
  EXPECT_NEAR(pt[0], 3.0, 1e-4);
  EXPECT_NEAR(value, 0.0, 1e-8);

  pt = Values({0, 1});
  lineMinimize(pt, Values({0, 0}), &value, Parabola);
  EXPECT_EQ(pt[0], 0.0);
  EXPECT_EQ(pt[1], 1.0);
  EXPECT_EQ(value, 10.0);

  pt = Values({0, 0});
  derivativeLineMinimize(pt, Values({2, 0}), value, Parabola, ParabolaGradient);
  EXPECT_NEAR(pt[0], 3.0, 1e-4);
  EXPECT_NEAR(value, 0.0, 1e-8);

  // Uphill: the point stays and the value is f(x).
  pt = Values({3, 0});
  derivativeLineMinimize(pt, Values({0, 0}), value, Parabola, ParabolaGradient);
  EXPECT_EQ(pt[0], 3.0);
  EXPECT_EQ(value, 0.0);
}

TEST(MinimizeTest, InexactSearchesAcceptShortenOrGiveUp) {
  int calls = 0;
  const Objective counted = [&](const Array<double>& x) {
    ++calls;
    return Parabola(x);
  };
  const Array<double> x0 = Values({0, 0});
  Array<double> g(2u), x(2u);
  ParabolaGradient(x0, g);

  // lnsrch: the full step decreases enough.
  Array<double> p = Values({3, 0});
  double f = 0;
  bool check = true;
  lnsrch(x0, 9, g, p, x, &f, 100, &check, counted);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(check);
  EXPECT_EQ(x[0], 3.0);
  // A direction beyond stpmax is scaled first; an overlong one is shortened.
  p = Values({30, 0});
  lnsrch(x0, 9, g, p, x, &f, 10, &check, counted);
  EXPECT_NEAR(p[0], 10.0, 1e-14);
  EXPECT_FALSE(check);
  EXPECT_LE(f, 9 + 1e-4 * x[0] * g[0]);
  EXPECT_GT(x[0], 0.0);
  EXPECT_LT(x[0], 6.0);
  // Uphill: the step shrinks below the tolerance and x returns to xold.
  p = Values({-1, 0});
  lnsrch(x0, 9, g, p, x, &f, 100, &check, counted);
  EXPECT_TRUE(check);
  EXPECT_EQ(x[0], 0.0);

  // Goldstein: accepted at once, expanded to the limit, or never decreasing.
  calls = 0;
  goldsteinLineSearch(x0, 9, g, Values({3, 0}), x, f, counted, 0.25);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(x[0], 3.0);
  const Objective falling = [&](const Array<double>& y) {
    ++calls;
    return -y[0];
  };
  calls = 0;
  testing::internal::CaptureStderr();
  goldsteinLineSearch(x0, 0, Values({-1, 0}), Values({1e-9, 0}), x, f, falling, 0.25);
  // Out of trials with enough decrease: both messages.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Alpha over flowed!\nAlpha under flowed!\n");
  EXPECT_EQ(calls, 20);
  const Objective rising = [&](const Array<double>& y) {
    ++calls;
    return y[0] * y[0] + 1;
  };
  calls = 0;
  testing::internal::CaptureStderr();
  goldsteinLineSearch(x0, 0, Values({-1, 0}), Values({1, 0}), x, f, rising, 0.25);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Alpha under flowed!\n");
  EXPECT_EQ(calls, 20);
}

}  // namespace
