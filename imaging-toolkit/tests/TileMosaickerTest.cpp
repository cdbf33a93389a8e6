// Tile mosaicker: tile counts and spans, the inserted middles meeting
// without gap or overlap, the untouched 127 frame, and the output buffer's
// ownership.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "imaging-toolkit/TileMosaicker.h"

namespace {

using namespace Nuvx;
using Mosaicker = TImageMosaicker<uchar, uchar>;

// A pattern whose value differs between neighbouring pixels of every axis.
uchar patternAt(int xA, int yA) { return uchar((xA * 7 + yA * 13) % 251); }

TEST(TileMosaicker, TileCountsAndSpans) {
  struct Case {
    int width, height, columns, rows, lastWidth;
  };
  for (const Case& c : std::vector<Case>{{4000, 3000, 2, 2, 2016},
                                         {64 + 1984, 100, 1, 1, 2048},
                                         {64 + 1984 * 3, 65, 3, 1, 2048},
                                         {64 + 1984 * 3 + 1, 65, 4, 1, 65},
                                         {64, 3000, 0, 2, 0},
                                         {10, 10, 0, 0, 0},
                                         {65, 65, 1, 1, 65}}) {
    ImageT<uchar> source(c.width, c.height);
    Mosaicker mosaicker;
    mosaicker.setSource(source);
    mosaicker.configure();
    EXPECT_EQ(mosaicker.tileColumns(), c.columns) << c.width;
    EXPECT_EQ(mosaicker.tileRows(), c.rows) << c.height;
    EXPECT_EQ(mosaicker.tileWidth(c.columns - 1), c.lastWidth) << c.width;
    EXPECT_EQ(source.width(), c.width);  // the source is only borrowed
  }
}

TEST(TileMosaicker, MiddlesMeetAndTheFrameKeeps127) {
  const int width = 4000, height = 3000;
  ImageT<uchar> source(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) *source.pixelAddress(x, y) = patternAt(x, y);
  Mosaicker mosaicker;
  mosaicker.setSource(source);
  mosaicker.configure();
  ImagePlainT<uchar> output;
  output.attach(new uchar[16], 4, 4);  // too small: replaced
  mosaicker.prepareOutput(output);
  ASSERT_EQ(output.width(), width);
  ASSERT_EQ(output.height(), height);
  ASSERT_EQ(output.ownsBuffer(), 1);

  // The "processing" inverts the tile; each output pixel counts its writers in a tally.
  std::vector<int> writers(std::size_t(width) * height, 0);
  ASSERT_EQ(mosaicker.tileColumns(), 2);
  ASSERT_EQ(mosaicker.tileRows(), 2);
  for (int i = 0; i < mosaicker.tileRows(); ++i)
    for (int j = 0; j < mosaicker.tileColumns(); ++j) {
      mosaicker.extractTile(j, i);
      ImageT<uchar>& tile = mosaicker.tile();
      const int w = tile.roiWidth(), h = tile.roiHeight();
      ASSERT_EQ(w, mosaicker.tileWidth(j));
      ASSERT_EQ(h, mosaicker.tileHeight(i));
      // Rows of the tile's width, one after another.
      EXPECT_EQ(tile.data()[std::size_t(w) * 5 + 3], patternAt(1984 * j + 3, 1984 * i + 5));
      for (int k = 0; k < w * h; ++k) mosaicker.tileResult().data()[k] = uchar(255 - tile.data()[k]);
      std::fill(output.data(), output.data() + std::size_t(width) * height, uchar(1));
      mosaicker.insertTile(j, i);
      for (std::size_t k = 0; k < writers.size(); ++k) writers[k] += output.data()[k] != 1;
    }
  // Second tile column: source columns 1984 .. 3999 (2016 wide), written to 2016 .. 3967.
  EXPECT_EQ(mosaicker.tileWidth(1), 2016);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool frame = x < 32 || x >= width - 32 || y < 32 || y >= height - 32;
      ASSERT_EQ(writers[std::size_t(y) * width + x], frame ? 0 : 1) << x << "," << y;
    }
  EXPECT_EQ(writers[std::size_t(100) * width + 2015], 1);
  EXPECT_EQ(writers[std::size_t(100) * width + 2016], 1);
  EXPECT_EQ(writers[std::size_t(100) * width + 3967], 1);
  EXPECT_EQ(writers[std::size_t(100) * width + 3968], 0);

  // A full run: the inverted source inside the frame, 127 on it.
  mosaicker.prepareOutput(output);
  for (int i = 0; i < mosaicker.tileRows(); ++i)
    for (int j = 0; j < mosaicker.tileColumns(); ++j) {
      mosaicker.extractTile(j, i);
      const int n = mosaicker.tile().roiWidth() * mosaicker.tile().roiHeight();
      for (int k = 0; k < n; ++k) mosaicker.tileResult().data()[k] = uchar(255 - mosaicker.tile().data()[k]);
      mosaicker.insertTile(j, i);
    }
  for (int y = 0; y < height; y += 7)
    for (int x = 0; x < width; x += 3) {
      const bool frame = x < 32 || x >= width - 32 || y < 32 || y >= height - 32;
      ASSERT_EQ(output.data()[std::size_t(y) * width + x], frame ? 127 : 255 - patternAt(x, y)) << x << "," << y;
    }
}

TEST(TileMosaicker, OutputBufferThatFitsIsKeptAndBorrowedStaysBorrowed) {
  ImageT<uchar> source(300, 200);
  Mosaicker mosaicker;
  mosaicker.setSource(source);
  mosaicker.configure();
  std::vector<uchar> callers(300 * 200 + 10, 9);
  ImagePlainT<uchar> output;
  output.borrow(callers.data(), 310, 200, 1);
  mosaicker.prepareOutput(output);
  EXPECT_EQ(output.data(), callers.data());
  EXPECT_EQ(output.ownsBuffer(), 0);
  EXPECT_EQ(output.width(), 300);
  EXPECT_EQ(callers[0], 127);
  EXPECT_EQ(callers[300 * 200 + 5], 9);
  // Tiles outside the grid do nothing.
  mosaicker.extractTile(1, 0);
  mosaicker.insertTile(-1, 0);
  EXPECT_EQ(callers[100 * 300 + 100], 127);
}

}  // namespace
