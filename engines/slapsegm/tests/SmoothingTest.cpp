// The 7 x 7 median against scipy.ndimage.median_filter, its 205 frame, and
// the toolbox around caller buffers.
#include <gtest/gtest.h>

#include "SlapTestSupport.h"
#include "slapsegm/MedianSmoothing.h"

namespace {

using namespace slap_testing;
using Nuvx::nuvxToolboxIP;

TEST(SlapSmoothing, MedianAgreesWithScipyInside) {
  SKIP_WITHOUT_NUMPY();
  std::mt19937 rng(99);
  std::vector<std::unique_ptr<ImageT<uchar>>> images;
  std::ostringstream input;
  for (int round = 0; round < 8; ++round) {
    auto image = std::make_unique<ImageT<uchar>>(8 + int(rng() % 40), 8 + int(rng() % 40));
    for (int i = 0; i < image->count(); ++i) image->data()[i] = uchar(rng() % (round % 2 == 0 ? 256 : 4));
    writeImage(input, *image);
    images.push_back(std::move(image));
  }
  const auto expected = toolkit_testing::runPython(R"(
import sys, numpy as np
from scipy import ndimage
for line in sys.stdin:
    head, pixels = line.split('|')
    w, h = map(int, head.split())
    a = np.array(pixels.split(), dtype=np.uint8).reshape(h, w)
    print(' '.join(map(str, ndimage.median_filter(a, size=7).ravel())))
)", input.str());
  std::size_t at = 0;
  for (auto& image : images) {
    ImageT<uchar> out;
    medianFilter7x7(*image, out);
    const int w = image->width(), h = image->height();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int want = int(expected.at(at++));
        const bool inside = x >= 3 && y >= 3 && x < w - 3 && y < h - 3;
        ASSERT_EQ(*out.pixelAddress(x, y), inside ? want : 205) << x << ',' << y;
      }
  }
}

TEST(SlapSmoothing, FrameAndRegionOfInterest) {
  // 7 x 7 or smaller: no full window, every pixel 205.
  for (const int side : {1, 6, 7}) {
    ImageT<uchar> small(side, side, 3), out;
    medianFilter7x7(small, out);
    for (int i = 0; i < out.count(); ++i) EXPECT_EQ(out.data()[i], 205);
  }
  // Constant image: interior keeps its value.
  ImageT<uchar> flat(12, 10, 42), out;
  medianFilter7x7(flat, out);
  EXPECT_EQ(*out.pixelAddress(3, 3), 42);
  EXPECT_EQ(*out.pixelAddress(8, 6), 42);
  EXPECT_EQ(*out.pixelAddress(2, 5), 205);
  EXPECT_EQ(*out.pixelAddress(9, 5), 205);
  // A smaller ROI: only pixels 3 inside it are filtered; ROIs afterwards.
  ImageT<uchar> image(20, 20, 42);
  image.setRoi(2, 4, 15, 17);
  medianFilter7x7(image, out);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      EXPECT_EQ(*out.pixelAddress(x, y), x >= 5 && x <= 12 && y >= 7 && y <= 14 ? 42 : 205) << x << ',' << y;
  EXPECT_EQ(image.roiX0(), 2);
  EXPECT_EQ(image.roiY1(), 17);
  EXPECT_TRUE(out.roiIsWhole());
}

TEST(SlapSmoothing, ToolboxHandsTheResultBack) {
  const int w = 10, h = 9;
  uchar* source = new uchar[w * h];
  for (int i = 0; i < w * h; ++i) source[i] = 50;
  // A destination of the source's size is filled in place.
  uchar* destination = new uchar[w * h]();
  uchar* given = destination;
  int dw = w, dh = h;
  {
    nuvxToolboxIP toolbox;
    toolbox.smooth(source, w, h, &destination, &dw, &dh);
    EXPECT_EQ(destination, given);
    EXPECT_EQ(destination[3 * w + 3], 50);
    EXPECT_EQ(destination[0], 205);
    // A second call reuses the wrappers without freeing either buffer.
    toolbox.smooth(source, w, h, &destination, &dw, &dh);
  }
  EXPECT_EQ(source[0], 50);
  // A destination of another size is replaced by a new buffer the caller frees.
  uchar* tiny = new uchar[4]();
  int tw = 2, th = 2;
  {
    nuvxToolboxIP toolbox;
    toolbox.smooth(source, w, h, &tiny, &tw, &th);
  }
  EXPECT_EQ(tw, w);
  EXPECT_EQ(th, h);
  EXPECT_EQ(tiny[4 * w + 4], 50);
  // After shut-down nothing changes.
  nuvxToolboxIP toolbox;
  toolbox.shutDown();
  uchar* untouched = destination;
  toolbox.smooth(source, w, h, &untouched, &dw, &dh);
  EXPECT_EQ(untouched, destination);
  delete[] tiny;
  delete[] destination;
  delete[] source;
}

}  // namespace
