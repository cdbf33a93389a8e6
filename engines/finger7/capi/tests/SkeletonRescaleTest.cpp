/*
 * Checks RescaleSkeleton on small drawn skeletons, with ridges as 0 on a background of 255. Draw
 * and Blank build the inputs, while RidgeCount and Connected judge the results, so most cases test
 * properties such as connection and thinness instead of whole images. The cases run from plain
 * copying through enlarging and halving to edge pixels, blank images and a refused size.
 */
#include "finger7/SkeletonRescale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace finger7 {
namespace {

// '#' ridge, '.' background.
GreyImage Draw(std::initializer_list<std::string> rows) {
  GreyImage image;
  image.height = int(rows.size());
  for (const std::string& row : rows) {
    // The last row sets the width, so all rows must have the same length or the pixel count no
    // longer fits width times height.
    image.width = int(row.size());
    for (char c : row) image.pixels.push_back(c == '#' ? 0 : 255);
  }
  return image;
}

GreyImage Blank(int width, int height) { return {width, height, std::vector<std::uint8_t>(std::size_t(width) * height, 255)}; }

int RidgeCount(const GreyImage& image) {
  int n = 0;
  for (auto p : image.pixels) n += p == 0;
  return n;
}

// Ridge pixels form one 8-connected set.
bool Connected(const GreyImage& image) {
  std::vector<int> seen(image.pixels.size(), 0), stack;
  int first = -1;
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    if (image.pixels[i] == 0 && first < 0) first = int(i);
  // An image without ridges counts as connected, so tests that need ridge pixels must check for
  // them separately.
  if (first < 0) return true;
  stack.push_back(first), seen[first] = 1;
  int reached = 0;
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back(), ++reached;
    const int x = i % image.width, y = i / image.width;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        // Checked before the index is formed, because x = -1 would otherwise land on the last
        // pixel of the row above.
        if (nx < 0 || ny < 0 || nx >= image.width || ny >= image.height) continue;
        const int j = ny * image.width + nx;
        // Marked when pushed, not when popped, so no pixel enters the stack twice and reached is a
        // true pixel count.
        if (image.pixels[j] == 0 && !seen[j]) seen[j] = 1, stack.push_back(j);
      }
  }
  return reached == RidgeCount(image);
}

TEST(Finger7SkeletonRescale, NearResolutionsCopy) {
  const GreyImage source = Draw({"....", ".##.", "...#"});
  // Targets up to 10 away from the source resolution, and a target of 0, leave the image as it is.
  for (int target : {505, 490, 0, 510}) {
    GreyImage out;
    ASSERT_EQ(RescaleSkeleton(source, 500, target, out), 0);
    EXPECT_EQ(out.width, 4);
    EXPECT_EQ(out.height, 3);
    EXPECT_EQ(out.pixels, source.pixels) << target;
  }
}

TEST(Finger7SkeletonRescale, EnlargingKeepsPixelsAndConnection) {
  GreyImage out;
  ASSERT_EQ(RescaleSkeleton(Draw({".....", "..#..", "....."}), 500, 1000, out), 0);
  EXPECT_EQ(out.width, 10);
  EXPECT_EQ(out.height, 6);
  EXPECT_EQ(RidgeCount(out), 1);
  // The pixel at (2, 1) moves to (4, 2) and stays a single pixel instead of growing into a 2 x 2
  // block.
  EXPECT_EQ(out.pixels[2 * 10 + 4], 0);

  GreyImage diagonal = Blank(20, 20);
  for (int i = 2; i < 18; ++i) diagonal.pixels[i * 20 + i] = 0;
  for (int target : {1000, 1500, 2000}) {
    ASSERT_EQ(RescaleSkeleton(diagonal, 500, target, out), 0);
    EXPECT_TRUE(Connected(out)) << target;
    // The diagonal has 16 pixels and so 15 steps; at 1000 it needs at least 30 pixels, which holds
    // only if the gaps are filled.
    EXPECT_GE(RidgeCount(out), 15 * target / 500) << target;
  }
  // A bifurcation stays one connected ridge.
  const GreyImage fork = Draw({"..........", "..#.......", "...#......", "....####..", "...#......", "..#.......", ".........."});
  ASSERT_EQ(RescaleSkeleton(fork, 500, 1000, out), 0);
  EXPECT_TRUE(Connected(out));
}

TEST(Finger7SkeletonRescale, HalvingThinsAndDropsBrokenEndings) {
  GreyImage line = Blank(30, 10);
  for (int x = 3; x < 27; ++x) line.pixels[5 * 30 + x] = 0;
  GreyImage out;
  ASSERT_EQ(RescaleSkeleton(line, 500, 250, out), 0);
  EXPECT_EQ(out.width, 15);
  EXPECT_EQ(out.height, 5);
  EXPECT_TRUE(Connected(out));
  // Each scaled ending still has exactly one neighbour, so the line keeps both ends.
  EXPECT_EQ(out.pixels[3 * 15 + 2], 0);
  // The right end x = 26 halves to 13. The left end 3 gives 1.5 and row 5 gives 2.5, rounded up to
  // 2 and 3.
  EXPECT_EQ(out.pixels[3 * 15 + 13], 0);
  for (int x = 0; x < 15; ++x) {
    for (int y = 0; y < 5; ++y) {
      if (out.pixels[y * 15 + x] == 0) {
        EXPECT_LE(CountRidgeNeighbours(out, x, y), 2) << x << "," << y;
      }
    }
  }

  // Two endings that meet in one scaled pixel (no neighbour left) are removed.
  ASSERT_EQ(RescaleSkeleton(Draw({"........", "........", "...##...", "........", "........"}), 500, 250, out), 0);
  // Columns 3 and 4 both scale to column 2, which leaves a lone pixel.
  EXPECT_EQ(RidgeCount(out), 0);
}

TEST(Finger7SkeletonRescale, EdgesEmptyAndOversize) {
  GreyImage out;
  // A source edge pixel that rounds onto the scaled size is kept inside.
  ASSERT_EQ(RescaleSkeleton(Draw({"#.#", "..#"}), 500, 250, out), 0);
  EXPECT_EQ(out.pixels.size(), std::size_t(out.width) * out.height);

  ASSERT_EQ(RescaleSkeleton(Blank(8, 8), 500, 1000, out), 0);
  EXPECT_EQ(out.width, 16);
  EXPECT_EQ(RidgeCount(out), 0);

  GreyImage kept = Draw({"#"});
  // The result would be 2050 x 2048. The call refuses it with -2 and leaves the output image
  // untouched.
  EXPECT_EQ(RescaleSkeleton(Blank(1025, 1024), 500, 1000, kept), -2);
  EXPECT_EQ(kept.pixels, Draw({"#"}).pixels);
}

}  // namespace
}  // namespace finger7
