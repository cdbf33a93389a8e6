#include "FocusFigures.h"

#include <cmath>

#include "IsoImage.h"

namespace orlec {

namespace {

constexpr int kFirstBlock = 39;
constexpr int kLastBlockRow = 439;
constexpr int kLastBlockColumn = 599;
constexpr int kBlockStep = 4;
constexpr int kBrightProbe = 200;

struct BlockSums {
  int64_t interlace;
  int64_t contrast;
  bool dark;
};

BlockSums EvaluateBlock(const uint8_t* topLeftA) {
  auto at = [topLeftA](int rowA, int columnA) { return int64_t(topLeftA[rowA * kImageWidth + columnA]); };
  int64_t evenRows = 0, oddRows = 0, centre = 0, all = 0;
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      const int64_t pixel = at(r, c);
      (r % 2 == 0 ? evenRows : oddRows) += pixel;
      all += pixel;
      if (r >= 2 && r <= 5 && c >= 2 && c <= 5) centre += pixel;
    }
  }
  static constexpr int kProbes[8][2] = {{0, 0}, {0, 7}, {7, 0}, {7, 7}, {0, 4}, {3, 0}, {4, 7}, {7, 3}};
  bool dark = true;
  for (const auto& probe : kProbes) dark = dark && at(probe[0], probe[1]) < kBrightProbe;
  const int64_t surround = all - centre;
  return {evenRows - oddRows, 3 * centre - surround, dark};
}

int32_t Saturating(int64_t sA) {
  const double s2 = double(sA) * double(sA);
  return int32_t(100.0 * s2 / (s2 + 2000000.0) + 0.5);
}

}  // namespace

FocusFigures ComputeFocusFigures(const uint8_t* imageA) {
  int64_t interlaceTotal = 0, sharpnessTotal = 0, focusTotal = 0, count = 1;
  for (int row = kFirstBlock; row <= kLastBlockRow; row += kBlockStep) {
    for (int column = kFirstBlock; column <= kLastBlockColumn; column += kBlockStep) {
      const BlockSums block = EvaluateBlock(imageA + row * kImageWidth + column);
      interlaceTotal += (block.interlace * block.interlace + 128) >> 8;
      const int64_t contrast = (block.contrast * block.contrast + 128) >> 8;
      sharpnessTotal += contrast;
      if (block.dark) {
        focusTotal += contrast;
        ++count;
      }
    }
  }
  FocusFigures figures;
  figures.interlace = Saturating((interlaceTotal + 1024) >> 11);
  figures.sharpness = Saturating((sharpnessTotal + 512) >> 10);
  const float m = float(focusTotal * 14000 * 256 / count) * (1.0f / 65536.0f);
  const float x = m * m;
  figures.focus = int32_t(std::floor(100.0f * x / (x + 3311294.0f) + 0.5f));
  return figures;
}

}  // namespace orlec
