#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "face/eyes/EyeSearchSteps.h"

namespace Calder {
namespace {

// Rows of '#' (dark) and '.'; returns the labels as digits/letters per row.
std::vector<std::string> Label(const std::vector<std::string>& rows, int32_t* count = nullptr) {
  const int32_t w = static_cast<int32_t>(rows[0].size()), h = static_cast<int32_t>(rows.size());
  std::vector<int16_t> mask;
  for (const std::string& r : rows)
    for (char c : r) mask.push_back(c == '#' ? kDarkPixel : int16_t{0});
  const int32_t k = LabelComponents(mask.data(), w, h);
  if (count) *count = k;
  std::vector<std::string> out(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int16_t v = mask[static_cast<size_t>(y * w + x)];
      if (v > 0) out[static_cast<size_t>(y)][static_cast<size_t>(x)] = static_cast<char>(v < 10 ? '0' + v : 'a' + v - 10);
    }
  return out;
}

TEST(EyeSearchStepsTest, LabelsBlobsAsWholes) {
  struct Case {
    const char* name;
    std::vector<std::string> mask, labels;
  } cases[] = {
      {"U", {"#..#", "#..#", "####"}, {"1..1", "1..1", "1111"}},
      {"W", {"#.#.#", "#.#.#", "#####"}, {"1.1.1", "1.1.1", "11111"}},
      {"diagonal", {"#..", ".#.", "..#"}, {"1..", ".1.", "..1"}},
      {"anti-diagonal", {"..#", ".#.", "#.."}, {"..1", ".1.", "1.."}},
      {"ordered by first pixel", {"..#.#", "#....", "#.###"}, {"..1.2", "3....", "3.444"}},
      {"late join renumbers", {"#.#.#", "#.#.#", "#.###", "###.."}, {"1.1.1", "1.1.1", "1.111", "111.."}},
      {"none", {"...", "..."}, {"...", "..."}},
  };
  for (const Case& c : cases) EXPECT_EQ(Label(c.mask), c.labels) << c.name;
}

TEST(EyeSearchStepsTest, AThirtyFirstBlobStaysBackground) {
  // 31 single-pixel blobs and a two-pixel one after them.
  std::string row;
  for (int i = 0; i < 31; ++i) row += "#.";
  row += "##";
  int32_t count = 0;
  const auto labels = Label({row}, &count);
  EXPECT_EQ(count, 30);
  EXPECT_EQ(labels[0][58], 'u');  // label 30
  EXPECT_EQ(labels[0].substr(60), "....");
  EXPECT_EQ(LabelComponents(nullptr, 3, 3), 0);
}

TEST(EyeSearchStepsTest, PoseClassOfYaw) {
  struct Case {
    int32_t yaw, expected;
  } cases[] = {{0, 0},   {34, 0},  {35, 1},  {74, 1},  {75, 2},   {90, 2},  {105, 2},
               {106, 3}, {145, 3}, {146, 4}, {180, 4}, {181, -7}, {-1, -7}};
  for (const Case& c : cases) EXPECT_EQ(PoseClassOfYaw(c.yaw, -7), c.expected) << c.yaw;
}

TEST(EyeSearchStepsTest, PairTradeOffs) {
  struct Case {
    int32_t dd, df;
    bool replaces;
  } cases[] = {
      {0, 0, false},    {0, 1, true},      {1, 0, true},     {5, -1, false},  {-1, 0, false},
      {-18, 128, true}, {-19, 128, false}, {-19, 256, true}, {-26, 256, true}, {-27, 383, false},
      {-76, 896, true}, {-77, 5000, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PairReplacesBest(600 + c.dd, 512 + c.df, 600, 512), c.replaces) << c.dd << "," << c.df;
}

}  // namespace
}  // namespace Calder

namespace Calder {
namespace {

TEST(EyeSearchStepsTest, MarksTheDarkestSevenPercentInsideTheMargin) {
  // 10 x 10 region of 200 with a few darker pixels; margin 1.
  std::vector<int16_t> region(100, 200), mask(100, 5);
  const int32_t dark[] = {11, 12, 13, 14, 15, 16, 17};  // 7 of 100 pixels
  for (int32_t i : dark) region[static_cast<size_t>(i)] = 40;
  region[0] = 0;  // in the border: not counted, not marked
  EXPECT_EQ(MarkDarkPixels(region.data(), mask.data(), 10, 10, 1), 40);
  int32_t marked = 0;
  for (int16_t v : mask) marked += v == kDarkPixel;
  EXPECT_EQ(marked, 0);  // level 40: only values below it are dark
  region[11] = 30;
  EXPECT_EQ(MarkDarkPixels(region.data(), mask.data(), 10, 10, 1), 40);
  EXPECT_EQ(mask[11], kDarkPixel);
  EXPECT_EQ(mask[0], 0);

  std::vector<int16_t> flat(100, 0);
  EXPECT_EQ(MarkDarkPixels(flat.data(), mask.data(), 10, 10, 0), 0);  // level 0 marks nothing
  EXPECT_TRUE(std::all_of(mask.begin(), mask.end(), [](int16_t v) { return v == 0; }));
  std::vector<int16_t> bright(100, 255);
  EXPECT_EQ(MarkDarkPixels(bright.data(), mask.data(), 10, 10, 0), -1);
  EXPECT_EQ(MarkDarkPixels(region.data(), mask.data(), 10, 10, 5), -1);  // no inner pixel
}

TEST(EyeSearchStepsTest, FitsTheEyeLine) {
  // Two dark pixels per region on the line y = x / 2 + 4.
  std::vector<int16_t> a(16, 0), b(16, 0);
  a[1 * 4 + 0] = kDarkPixel;  // (10, 9) at origin (10, 8)
  a[2 * 4 + 2] = kDarkPixel;  // (12, 10)
  b[0 * 4 + 0] = kDarkPixel;  // (20, 14) at origin (20, 14)
  b[1 * 4 + 2] = kDarkPixel;  // (22, 15)
  int32_t slope = -1, intercept = -1;
  ASSERT_TRUE(FitEyeLine({a.data(), 4, 4, 10, 8}, {b.data(), 4, 4, 20, 14}, slope, intercept));
  EXPECT_EQ(slope, 512);
  EXPECT_EQ(intercept, 4 * 1024);
  // One region empty: level line at the mean row.
  ASSERT_TRUE(FitEyeLine({}, {b.data(), 4, 4, 20, 14}, slope, intercept));
  EXPECT_EQ(slope, 0);
  EXPECT_EQ(intercept, 29 * 1024 / 2);
  // All pixels in one column: degenerate; no dark pixel: no line.
  std::vector<int16_t> column(16, 0);
  column[0] = column[4] = kDarkPixel;
  EXPECT_FALSE(FitEyeLine({column.data(), 4, 4, 0, 0}, {column.data(), 4, 4, 0, 5}, slope, intercept));
  EXPECT_FALSE(FitEyeLine({}, {column.data() + 8, 4, 2, 0, 0}, slope, intercept));
}

}  // namespace
}  // namespace Calder

namespace Calder {
namespace {

TEST(EyeSearchStepsTest, BandPassKeepsDarkSpotsDarkAndFlatRegionsWhite) {
  const int32_t w = 24, h = 18;
  for (int32_t r : {0, 2, 30}) {
    std::vector<int16_t> flat(static_cast<size_t>(w * h), 16 * 120);
    BandPassRegion(flat.data(), w, h, r);
    EXPECT_TRUE(std::all_of(flat.begin(), flat.end(), [](int16_t v) { return v == 255; })) << r;
  }
  // A dark 3 x 3 spot on a bright field.
  std::vector<int16_t> spot(static_cast<size_t>(w * h), 16 * 200);
  for (int32_t y = 8; y < 11; ++y)
    for (int32_t x = 11; x < 14; ++x) spot[static_cast<size_t>(y * w + x)] = 16 * 30;
  BandPassRegion(spot.data(), w, h, 2);
  // Every pixel of the spot is darker than every pixel around it.
  int16_t spotMax = 0, outsideMin = 255;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int16_t v = spot[static_cast<size_t>(y * w + x)];
      const bool in = y >= 8 && y < 11 && x >= 11 && x < 14;
      if (in) spotMax = std::max(spotMax, v);
      else outsideMin = std::min(outsideMin, v);
    }
  EXPECT_LT(spotMax, outsideMin);
  EXPECT_EQ(*std::min_element(spot.begin(), spot.end()), 0);
  EXPECT_EQ(*std::max_element(spot.begin(), spot.end()), 255);
  // 1 x 1 and a missing buffer: no fault.
  int16_t one = 77;
  BandPassRegion(&one, 1, 1, 3);
  EXPECT_EQ(one, 255);
  BandPassRegion(nullptr, 4, 4, 1);
}

}  // namespace
}  // namespace Calder

namespace Calder {
namespace {

// A 20 x 16 region (value 200) at (100, 50) with labelled blocks.
struct BlobScene {
  static constexpr int32_t kW = 20, kH = 16;
  std::vector<int16_t> region = std::vector<int16_t>(kW * kH, 200);
  std::vector<int16_t> labels = std::vector<int16_t>(kW * kH, 0);
  void Block(int16_t label, int32_t x0, int32_t y0, int32_t w, int32_t h, int16_t value) {
    for (int32_t y = y0; y < y0 + h; ++y)
      for (int32_t x = x0; x < x0 + w; ++x) {
        labels[static_cast<size_t>(y * kW + x)] = label;
        region[static_cast<size_t>(y * kW + x)] = value;
      }
  }
  std::vector<BlobRecord> Measure(int32_t count, int32_t lineRow) const {
    return MeasureComponents(region.data(), labels.data(), kW, kH, 100, 50, count, 0, (50 + lineRow) * 1024);
  }
};

TEST(EyeSearchStepsTest, EyebrowBlobsAreRejectedAndEyesRankedByDarkness) {
  // Eye line at row 8; small blobs hold at most 6 pixels, the band is 4 rows.
  BlobScene s;
  s.Block(1, 2, 3, 2, 2, 60);    // eyebrow above the line: the first rejection
  s.Block(2, 10, 5, 2, 2, 50);   // small, above, within the band of the first: rejected
  s.Block(3, 3, 9, 3, 3, 20);    // eye
  s.Block(4, 14, 9, 3, 3, 30);   // eye
  s.Block(5, 18, 0, 1, 1, 90);   // highest label, small, above: rejected too
  s.Block(6, 7, 13, 2, 1, 10);   // small but below the line: kept
  s.region[static_cast<size_t>(10 * BlobScene::kW + 15)] = 5;  // darkest pixel of blob 4
  const auto blobs = s.Measure(6, 8);
  ASSERT_EQ(blobs.size(), 7u);
  const bool rejected[] = {true, true, true, false, false, true, false};
  for (size_t l = 0; l < blobs.size(); ++l) EXPECT_EQ(blobs[l].rejected, rejected[l]) << l;
  EXPECT_EQ(blobs[3].minX, 103);
  EXPECT_EQ(blobs[3].maxX, 106);
  EXPECT_EQ(blobs[3].pixelCount, 9);
  EXPECT_EQ(blobs[3].centroidX, 104);
  EXPECT_EQ(blobs[3].centroidY, 60);
  EXPECT_EQ(blobs[3].aspect, 1024);
  EXPECT_EQ(blobs[4].darkestValue, 5);

  const auto eyes = RankComponents(blobs);
  ASSERT_EQ(eyes.size(), 3u);
  EXPECT_EQ(eyes[0].x, 115);
  EXPECT_EQ(eyes[0].y, 60);
  EXPECT_EQ(eyes[0].darkness, 5);
  EXPECT_EQ(eyes[1].darkness, 10);
  EXPECT_EQ(eyes[2].darkness, 20);
}

TEST(EyeSearchStepsTest, TallBlobNearTheLineNeedsAPartnerBelow) {
  for (int16_t partnerValue : {int16_t{60}, int16_t{150}}) {
    BlobScene s;
    s.Block(1, 4, 2, 2, 8, 50);               // tall, centroid row 5.5, near the line at 8
    s.Block(2, 10, 12, 3, 3, partnerValue);   // below by more than 5 rows
    const auto blobs = s.Measure(2, 8);
    EXPECT_EQ(blobs[1].aspect, 4096);
    EXPECT_EQ(blobs[1].rejected, partnerValue == 60) << partnerValue;  // darkness within 96
    EXPECT_FALSE(blobs[2].rejected);
  }
  // More than seven kept blobs: seven candidates.
  BlobScene many;
  for (int16_t l = 1; l <= 9; ++l) many.Block(l, 2 * (l - 1), 12, 2, 4, static_cast<int16_t>(100 - l));
  EXPECT_EQ(RankComponents(many.Measure(9, 8)).size(), 7u);
}

}  // namespace
}  // namespace Calder

namespace Calder {
namespace {

// Random masks, regions and images down to 1 x 1 through marking,
// labelling, measuring, ranking, the line fit and the iris search: labels stay within 0..K, K <= 30.
TEST(EyeSearchStepsTest, BoundedFuzz) {
  std::mt19937 rng(21);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 300; ++round) {
    const int32_t w = uni(1, 40), h = uni(1, 40);
    std::vector<int16_t> region(static_cast<size_t>(w * h)), mask(region.size());
    for (int16_t& v : region) v = static_cast<int16_t>(uni(-20, 300));
    const int32_t level = MarkDarkPixels(region.data(), mask.data(), w, h, uni(-2, 6));
    if (level < 0 || uni(0, 1)) {
      for (int16_t& m : mask) m = uni(0, 2) == 0 ? kDarkPixel : int16_t{0};
    }
    int32_t slope = 0, intercept = 0;
    std::ignore = FitEyeLine({mask.data(), w, h, uni(-5, 5), uni(-5, 5)}, {}, slope, intercept);
    const int32_t k = LabelComponents(mask.data(), w, h);
    ASSERT_GE(k, 0);
    ASSERT_LE(k, kMaxBlobLabels);
    for (int16_t m : mask) ASSERT_TRUE(m >= 0 && m <= k);
    const auto blobs = MeasureComponents(region.data(), mask.data(), w, h, 0, 0, k, uni(-4096, 4096), uni(-9999, 99999));
    ASSERT_EQ(blobs.size(), static_cast<size_t>(k) + 1);
    ASSERT_LE(RankComponents(blobs).size(), static_cast<size_t>(kMaxEyeCandidates));
    BandPassRegion(region.data(), w, h, uni(0, 8));
    for (int16_t v : region) ASSERT_TRUE(v >= 0 && v <= 255);
    std::vector<uint8_t> image(static_cast<size_t>(w * h));
    for (uint8_t& v : image) v = static_cast<uint8_t>(uni(0, 255));
    const FinderRect face{uni(-30, 50), uni(-30, 50), uni(-30, 200), uni(-30, 200)};
    const IrisResult iris = FindIris(image.data(), w, h, uni(-20, 60), uni(-20, 60), face);
    if (iris.found) {
      ASSERT_TRUE(iris.score >= 905 && iris.score <= 1024);
    }
  }
}

}  // namespace
}  // namespace Calder

namespace Calder {
namespace {

TEST(EyeSearchStepsTest, EyeRegionsByPoseClass) {
  // Face 100 wide: margin round(3800 / 1024) = 4, scale 1; hv 19, hn 13, hw 18, hf 16.
  struct Case {
    int32_t poseClass;
    EyeRegion a, b;
  } cases[] = {
      {0, {}, {47, 41, 73, 79}},
      {1, {107, 41, 133, 79}, {47, 41, 78, 79}},
      {2, {104, 41, 136, 79}, {44, 41, 76, 79}},
      {3, {107, 41, 138, 79}, {47, 41, 73, 79}},
      {4, {107, 41, 133, 79}, {}},
  };
  for (const Case& c : cases) {
    const EyeRegions r = SetEyeRegions(100, c.poseClass, 120, 60, 60, 60, 400, 300);
    EXPECT_EQ(r.margin, 4);
    EXPECT_EQ(r.scale, 1);
    for (auto [got, want] : {std::pair{r.a, c.a}, std::pair{r.b, c.b}}) {
      EXPECT_EQ(got.Empty(), want.Empty()) << c.poseClass;
      if (want.Empty()) continue;
      EXPECT_EQ(std::tie(got.x0, got.y0, got.x1, got.y1), std::tie(want.x0, want.y0, want.x1, want.y1))
          << c.poseClass;
    }
  }
  // Clipped to the image, then divided by the scale (face 200 wide: scale 2,
  // margin round(7600 / 1024) = 7 -> 3; hf 31, hv 37).
  const EyeRegions edge = SetEyeRegions(200, 2, 190, 10, 20, 10, 200, 150);
  EXPECT_EQ(edge.scale, 2);
  EXPECT_EQ(edge.margin, 3);
  EXPECT_EQ(std::tie(edge.a.x0, edge.a.y0, edge.a.x1, edge.a.y1), std::make_tuple(79, 0, 100, 23));
  EXPECT_EQ(edge.b.x0, 0);
}

TEST(EyeSearchStepsTest, DownsamplesBlocksToSixteenTimesGrey) {
  std::vector<uint8_t> image(8 * 6);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 5);
  std::vector<int16_t> out(4);
  DownsampleRegion(image.data(), 8, {1, 1, 3, 3}, 2, out.data());
  // Block at image (2..3, 2..3): values 90, 95, 130, 135 -> mean 112.5.
  EXPECT_EQ(out[0], 1800);
  EXPECT_EQ(out[1], (100 + 105 + 140 + 145) * 16 / 4);
  EXPECT_EQ(out[3], (180 + 185 + 220 + 225) * 16 / 4);
}

}  // namespace
}  // namespace Calder

namespace Calder {
namespace {

TEST(EyeSearchStepsTest, IrisSearchFindsADarkDiscInNarrowFaces) {
  const int32_t w = 260, h = 200;
  std::vector<uint8_t> image(static_cast<size_t>(w * h), 200);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if ((x - 60) * (x - 60) + (y - 50) * (y - 50) <= 11 * 11) image[static_cast<size_t>(y * w + x)] = 30;
  struct Case {
    FinderRect face;
    bool found;
  } cases[] = {
      {{10, 10, 185, 180}, true},    // 175 wide: radius 10, window +-30
      {{10, 10, 186, 180}, false},   // 176 wide: not searched
  };
  for (const Case& c : cases) {
    const IrisResult iris = FindIris(image.data(), w, h, 63, 47, c.face);
    EXPECT_EQ(iris.found, c.found) << c.face.right;
    if (!c.found) continue;
    EXPECT_NEAR(iris.x, 60, 1);
    EXPECT_NEAR(iris.y, 50, 1);
    EXPECT_GE(iris.score, 905);
  }
  EXPECT_FALSE(FindIris(image.data(), w, h, 200, 150, {10, 10, 185, 180}).found);  // no dark circle there
  // More than 45 percent of the window below 110: refused even around the disc.
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 20; x < 76; ++x)
      if ((x - 60) * (x - 60) + (y - 50) * (y - 50) > 14 * 14) image[static_cast<size_t>(y * w + x)] = 100;
  EXPECT_FALSE(FindIris(image.data(), w, h, 63, 47, {10, 10, 185, 180}).found);
  EXPECT_FALSE(FindIris(image.data(), w, h, 63, 47, {100, 10, 10, 180}).found);  // swapped rectangle
}

}  // namespace
}  // namespace Calder
