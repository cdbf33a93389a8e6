// Labelling and region moments against scipy.ndimage.label and numpy.
#include <gtest/gtest.h>

#include <cmath>

#include "SlapTestSupport.h"
#include "imaging-toolkit/ConnectedComponents.h"
#include "slapsegm/RegionMoments.h"

namespace {

using namespace slap_testing;
using Nuvx::ConnectCompScanRuns;
using Nuvx::Slap::CCTable;

int label4(ImageT<uchar>& maskA, ImageT<ushort>& labelsA) {
  ConnectCompScanRuns<ushort, uchar, 4> labeller;
  labeller.mask = &maskA;
  labeller.labelImage = &labelsA;
  return labeller.label(0);
}

int label8(ImageT<ushort>& inputA, ImageT<ushort>& labelsA) {
  ConnectCompScanRuns<ushort, ushort, 8> labeller;
  labeller.mask = &inputA;
  labeller.labelImage = &labelsA;
  return labeller.label();
}

TEST(SlapComponents, SmallShapes) {
  struct Case {
    std::vector<std::string> rows;
    int four, eight;
  };
  const std::vector<Case> cases = {
      {{"#.", ".#"}, 3, 2},                       // corner-touching pixels
      {{"....", "...."}, 1, 1},                   // background only
      {{"##########"}, 2, 2},                     // a bar: one run
      {{"#...#", "#...#", "#####"}, 2, 2},        // U whose arms meet below
      {{"#.#.#", "#.###", "#####"}, 2, 2},        // chained links
      // Row 2's left run links 2 to 1, its right run then links 2 to 0: a
      // single link per label would lose 2 -> 1 and give two components.
      {{".......#", "#.####.#", "###.####"}, 2, 2},
  };
  for (const Case& c : cases) {
    auto mask = imageFrom<uchar>(c.rows, 7);
    auto wide = imageFrom<ushort>(c.rows, 9);
    ImageT<ushort> labels4, labels8;
    EXPECT_EQ(label4(*mask, labels4), c.four) << c.rows[0];
    EXPECT_EQ(label8(*wide, labels8), c.eight) << c.rows[0];
    for (int i = 0; i < mask->count(); ++i) EXPECT_EQ(labels4.data()[i] == 0, mask->data()[i] == 0);
  }
  // A background value other than 0 for the byte labeller.
  auto inverted = imageFrom<uchar>({"#.", ".#"}, 5);
  ImageT<ushort> labels;
  EXPECT_EQ(label4(*inverted, labels), 3);
  ConnectCompScanRuns<ushort, uchar, 4> labeller;
  labeller.mask = inverted.get();
  labeller.labelImage = &labels;
  EXPECT_EQ(labeller.label(5), 3);  // the two 0 pixels, by corner only
  EXPECT_EQ(*labels.pixelAddress(1, 0), 1);
  EXPECT_EQ(*labels.pixelAddress(0, 1), 2);
  ConnectCompScanRuns<ushort, uchar, 4> unbound;
  EXPECT_EQ(unbound.label(0), -1);
}

// Seeded random masks: labels and numbering of scipy.ndimage.label; area,
// centroid, central moments, eigenvalues and axis angles of numpy.
TEST(SlapComponents, LabelsAndMomentsAgreeWithScipy) {
  SKIP_WITHOUT_NUMPY();
  std::mt19937 rng(5309);
  std::vector<std::unique_ptr<ImageT<uchar>>> masks;
  std::ostringstream input;
  for (int round = 0; round < 40; ++round) {
    const int w = 1 + int(rng() % 48), h = 1 + int(rng() % 48);
    const unsigned density = 200 + rng() % 600;
    auto mask = std::make_unique<ImageT<uchar>>(w, h);
    for (int i = 0; i < mask->count(); ++i) mask->data()[i] = rng() % 1000 < density ? uchar(200) : uchar(0);
    input << (round % 2 == 0 ? 4 : 8) << ' ';
    writeImage(input, *mask);
    masks.push_back(std::move(mask));
  }
  const char* program = R"(
import sys, numpy as np
from scipy import ndimage
for line in sys.stdin:
    head, pixels = line.split('|')
    conn, w, h = map(int, head.split())
    m = np.array(pixels.split(), dtype=int).reshape(h, w) != 0
    s = ndimage.generate_binary_structure(2, 1 if conn == 4 else 2)
    lab, n = ndimage.label(m, structure=s)
    print(n, ' '.join(map(str, lab.ravel())))
    ys, xs = np.indices(lab.shape)
    for k in range(1, n + 1):
        x = xs[lab == k].astype(float); y = ys[lab == k].astype(float)
        cx, cy = x.mean(), y.mean()
        m20 = ((x - cx)**2).mean(); m02 = ((y - cy)**2).mean(); m11 = ((x - cx)*(y - cy)).mean()
        vals, vecs = np.linalg.eigh(np.array([[m20, m11], [m11, m02]]))
        ang = np.degrees(np.arctan2(vecs[1, 1], vecs[0, 1])) % 180.0
        print(len(x), cx, cy, m20, m02, m11, vals[1], vals[0], ang)
)";
  const auto numbers = toolkit_testing::runPython(program, input.str());
  std::size_t at = 0;
  int compared = 0;
  for (std::size_t c = 0; c < masks.size(); ++c) {
    ImageT<uchar>& mask = *masks[c];
    ImageT<ushort> labels;
    int result;
    if (c % 2 == 0) {
      result = label4(mask, labels);
    } else {
      ImageT<ushort> wide(mask.width(), mask.height());
      for (int i = 0; i < mask.count(); ++i) wide.data()[i] = mask.data()[i];
      result = label8(wide, labels);
    }
    const int n = int(numbers.at(at++));
    ASSERT_EQ(result, n + 1) << "case " << c;
    for (int i = 0; i < mask.count(); ++i) ASSERT_EQ(labels.data()[i], int(numbers.at(at++))) << "case " << c << " pixel " << i;
    CCTable table;
    table.reset(n + 1);
    for (int k = 1; k <= n; ++k) {
      accumulateRegionMoments(labels, table, k, nullptr);
      const auto& r = table[k];
      const double area = numbers.at(at++), cx = numbers.at(at++), cy = numbers.at(at++);
      const double m20 = numbers.at(at++), m02 = numbers.at(at++), m11 = numbers.at(at++);
      const double major = numbers.at(at++), minor = numbers.at(at++), angle = numbers.at(at++);
      // Float sums of exact integers: the central moments lose about 1e-7 of
      // the raw second moments to cancellation.
      const double scale = std::max(1.0, cx * cx + cy * cy);
      EXPECT_EQ(r.area, area);
      EXPECT_NEAR(r.cx, cx, 1e-4 * std::max(1.0, cx));
      EXPECT_NEAR(r.cy, cy, 1e-4 * std::max(1.0, cy));
      EXPECT_NEAR(r.mu20, m20, 1e-4 * scale);
      EXPECT_NEAR(r.mu02, m02, 1e-4 * scale);
      EXPECT_NEAR(r.mu11, m11, 1e-4 * scale);
      EXPECT_NEAR(r.majorValue, major, 1e-4 * scale);
      EXPECT_NEAR(r.minorValue, minor, 1e-4 * scale);
      // The axis is defined where the eigenvalues are apart; single-precision
      // moments put it within a few hundredths of a degree.
      if (major - minor > 0.05 * std::max(1.0, major) && std::fabs(m11) > 1e-3) {
        const double d = std::fabs(r.majorAngle - angle);
        EXPECT_LT(std::min(d, 180.0 - d), 0.05) << "case " << c << " label " << k;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 100);
}

TEST(SlapComponents, AxesOfSymmetricRegions) {
  // A disc: equal eigenvalues; without cross term the axes lie along x and y.
  ImageT<ushort> labels(41, 41);
  paintDisc<ushort>(labels, 20, 20, 15, 1);
  CCTable table;
  table.reset(2);
  accumulateRegionMoments(labels, table, 1, nullptr);
  EXPECT_FLOAT_EQ(table[1].majorValue, table[1].minorValue);
  EXPECT_FALSE(std::isnan(table[1].majorAngle));
  EXPECT_FLOAT_EQ(table[1].cx, 20.0f);
  // An upright bar: major axis 90 degrees; a lying bar: 0.
  for (const bool upright : {true, false}) {
    ImageT<ushort> bar(20, 20);
    for (int i = 2; i < 18; ++i)
      for (int j = 8; j < 11; ++j) *bar.pixelAddress(upright ? j : i, upright ? i : j) = 1;
    table.reset(2);
    ImageT<uchar> mask;
    accumulateRegionMoments(bar, table, 1, &mask);
    EXPECT_EQ(table[1].mu11, 0.0f);
    EXPECT_FLOAT_EQ(table[1].majorAngle, upright ? 90.0f : 0.0f);
    EXPECT_FLOAT_EQ(table[1].minorAngle, upright ? 0.0f : 90.0f);
    EXPECT_EQ(*mask.pixelAddress(9, 9), 200);
    EXPECT_EQ(*mask.pixelAddress(0, 0), 0);
  }
  // A diagonal band (mu11 > 0): the major axis between 0 and 90 degrees.
  ImageT<ushort> band(30, 30);
  for (int i = 0; i < 30; ++i)
    for (int d = -2; d <= 2; ++d)
      if (i + d >= 0 && i + d < 30) *band.pixelAddress(i, i + d) = 1;
  table.reset(2);
  accumulateRegionMoments(band, table, 1, nullptr);
  EXPECT_GT(table[1].majorAngle, 0.0f);
  EXPECT_LT(table[1].majorAngle, 90.0f);
  EXPECT_NEAR(table[1].majorAngle, 45.0f, 1e-3f);
}

TEST(SlapComponents, BoundsAndCentroid) {
  auto labels = imageFrom<ushort>({"......", ".##...", ".###..", "......"}, 3);
  CCTable table;
  table.reset(4);
  regionBoundsAndCentroid(*labels, table, 3);
  EXPECT_EQ(table[3].area, 5.0f);
  EXPECT_FLOAT_EQ(table[3].cx, 9.0f / 5.0f);
  EXPECT_FLOAT_EQ(table[3].cy, 8.0f / 5.0f);
  EXPECT_EQ(table[3].xMin, 1.0f);
  EXPECT_EQ(table[3].yMin, 1.0f);
  EXPECT_EQ(table[3].xMax, 3.0f);
  EXPECT_EQ(table[3].yMax, 2.0f);
  // A label with no pixel: empty box, no division by zero.
  regionBoundsAndCentroid(*labels, table, 2);
  EXPECT_EQ(table[2].area, 0.0f);
  EXPECT_EQ(table[2].cx, 0.0f);
  EXPECT_EQ(table[2].xMin, 6.0f);
}

}  // namespace
