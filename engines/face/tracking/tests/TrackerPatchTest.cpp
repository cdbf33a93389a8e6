/*
 * Checks how a tracked box state becomes integer affine coefficients and how these sample a patch
 * from an image. affineParamsToMatrix turns each state column into six coefficients, which the
 * warp functions and the box outline then take. Frames hold seeded random pixels both as bytes and
 * as a matrix, so the two sampling paths can be compared cell for cell. Expected values are worked
 * out in the same fixed point, where 1024 stands for one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "MatrixCells.h"
#include "face/tracking/TrackerHelpers.h"
#include "face/tracking/TrackerPatch.h"

namespace Calder {
namespace {

using testing::Cells;
using testing::Floats;
using testing::Ints;

// Builds one state column. The centre is given in pixels and multiplied here, so 12.5 becomes
// 12800; scale, angle and aspect must arrive already in 1024ths, so a right angle is 90 * 1024.
MatFloat State(float cx, float cy, float scale, float angle, float aspect) {
  return Floats(5, 1, {cx * 1024, cy * 1024, scale, angle, aspect});
}

// Holds the same random pixels in two forms. image points into pixels, so it is valid just as long
// as this frame lives, and a copied frame would still point at the bytes of its source.
struct GrayFrame {
  GrayFrame(int w, int h, uint32_t seed) : pixels(size_t(w) * h), plane(h, w) {
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) plane[y][x] = pixels[size_t(y) * w + x] = uint8_t(random() & 255);
    image = {pixels.data(), w, h};
  }
  // Reads zero outside the image, as the warps are expected to.
  int At(int x, int y) const { return x < 0 || y < 0 || x >= image.width || y >= image.height ? 0 : plane[y][x]; }
  std::vector<uint8_t> pixels;
  MatInt plane;
  TrackerGrayImage image;
};

TEST(TrackerPatchTest, AffineCoefficientsFollowTheWholeDegreeTables) {
  struct Case {
    float angle;
    int degrees;
  };
  // Negative angles shift toward minus infinity: -1 and -1/2 degree both use 359.
  for (const Case& c : {Case{0, 0}, Case{90 * 1024, 90}, Case{90 * 1024 + 1023, 90}, Case{-1024, 359},
                        Case{-512, 359}, Case{30 * 1024, 30}, Case{400 * 1024, 40}}) {
    SCOPED_TRACE(c.angle);
    // The aspect stretches one axis alone: sr = 2048 * 1536 >> 10 = 3072, while the other axis
    // keeps 2048. Below, the minus sign is applied before the shift, which rounds down, so moving
    // it outside could change the result by one.
    const int32_t s = 2048, r = 1536, S = sin1024(c.degrees), C = cos1024(c.degrees), sr = (s * r) >> 10;
    const MatInt a = affineParamsToMatrix(State(12.5f, 7, s, c.angle, r));
    EXPECT_EQ(Cells(a), (std::vector<int32_t>{12800, 7168, (s * C) >> 10, (-(sr * S)) >> 10, (s * S) >> 10,
                                              (sr * C) >> 10}));
  }
  const MatInt quarter = affineParamsToMatrix(State(0, 0, 2048, 90 * 1024, 1536));
  EXPECT_EQ(Cells(quarter), (std::vector<int32_t>{0, 0, 0, -3072, 2048, 0}));
  EXPECT_EQ(Cells(affineParamsToMatrix(State(0, 0, 1024, 0, 1024))),
            (std::vector<int32_t>{0, 0, 1024, 0, 0, 1024}));
}

TEST(TrackerPatchTest, IdentityStateWeighsThePixelAndItsUpperLeftNeighbours) {
  const GrayFrame frame(40, 30, 7);
  const TemplateSize size{8, 6};
  const int cx = 20, cy = 15;
  const MatInt affine = affineParamsToMatrix(State(cx, cy, 1024, 0, 1024));
  const MatInt gray = warpPatchGray(size, frame.image, affine);
  EXPECT_EQ(Cells(warpPatch(size, frame.plane, affine)), Cells(gray));
  for (int i = 0; i < size.height; ++i)
    for (int j = 0; j < size.width; ++j) {
      // The state's centre falls on column width / 2 - 1 of the patch: with width 8 and cx 20,
      // column 0 reads x = 17 and column 3 reads x = 20.
      const int x = cx + j + 1 - size.width / 2, y = cy + i + 1 - size.height / 2;
      // The four weights 1023 * 1023, 1023, 1023 and 1 add up to 1024 * 1024, so the shift by 20
      // brings the sum back to pixel range.
      const int64_t sum = int64_t{1023} * 1023 * frame.At(x, y) + 1023 * frame.At(x - 1, y) +
                          1023 * frame.At(x, y - 1) + frame.At(x - 1, y - 1);
      EXPECT_EQ(gray[i][j], sum >> 20) << i << "," << j;
    }

  // A uniform area keeps its value; a dark left neighbour lowers it by one.
  std::vector<uint8_t> flat(40 * 30, 200);
  const MatInt uniform = warpPatchGray(size, {flat.data(), 40, 30}, affine);
  EXPECT_EQ(Cells(uniform), std::vector<int32_t>(48, 200));
  // Blackens column 20 + 1 - 4 - 1 = 16, just left of the patch. The first patch column then loses
  // 1024 of its 1048576 weight units: 200 becomes 199.8 and is cut to 199.
  for (int y = 0; y < 30; ++y) flat[y * 40 + cx + 1 - size.width / 2 - 1] = 0;
  EXPECT_EQ(warpPatchGray(size, {flat.data(), 40, 30}, affine)[2][0], 199);
}

TEST(TrackerPatchTest, ManyParticlesSampleAsOne) {
  const GrayFrame frame(50, 40, 11);
  const TemplateSize size{7, 5};
  MatFloat states(5, 3);
  const float values[3][5] = {{25, 20, 1024, 0, 1024}, {10.3f, 33.7f, 1500, 17 * 1024, 900}, {-4, 2, 800, -40 * 1024, 1200}};
  // Each particle is a column, and its first two rows alone need the factor 1024.
  for (int k = 0; k < 3; ++k)
    for (int r = 0; r < 5; ++r) states[r][k] = r < 2 ? values[k][r] * 1024 : values[k][r];
  const MatInt affine = affineParamsToMatrix(states);
  const auto gray = warpPatchesGray(size, frame.image, affine);
  const auto colour = warpPatches(size, frame.plane, affine);
  ASSERT_EQ(gray->d3_, 3);
  for (int k = 0; k < 3; ++k) {
    // Both batch results are held against the single grey warp, so an error in one batch path
    // can't hide behind the same error in the other.
    const MatInt one = warpPatchGray(size, frame.image, getCol(affine, k));
    EXPECT_EQ(Cells(getSlice(*gray, k)), Cells(one)) << k;
    EXPECT_EQ(Cells(getSlice(*colour, k)), Cells(one)) << k;
  }
}

TEST(TrackerPatchTest, BoxOutsideTheImageSamplesZeros) {
  const GrayFrame frame(30, 30, 3);
  const TemplateSize size{10, 10};
  for (const MatFloat& s : {State(-20, 15, 1024, 0, 1024), State(15, 60, 1024, 0, 1024), State(-100, -100, 2048, 45 * 1024, 1024)}) {
    const MatInt affine = affineParamsToMatrix(s);
    EXPECT_EQ(Cells(warpPatchGray(size, frame.image, affine)), std::vector<int32_t>(100, 0));
    EXPECT_EQ(Cells(warpPatch(size, frame.plane, affine)), std::vector<int32_t>(100, 0));
  }
}

TEST(TrackerPatchTest, BoxOutlineAndBorderTest) {
  const TemplateSize size{32, 24};
  MatInt corners;
  int32_t center[2];
  trackedBoxCenter(size, affineParamsToMatrix(State(50, 40, 1024, 0, 1024)), corners, center);
  // The five x values come first, then the five y values; the fifth corner repeats the first to
  // close the outline. Here x is 50 - 16 and 50 + 16, y is 40 - 12 and 40 + 12.
  EXPECT_EQ(Cells(corners), (std::vector<int32_t>{34, 66, 66, 34, 34, 28, 28, 52, 52, 28}));
  EXPECT_EQ(center[0], 50);
  EXPECT_EQ(center[1], 40);

  // Rotated by 90 degrees at twice the size: the outline turns, the centre stays.
  trackedBoxCenter(size, affineParamsToMatrix(State(50, 40, 2048, 90 * 1024, 1024)), corners, center);
  // The first corner lies at (-16, -12) from the centre. Doubled and turned it becomes (24, -32),
  // which gives x = 74 and y = 8.
  EXPECT_EQ(Cells(corners), (std::vector<int32_t>{74, 74, 26, 26, 74, 8, 72, 72, 8, 8}));
  EXPECT_EQ(center[0], 50);
  EXPECT_EQ(center[1], 40);

  struct Case {
    float cx, cy;
    bool leaves;
  };
  // Corners sit 16 px left/right and 12 px above/below the centre in a 100 x 80 image.
  for (const Case& c : {Case{17, 40, true}, Case{18, 40, false}, Case{81, 40, false}, Case{82, 40, true},
                        Case{50, 13, true}, Case{50, 14, false}, Case{50, 65, false}, Case{50, 66, true}}) {
    // Corners may lie from 2 to 97 across and from 2 to 77 down. A centre at x = 17 puts the left
    // edge at 1 and leaves; x = 81 puts the right edge at 97 and stays.
    EXPECT_EQ(boxLeavesImage(size, 100, 80, State(c.cx, c.cy, 1024, 0, 1024)), c.leaves) << c.cx << "," << c.cy;
  }
}

}  // namespace
}  // namespace Calder
