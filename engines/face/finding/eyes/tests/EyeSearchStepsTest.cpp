#include <gtest/gtest.h>

#include <string>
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
