// Face geometry of the registry and the command utilities: face regions,
// the hull walk (against scipy's ConvexHull), relative values and points.
#include "Command/CmdUtilities.h"
#include "Command/CommandData.h"
#include "CommandTestSupport.h"
#include "FakeKinds.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace kqcmd::testing {
namespace {

using Points = std::vector<wtimg::Point2DT<int>>;

struct Face {
  wtimg::Point2DT<int> left;
  wtimg::Point2DT<int> right;
  wtimg::Point2DT<int> leftEye() const { return left; }
  wtimg::Point2DT<int> rightEye() const { return right; }
};

TEST(FaceGeometry, RegionFromTheEyesWithTheRegistrysFactors) {
  CommandData data;
  const Face face{{100, 200}, {160, 200}};
  EXPECT_EQ(thrownText([&] { data.calculateRoiFromFaceData(face); }, true),
            "CommandData::calculateRoiFromFaceData : factors are not set");
  data.setFaceDataToRoiFactor({0.5f, 1.0f, 0.0f});
  EXPECT_THROW(data.calculateRoiFromFaceData(face), kqxcp::Exception) << "any factor 0";
  data.setFaceDataToRoiFactor({0.5f, 1.0f, 2.5f});
  EXPECT_EQ(data.calculateRoiFromFaceData(face), wtimg::Roi(70, 140, 120, 150));
  const wtimg::Roi nearBorder = data.calculateRoiFromFaceData(Face{{5, 10}, {65, 10}});
  EXPECT_EQ(nearBorder.left(), -25);
  EXPECT_EQ(nearBorder.top(), -50);
}

TEST(FaceGeometry, HullWalkExamples) {
  ChannelRecorder warnings(kqntc::warning);
  EXPECT_EQ(CommandData::calculateClipNodesIdx({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(CommandData::calculateClipNodesIdx({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}}),
            (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(CommandData::calculateClipNodesIdx({{0, 0}, {10, 0}, {5, 0}, {5, 5}}), (std::vector<int>{1, 3, 0}));
  EXPECT_EQ(CommandData::calculateClipNodesIdx({{3, 4}}), (std::vector<int>{0}));
  EXPECT_EQ(CommandData::calculateClipNodesIdx({{3, 4}, {3, 4}, {3, 4}}), (std::vector<int>{0}))
      << "coincident nodes give the start index";
  EXPECT_TRUE(warnings.messages().empty());
  EXPECT_TRUE(CommandData::calculateClipNodesIdx({}).empty());
  EXPECT_TRUE(CommandData::calculateClipNodesIdx({}).empty());
  EXPECT_EQ(warnings.count("CommandData::calculateClipNodes(...)\nThe graph has no nodes! Operation aborted!"), 2u);
  EXPECT_DOUBLE_EQ(CommandData::relAngle(1, 0, 0, 5, 0, 0), std::acos(0.0));
  EXPECT_EQ(CommandData::relAngle(0, 0, 1, 1, 0, 0), 0.0);
  EXPECT_GT(CommandData::relAngle(2147483647, 0, -2147483647 - 1, 0, 2147483647, 0), 3.14) << "no overflow";
}

TEST(FaceGeometry, ClipNodesAreClampedIntoTheImage) {
  registerFakeGraphSupport();
  CommandData data;
  data.addGraph("g", new kqegm::Graph({{-5, 0}, {120, 10}, {100, 130}, {0, 50}}, 100, 120));
  EXPECT_EQ(data.getClipNodesByGraphId("g"), (Points{{100, 10}, {100, 120}, {0, 50}, {0, 0}}));
  EXPECT_THROW(data.getClipNodesByGraphId("none"), kqxcp::Exception);
}

bool collinear(const Points& pA) {
  for (std::size_t i = 0; i < pA.size(); ++i)
    for (std::size_t j = i + 1; j < pA.size(); ++j)
      for (std::size_t k = j + 1; k < pA.size(); ++k) {
        const long long cross = (long long)(pA[j].x - pA[i].x) * (pA[k].y - pA[i].y) -
                                (long long)(pA[j].y - pA[i].y) * (pA[k].x - pA[i].x);
        if (cross == 0) return true;
      }
  return false;
}

TEST(FaceGeometry, HullsEqualScipyConvexHullOnRandomSets) {
  if (!pythonHas("scipy.spatial")) GTEST_SKIP() << "python3-scipy is not installed";
  std::mt19937 random(38);
  std::vector<Points> sets;
  while (sets.size() < 1000) {
    Points points(3 + random() % 28);
    for (auto& p : points) p = {int(random() % 640), int(random() % 480)};
    if (!collinear(points)) sets.push_back(points);
  }
  std::string input;
  for (const Points& points : sets) {
    for (const auto& p : points) input += std::to_string(p.x) + " " + std::to_string(p.y) + " ";
    input += "\n";
  }
  const std::string python =
      "import sys\n"
      "import numpy as np\n"
      "from scipy.spatial import ConvexHull\n"
      "for line in sys.stdin.read().strip().split('\\n'):\n"
      "    v = np.array(line.split(), dtype=float).reshape(-1, 2)\n"
      "    print(' '.join(str(i) for i in ConvexHull(v).vertices))\n";
  std::istringstream expected(runPython(python, input));
  for (const Points& points : sets) {
    std::string line;
    std::getline(expected, line);
    std::istringstream numbers(line);
    std::vector<int> scipy;
    for (int i; numbers >> i;) scipy.push_back(i);
    std::vector<int> ours = CommandData::calculateClipNodesIdx(points);
    ASSERT_EQ(ours.size(), scipy.size()) << line;
    // The same cycle: our walk ends with its start, scipy's may begin anywhere.
    const auto at = std::find(scipy.begin(), scipy.end(), ours.front());
    ASSERT_NE(at, scipy.end());
    std::rotate(scipy.begin(), at, scipy.end());
    EXPECT_EQ(ours, scipy) << line;
  }
}

TEST(CmdUtilities, RelativeValues) {
  std::string error;
  const RelativeValue percent = parseRelativeValue("12%", error);
  EXPECT_TRUE(percent.isPercent());
  EXPECT_FLOAT_EQ(percent.rawValue(), 0.12f);
  EXPECT_FLOAT_EQ(percent.value(250.0f), 30.0f);
  EXPECT_FLOAT_EQ(parseRelativeValue("12", error).value(250.0f), 12.0f);
  EXPECT_FALSE(parseRelativeValue("12", error).isPercent());
  const RelativeValue only = parseRelativeValue("%", error);
  EXPECT_TRUE(only.isPercent());
  EXPECT_EQ(only.rawValue(), 0.0f);
  EXPECT_EQ(error, "");
  EXPECT_FALSE(parseRelativeValue("12%x", error).isPercent());
  EXPECT_EQ(error, "\tinvalid relative value '12%x': '%' must be the last character\n");
}

TEST(CmdUtilities, PointsRotatedMeasuredAndNamed) {
  wtimg::FacialFeaturePoints points;
  points.setPoint(1, {10, 0});
  points.setPoint(5, {0, 10});
  rotateFacialFeaturePoints(points, {0, 0}, 0.0f);
  EXPECT_EQ(points.point(1), (wtimg::Point2DT<int>{10, 0}));
  rotateFacialFeaturePoints(points, {0, 0}, 90.0f);
  EXPECT_EQ(points.point(1), (wtimg::Point2DT<int>{0, -10}));
  EXPECT_EQ(points.point(5), (wtimg::Point2DT<int>{10, 0}));
  EXPECT_FALSE(points.isValid(9));

  wtimg::FacialFeaturePoints eyes;
  eyes.setPoint(1, {100, 100});
  EXPECT_EQ(thrownText([&] { calculateEyeDistance(eyes); }, true), "calculateEyeDistance():\n: eye position undefined .\n");
  EXPECT_EQ(thrownText([&] { calculateRoiFromFfp(eyes, 0.5f, 0.25f, 1.5f); }, true),
            "calculateRoiFromFfp():\n: eye position undefined .\n");
  eyes.setPoint(5, {160, 100});
  EXPECT_FLOAT_EQ(calculateEyeDistance(eyes), 60.0f);
  EXPECT_EQ(calculateRoiFromFfp(eyes, 0.5f, 0.25f, 1.5f), wtimg::Roi(70, 85, 120, 90));

  std::string error;
  EXPECT_EQ(stringToFfptsPointIndex("rightEyeCenter", error), 5);
  EXPECT_EQ(error, "");
  EXPECT_LT(stringToFfptsPointIndex("nose", error), 0);
  EXPECT_NE(error.find(": kqcmd::stringToFfptsPointIndex: kqxcp caught: "), std::string::npos) << error;
}

}  // namespace
}  // namespace kqcmd::testing
