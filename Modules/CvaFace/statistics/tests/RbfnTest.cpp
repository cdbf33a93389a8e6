#include "statistics/Rbfn.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "PythonReference.h"
#include "TestArrays.h"
#include "statistics/RbfnParameterFile.h"

namespace {

using statistics_testing::HavePythonReference;
using statistics_testing::RunPythonReference;
using statistics_testing::Values;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string WrittenText(const RBFN& network) {
  std::ostringstream out;
  writeRbfnParameters(out, network);
  return out.str();
}

std::unique_ptr<RBFN> FromText(const std::string& text) {
  std::istringstream in(text);
  return readRbfnParameters(in, "test");
}

// A small network with its parameters set from p.
RBFN Network(unsigned d, unsigned m, unsigned k, const std::vector<double>& p) {
  RBFN network(d, m, k);
  network.setParameters(Values(p));
  return network;
}

TEST(RbfnTest, ParameterFileRoundTripsAndPredictsLikeNumpy) {
  if (!HavePythonReference()) GTEST_SKIP() << "python3 with numpy is missing";
  const auto path = std::filesystem::temp_directory_path() / ("rbfn_" + std::to_string(::getpid()) + ".txt");
  for (unsigned k : {0u, 1u, 7u, 25u}) {
    SCOPED_TRACE("K = " + std::to_string(k));
    const unsigned d = 10, m = 1, n = 30;
    const std::vector<double> ref =
        RunPythonReference("rbfn_reference.py", {path.string(), "10", "1", std::to_string(k), "30", std::to_string(k + 3)});
    const std::string text = ReadAll(path);
    std::filesystem::remove(path);
    ASSERT_EQ(ref.size(), n * (d + m));

    const std::unique_ptr<RBFN> network = FromText(text);
    Array<double> p;
    network->getParameters(p);
    EXPECT_EQ(p.size(), 1 + 21 * k);
    EXPECT_EQ(WrittenText(*network), text);

    const Array<double> inputs = Values(std::vector<double>(ref.begin(), ref.begin() + n * d), n);
    Array<double> table, one;
    network->predict(inputs, table);
    ASSERT_EQ(table.numRows(), n);
    ASSERT_EQ(table.numColumns(), m);
    for (unsigned i = 0; i < n; ++i) {
      const double expected = ref[n * d + i];
      EXPECT_NEAR(table[i], expected, 1e-12 * std::max(1.0, std::fabs(expected)));
      network->predict(Values(std::vector<double>(ref.begin() + i * d, ref.begin() + (i + 1) * d)), one);
      ASSERT_EQ(one.size(), m);
      EXPECT_EQ(one[0], table[i]);
    }
  }
}

TEST(RbfnTest, ParametersKeepTheirLayoutAndWidthsComeBackAsSquareRoots) {
  // D = 2, M = 2, K = 2: bias, weights, centres, widths.
  const std::vector<double> p = {0.5, -1, 1, 2, 3, 4, 0, 0, 1, 1, -2, 1e-60, 0.5, 4};
  const RBFN network = Network(2, 2, 2, p);
  EXPECT_EQ(network.numParameters(), 14u);
  EXPECT_EQ(network.outputWeights(1, 0), 3);
  EXPECT_EQ(network.mean(1, 1), 1);
  EXPECT_EQ(network.variance(0, 0), 4);
  EXPECT_EQ(network.variance(0, 1), 1e-100);
  Array<double> back;
  network.getParameters(back);
  std::vector<double> expected = p;
  expected[10] = 2;
  expected[11] = 1e-50;
  EXPECT_EQ(std::vector<double>(back.begin(), back.end()), expected);

  // phi is 1 at a centre and carries no mixture weight.
  Array<double> phi;
  network.basisActivations(Values({1, 1}), phi);
  EXPECT_EQ(phi[1], 1.0);
  Array<double> y;
  network.predict(Values({1, 1}), y);
  EXPECT_NEAR(y[0], 0.5 + 1 * phi[0] + 2, 1e-15);
  EXPECT_NEAR(y[1], -1 + 3 * phi[0] + 4, 1e-15);

  const RBFN empty = Network(3, 2, 0, {7, -7});
  empty.predict(Values({9, 9, 9}), y);
  EXPECT_EQ(std::vector<double>(y.begin(), y.end()), (std::vector<double>{7, -7}));
}

TEST(RbfnTest, ShortParameterArraysAndInputsThrow) {
  RBFN network(3, 1, 2);
  Array<double> p;
  network.getParameters(p);
  const std::vector<double> before(p.begin(), p.end());
  p.resize(std::vector<unsigned>{p.size() - 1}.data(), 1, true);
  EXPECT_THROW(network.setParameters(p), int);
  network.getParameters(p);
  EXPECT_EQ(std::vector<double>(p.begin(), p.end()), before);

  Array<double> y;
  EXPECT_THROW(network.predict(Values({1, 2}), y), int);
  EXPECT_THROW(network.predict(Values({1, 2, 3, 4}, 2), y), int);
  EXPECT_THROW(network.predict(Array<double>(), y), int);
  EXPECT_NO_THROW(network.predict(Values({1, 2, 3, 4}), y));
}

// Central differences of f around p, one parameter at a time.
std::vector<double> CentralDifferences(RBFN network, const std::function<double(const RBFN&)>& f) {
  Array<double> p;
  network.getParameters(p);
  std::vector<double> result;
  for (unsigned i = 0; i < p.size(); ++i) {
    const double h = 1e-6, saved = p[i];
    p[i] = saved + h;
    network.setParameters(p);
    const double up = f(network);
    p[i] = saved - h;
    network.setParameters(p);
    const double down = f(network);
    p[i] = saved;
    result.push_back((up - down) / (2 * h));
  }
  return result;
}

TEST(RbfnTest, JacobianAndErrorGradientMatchCentralDifferences) {
  const RBFN network = Network(2, 2, 2, {0.1, -0.2, 0.7, -1.3, 0.4, 0.9, 0.2, -0.5, 1.0, 0.3, 1.2, 0.8, 0.6, 1.5});
  const Array<double> x = Values({0.4, -0.1});
  Array<double> jac;
  network.jacobian(x, jac);
  ASSERT_EQ(jac.numRows(), 2u);
  ASSERT_EQ(jac.numColumns(), 14u);
  for (unsigned r = 0; r < 2; ++r) {
    const std::vector<double> numeric = CentralDifferences(network, [&](const RBFN& n) {
      Array<double> y;
      n.predict(x, y);
      return y[r];
    });
    for (unsigned i = 0; i < numeric.size(); ++i) EXPECT_NEAR(jac(r, i), numeric[i], 1e-6) << r << "," << i;
  }

  const Array<double> inputs = Values({0.4, -0.1, 1.1, 0.3, -0.7, 0.9}, 3);
  const Array<double> targets = Values({1, 0, 0.5, -0.5, 2, 1}, 3);
  Array<double> grad;
  const double error = network.errorGradient(inputs, targets, grad);
  EXPECT_NEAR(error, network.meanSquaredError(inputs, targets), 1e-14);
  const std::vector<double> numeric =
      CentralDifferences(network, [&](const RBFN& n) { return n.meanSquaredError(inputs, targets); });
  for (unsigned i = 0; i < numeric.size(); ++i) EXPECT_NEAR(grad[i], numeric[i], 1e-6) << i;

  // One row as a table equals the sample passed as vectors.
  Array<double> single;
  const double e1 = network.errorGradient(Values({0.4, -0.1}, 1), Values({1, 0}, 1), grad);
  const double e2 = network.errorGradient(Values({0.4, -0.1}), Values({1, 0}), single);
  EXPECT_EQ(e1, e2);
  EXPECT_EQ(std::vector<double>(grad.begin(), grad.end()), std::vector<double>(single.begin(), single.end()));
}

TEST(RbfnTest, CentresAreAddedAndRemovedWithTheirWeightColumns) {
  RBFN network = Network(1, 2, 2, {0, 0, 1, 2, 3, 4, -1, 1, 1, 1});
  network.removeCenter(0);
  ASSERT_EQ(network.numCentres(), 1u);
  EXPECT_EQ(network.outputWeights(0, 0), 2);
  EXPECT_EQ(network.outputWeights(1, 0), 4);
  EXPECT_EQ(network.mean(0, 0), 1);

  RBFN empty(2, 3, 0);
  empty.addCenterFromResidual(Values({0, 0, 1, 1}, 2), Values({1, 2, 3, 4, 5, 6}, 2), Array<double>(), Array<double>());
  ASSERT_EQ(empty.numCentres(), 1u);
  for (unsigned r = 0; r < 3; ++r) EXPECT_EQ(empty.outputWeights(r, 0), 1.0);
  EXPECT_EQ(empty.variance(0, 0), 1.0);
  EXPECT_EQ(empty.variance(0, 1), 1.0);
  EXPECT_GE(empty.mean(0, 0), 0.0);
  EXPECT_LE(empty.mean(0, 1), 1.0);
}

TEST(RbfnTest, ResidualCentreWeightIsFittedWithTheNewBasisFunctionAlone) {
  // A zero-sized box fixes the new centre at (2, 0); a first run on a copy
  // learns its random variances, and the same seed repeats them.
  const RBFN start = Network(2, 1, 1, {0.3, 1.5, 0, 0, 1, 1});
  const Array<double> box = Values({2, 0});
  const Array<double> inputs = Values({0, 0, 1, 0, 2, 0, 3, 1, 2, -1}, 5);
  RBFN probe = start;
  defaultRNG.seed(77);
  probe.addCenterFromResidual(inputs, Values({0, 0, 0, 0, 0}, 5), box, box);
  const double v0 = probe.variance(1, 0), v1 = probe.variance(1, 1);
  EXPECT_GE(v0, 0.9 * 4);
  EXPECT_LE(v0, 1.1 * 4);

  Array<double> targets(5u, 1u), y;
  for (unsigned n = 0; n < 5; ++n) {
    const double dx = inputs(n, 0) - 2, dy = inputs(n, 1);
    start.predict(const_cast<Array<double>&>(inputs).subArray(n), y);
    targets[n] = y[0] + 2.5 * std::exp(-0.5 * (dx * dx / v0 + dy * dy / v1));
  }
  RBFN network = start;
  defaultRNG.seed(77);
  network.addCenterFromResidual(inputs, targets, box, box);
  ASSERT_EQ(network.numCentres(), 2u);
  EXPECT_EQ(network.variance(1, 0), v0);
  EXPECT_NEAR(network.outputWeights(0, 1), 2.5, 1e-12);
  EXPECT_EQ(network.outputWeights(0, 0), 1.5);
}

TEST(RbfnTest, BadParameterFilesGiveATextAndNoNetwork) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "missing input count"},
      {"2 1", "missing centre count"},
      {"2 1 -1\n", "bad centre count '-1'"},
      {"2 x 1\n", "bad output count 'x'"},
      {"10 1 4000000\n1\n", "declares 84000001 parameters, more than 4194304"},
      {"4194304 4194304 4194304\n", "declares"},
      {"1 1 1\n0\n1\n2\n", "expected 4 parameters, found 3"},
      {"1 1 1\n0\n1\nnan\n3\n", "parameter 2 is not a finite number: 'nan'"},
      {"1 1 1\n0\n1\n2\ninf\n", "parameter 3 is not a finite number: 'inf'"},
      {"1 1 1\n0\n1\n2\n3x\n", "parameter 3 is not a finite number: '3x'"},
      {"1 1 1\n0\n1\n2\n3\n4\n", "text after the 4 parameters"},
  };
  for (const Case& c : cases) {
    try {
      FromText(c.text);
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("RBFN parameter file test: ", 0), 0u) << e.what();
    }
  }
  EXPECT_THROW(FromText("1 1 1 0 1 2 " + std::string(100, '3')), std::runtime_error);
  const std::unique_ptr<RBFN> spaced = FromText(" 1\t1 1  0 1\n2 3 \n");
  Array<double> y;
  spaced->predict(Values({2}), y);
  EXPECT_EQ(y[0], 1.0);
}

TEST(RbfnTest, MutatedParameterFilesLoadOrThrowATextOnly) {
  RBFN source(3, 1, 4);
  const std::string good = WrittenText(source);
  std::uint32_t state = 12345;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  const std::string alphabet = "0123456789 \n-+.eEnaifx";
  for (int round = 0; round < 2000; ++round) {
    std::string text = good;
    switch (round % 4) {
      case 0: text.resize(next() % text.size()); break;
      case 1: text[next() % text.size()] = alphabet[next() % alphabet.size()]; break;
      case 2: text.insert(next() % text.size(), std::string(1, alphabet[next() % alphabet.size()])); break;
      default: text.insert(0, std::to_string(next() % 100000) + " "); break;
    }
    try {
      const std::unique_ptr<RBFN> network = FromText(text);
      Array<double> p, y;
      network->getParameters(p);
      for (double v : p) ASSERT_TRUE(std::isfinite(v));
      Array<double> x(64u);
      x.fill(0.5);
      if (network->numInputs() <= 64) network->predict(x, y);
    } catch (const std::runtime_error&) {
    }
  }
}

}  // namespace
