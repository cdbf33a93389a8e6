// performDicarpe: the model file is read at init (a bad path is a script
// error), the attribute checks in their order, and a run that finds a known
// turn of a face-like surface and overwrites the matrix on each execution.
#include "CommandFixture.h"

#include "FaceCommands/PerformDICARPE.h"
#include "EGM/DepthImage.h"
#include "EGM/FloatGraph.h"
#include "Matrix/Matrix"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <string>
#include <vector>

namespace kqcmd::testing::registration {
namespace {

namespace fs = std::filesystem;
using Rotation = std::array<double, 9>;
using Point = std::array<double, 3>;

// Rz * Ry * Rx, degrees.
Rotation rotationOf(double xA, double yA, double zA) {
  auto axis = [](double degreesA, int aA) {
    const double a = degreesA * M_PI / 180, c = std::cos(a), s = std::sin(a);
    Rotation m{1, 0, 0, 0, 1, 0, 0, 0, 1};
    const int p = (aA + 1) % 3, q = (aA + 2) % 3;
    m[std::size_t(3 * p + p)] = c, m[std::size_t(3 * p + q)] = -s, m[std::size_t(3 * q + p)] = s,
                        m[std::size_t(3 * q + q)] = c;
    return m;
  };
  auto product = [](const Rotation& a, const Rotation& b) {
    Rotation r{};
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t k = 0; k < 3; ++k) r[3 * i + j] += a[3 * i + k] * b[3 * k + j];
    return r;
  };
  return product(axis(zA, 2), product(axis(yA, 1), axis(xA, 0)));
}

Point apply(const Rotation& rA, const Point& pA) {
  return {rA[0] * pA[0] + rA[1] * pA[1] + rA[2] * pA[2], rA[3] * pA[0] + rA[4] * pA[1] + rA[5] * pA[2],
          rA[6] * pA[0] + rA[7] * pA[1] + rA[8] * pA[2]};
}

// A bump on an uneven saddle: turns about every axis change its image.
double surface(double xA, double yA) {
  const double x = xA / 2, y = yA / 2;
  return 2 * (30 * std::exp(-(x * x + y * y) / 900) + 0.012 * x * x - 0.02 * y * y + 0.008 * x * y);
}

std::vector<Point> modelPoints() {
  std::vector<Point> points;
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 8; ++i) {
      const double x = -70 + 20 * i, y = -50 + 20 * j;
      points.push_back({x, y, surface(x, y)});
    }
  return points;
}

constexpr int sizeC = 600;
constexpr double pixelsPerUnitC = 3;

// The turned surface at depth 500 seen along Z: per pixel its front point.
kqegm::DepthImage* turnedSurface(const Rotation& rA) {
  const std::size_t n = std::size_t(sizeC) * sizeC;
  auto* valid = new unsigned char[n]();
  auto *x = new float[n](), *y = new float[n](), *z = new float[n]();
  for (double v = -120; v <= 120; v += 0.15)
    for (double u = -120; u <= 120; u += 0.15) {
      const Point p = apply(rA, {u, v, surface(u, v)});
      const long c = std::lround(p[0] * pixelsPerUnitC + sizeC / 2), r = std::lround(p[1] * pixelsPerUnitC + sizeC / 2);
      if (c < 0 || r < 0 || c >= sizeC || r >= sizeC) continue;
      const std::size_t i = std::size_t(r) * sizeC + std::size_t(c);
      if (valid[i] && z[i] >= p[2] + 500) continue;
      valid[i] = 1, x[i] = float(p[0]), y[i] = float(p[1]), z[i] = float(p[2] + 500);
    }
  return new kqegm::DepthImage(sizeC, sizeC, valid, x, y, z);
}

// Nodes where the turned model points show (the registration adds 1).
kqegm::FloatGraph* nodesOf(const Rotation& rA) {
  std::vector<wtimg::Point2DT<int>> nodes;
  for (const Point& m : modelPoints()) {
    const Point p = apply(rA, m);
    nodes.push_back({int(std::lround(p[0] * pixelsPerUnitC + sizeC / 2)) - 1,
                     int(std::lround(p[1] * pixelsPerUnitC + sizeC / 2)) - 1});
  }
  const kqegm::DisplayGraph display({0, 0, sizeC, sizeC}, {0, 0}, 1, 1, sizeC, sizeC, {1, 1}, 0, {1, 1}, {1, 1},
                                    {1, 1});
  return new kqegm::FloatGraph(kqegm::notTransformedC, unsigned(nodes.size()), 0, 0, kqegm::absC, 0, 0, 0, 0,
                               static_cast<const float*>(nullptr), 0, nodes, {}, display);
}

class RegistrationCommand : public ::testing::Test {
protected:
  void SetUp() override {
    folderM = fs::temp_directory_path() / ("cmd_dicarpe_" + std::to_string(::getpid()));
    fs::create_directories(folderM);
    std::ofstream model(folderM / "model.txt");
    const std::vector<Point> points = modelPoints();
    model << "general face model\n" << points.size() << "\n";
    for (std::size_t i = 0; i < points.size(); ++i)
      model << i << "; " << points[i][0] << "; " << points[i][1] << "; " << points[i][2] << "\n";
  }
  void TearDown() override { fs::remove_all(folderM); }

  using Attributes = std::vector<std::pair<std::string, std::string>>;
  Attributes complete() const {
    return {{"generalModelFilename", (folderM / "model.txt").string()},
            {"depthImageId", "depth"},
            {"graphId", "nodes"},
            {"matrixId", "pose"},
            {"maxDistanceForClPoints", "40"},
            {"minImprovementPerIteration", "0.001"},
            {"nBestNodesToCalcDist", "10"},
            {"useNodesFactorToMeanDist", "1.5"},
            {"nMaxIterations", "100"}};
  }
  static Attributes with(Attributes attributesA, const std::string& nameA, const std::string& valueA) {
    for (auto& a : attributesA)
      if (a.first == nameA) a.second = valueA;
    return attributesA;
  }
  Command* make(const Attributes& attributesA) {
    fixtureM.data().clearErrorString();
    Command* made = CommandParser::createCommand("performDicarpe", &fixtureM.data());
    madeM.emplace_back(made);
    std::vector<const char*> raw;
    for (const auto& a : attributesA) raw.insert(raw.end(), {a.first.c_str(), a.second.c_str()});
    raw.push_back(nullptr);
    made->init(raw.data());
    return made;
  }

  fs::path folderM;
  CommandFixture fixtureM;
  std::vector<std::unique_ptr<Command>> madeM;
};

TEST_F(RegistrationCommand, InitReportsInCheckOrderAndReadsTheModel) {
  const std::string header = "PerformDICARPE::init(...)\n\terror message    :\n";
  make(complete());
  EXPECT_EQ(fixtureM.report(), "");

  struct Case {
    Attributes attributes;
    std::string report;
  };
  const std::string missingModel = (folderM / "none.txt").string();
  const Case cases[] = {
      {with(complete(), "maxDistanceForClPoints", "0"), header + "maxDistanceForClPoints unspecified\n"},
      {with(complete(), "nBestNodesToCalcDist", "0"), header + "nBestNodesToCalcDist unspecified\n"},
      {with(with(complete(), "matrixId", ""), "graphId", ""),
       header + "\t outputWarpStructIdM unspecified.\n\t graphId unspecified.\n"},
      {with(complete(), "nMaxIterations", "$NO_SUCH_VARIABLE_DICARPE"),
       header + "CommandData::checkEnvironment(...)\nEnvironment variable not found : NO_SUCH_VARIABLE_DICARPE"},
      {{{"unknownThing", "1"}},
       header + "\tunknown parameter: unknownThing\n\t outputWarpStructIdM unspecified.\n\t graphId unspecified.\n"
                "\t depthImageId unspecified.\n\t generalModelFilename unspecified.\n"
                "maxDistanceForClPoints unspecified\nminImprovementPerIteration unspecified\n"
                "nBestNodesToCalcDist unspecified\nuseNodesFactorToMeanDist unspecified\nnMaxIterations unspecified\n"},
  };
  for (const Case& c : cases) {
    make(c.attributes);
    const std::string report = fixtureM.report();
    EXPECT_EQ(report.substr(0, c.report.size()), c.report);
  }
  // Every attribute present, the model file missing: a parse-time error naming the path.
  make(with(complete(), "generalModelFilename", missingModel));
  EXPECT_NE(fixtureM.report().find("Cannot open genral model file : " + missingModel), std::string::npos)
      << fixtureM.report();
}

TEST_F(RegistrationCommand, FindsAKnownTurnAndOverwritesTheMatrix) {
  const Rotation turn = rotationOf(10, -15, 5);
  fixtureM.data().addDepthImage("depth", turnedSurface(turn));
  fixtureM.data().addGraph("nodes", Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(nodesOf(turn))));
  auto* pose = new wtmtx::Matrix(4, 4, 7.0f);
  fixtureM.data().addMatrix("pose", pose);
  Command* command = make(complete());
  ASSERT_EQ(fixtureM.report(), "");
  for (int run = 0; run < 2; ++run) {
    if (run == 1) *pose = wtmtx::Matrix(4, 4, 7.0f);
    EXPECT_EQ(command->execute(), 1.0f);
    ASSERT_EQ(pose->numberOfRows(), 4u);
    // The matrix is the inverse of the turn: pose * turn is the identity.
    double trace = 0;
    for (unsigned i = 0; i < 3; ++i)
      for (unsigned k = 0; k < 3; ++k) trace += pose->value(k, i) * turn[3 * k + i];
    const double residual = std::acos(std::clamp((trace - 1) / 2, -1.0, 1.0)) * 180 / M_PI;
    EXPECT_LT(residual, 1.0) << "run " << run;
    EXPECT_EQ(pose->value(3, 3), 1.0f);
  }
}

// The same registration from a script that reads the depth image from its file.
TEST_F(RegistrationCommand, FromAScriptOnADepthImageReadFromFile) {
  const Rotation turn = rotationOf(10, -15, 5);
  const std::unique_ptr<kqegm::DepthImage> depth(turnedSurface(turn));
  const fs::path file = folderM / "turned.abs";
  std::ofstream(file) << absText(*depth);
  std::string attributes;
  for (const auto& [name, value] : with(complete(), "depthImageId", "read")) attributes += " " + name + "=\"" + value + "\"";
  ScriptRun script("<createDepthImageFromFile depthImageId=\"read\" filename=\"" + file.string() +
                       "\"/><createMatrix matrixId=\"pose\" dimX=\"4\" dimY=\"4\" values=\"" +
                       "7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7\"/><performDicarpe" + attributes + "/>",
                   6197);
  script.data().addGraph("nodes", Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(nodesOf(turn))));
  script.run();
  const wtmtx::Matrix& pose = *script.data().getMatrixById("pose");
  double trace = 0;
  for (unsigned i = 0; i < 3; ++i)
    for (unsigned k = 0; k < 3; ++k) trace += pose.value(k, i) * turn[3 * k + i];
  EXPECT_LT(std::acos(std::clamp((trace - 1) / 2, -1.0, 1.0)) * 180 / M_PI, 1.0);
}

TEST_F(RegistrationCommand, ExecuteFailuresAreThrownWrapped) {
  Command* command = make(complete());
  try {
    command->execute();
    ADD_FAILURE() << "no exception";
  } catch (const kqxcp::Exception& e) {
    const std::string text = e.getMessage();
    EXPECT_EQ(text.rfind("PerformDICARPE::execute() : \n\nkqxcp::Exception caught!\n\n", 0), 0u) << text;
    EXPECT_NE(text.find("nodes"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace kqcmd::testing::registration
