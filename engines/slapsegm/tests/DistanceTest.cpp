// Squared distance transform against scipy.ndimage.distance_transform_edt,
// and the marking of distance peaks.
#include <gtest/gtest.h>

#include "SlapTestSupport.h"
#include "slapsegm/DistanceTransform.h"

namespace {

using namespace slap_testing;
using Nuvx::XformEDT;

void runEdt(ImageT<ushort>& sourceA, XformEDT<ushort, float>& edtA) {
  edtA.source = &sourceA;
  edtA.prepare();
  edtA.transform();
}

TEST(SlapDistance, SmallCases) {
  ImageT<ushort> image(5, 5, 1);
  *image.pixelAddress(2, 2) = 0;
  XformEDT<ushort, float> edt;
  runEdt(image, edt);
  EXPECT_EQ(*edt.distance.pixelAddress(2, 2), 0.0f);
  EXPECT_EQ(*edt.distance.pixelAddress(3, 2), 1.0f);
  EXPECT_EQ(*edt.distance.pixelAddress(3, 3), 2.0f);
  EXPECT_EQ(*edt.distance.pixelAddress(2, 0), 4.0f);
  EXPECT_EQ(*edt.distance.pixelAddress(0, 0), 8.0f);
  // No background: every distance stays about 1e20.
  ImageT<ushort> full(4, 3, 7);
  runEdt(full, edt);
  for (int i = 0; i < edt.distance.count(); ++i) EXPECT_GE(edt.distance.data()[i], 1e19f);
  // An empty source gives an empty result.
  ImageT<ushort> empty;
  runEdt(empty, edt);
  EXPECT_EQ(edt.distance.count(), 0);
}

TEST(SlapDistance, EqualsScipySquaredEdt) {
  SKIP_WITHOUT_NUMPY();
  std::mt19937 rng(2024);
  std::vector<std::unique_ptr<ImageT<ushort>>> images;
  std::ostringstream input;
  for (int round = 0; round < 30; ++round) {
    const int w = 1 + int(rng() % 90), h = 1 + int(rng() % 90);
    auto image = std::make_unique<ImageT<ushort>>(w, h);
    // Sparse, dense and blob-like backgrounds.
    const unsigned background = round % 3 == 0 ? 3 : round % 3 == 1 ? 300 : 30;
    for (int i = 0; i < image->count(); ++i) image->data()[i] = rng() % 1000 < background ? 0 : ushort(1 + rng() % 5);
    writeImage(input, *image);
    images.push_back(std::move(image));
  }
  const auto expected = toolkit_testing::runPython(R"(
import sys, numpy as np
from scipy import ndimage
for line in sys.stdin:
    head, pixels = line.split('|')
    w, h = map(int, head.split())
    m = np.array(pixels.split(), dtype=int).reshape(h, w) != 0
    d = ndimage.distance_transform_edt(m)**2 if (~m).any() else np.full((h, w), -1.0)
    print(' '.join('%d' % round(v) for v in d.ravel()))
)", input.str());
  std::size_t at = 0;
  XformEDT<ushort, float> edt;
  for (std::size_t c = 0; c < images.size(); ++c) {
    runEdt(*images[c], edt);
    for (int i = 0; i < edt.distance.count(); ++i) {
      const double want = expected.at(at++);
      if (want < 0)
        ASSERT_GE(edt.distance.data()[i], 1e19f);
      else
        ASSERT_EQ(edt.distance.data()[i], float(want)) << "case " << c << " pixel " << i;
    }
  }
}

// Distance of a label image, mapped as the splitter maps it.
void distanceOf(ImageT<ushort>& labelsA, XformEDT<ushort, float>& edtA) {
  runEdt(labelsA, edtA);
  edtA.distance.rescaleRange(255.0f, 0.0f);
}

int markedWithin(const ImageT<ushort>& markersA, int marginA) {
  int n = 0;
  for (int y = 0; y < markersA.height(); ++y)
    for (int x = 0; x < markersA.width(); ++x)
      if (*markersA.pixelAddress(x, y) == 255 &&
          (x < marginA || y < marginA || x >= markersA.width() - marginA || y >= markersA.height() - marginA))
        ++n;
  return n;
}

TEST(SlapDistance, PeaksOfDiscsAndBridges) {
  // Two discs joined by a thin bridge: one peak per disc centre.
  ImageT<ushort> labels(100, 50);
  paintDisc<ushort>(labels, 25, 25, 15, 1);
  paintDisc<ushort>(labels, 72, 25, 15, 1);
  for (int x = 25; x <= 72; ++x) *labels.pixelAddress(x, 25) = 1;
  XformEDT<ushort, float> edt;
  distanceOf(labels, edt);
  ImageT<ushort> markers;
  EXPECT_EQ(markDistancePeaks(markers, edt.distance, labels), 2);
  EXPECT_EQ(*markers.pixelAddress(25, 25), 255);
  EXPECT_EQ(*markers.pixelAddress(72, 25), 255);
  // One disc: one peak.
  ImageT<ushort> one(60, 60);
  paintDisc<ushort>(one, 30, 30, 15, 1);
  distanceOf(one, edt);
  EXPECT_EQ(markDistancePeaks(markers, edt.distance, one), 1);
  EXPECT_EQ(*markers.pixelAddress(30, 30), 255);
}

TEST(SlapDistance, PlateauPeaksAreApartAndAwayFromEdges) {
  // Foreground everywhere but a frame of background: the distance is flat
  // over a wide plateau once clipped; peaks at least 12 apart in x or y.
  ImageT<float> distance(80, 70, 9.0f);
  ImageT<ushort> labels(80, 70, 1);
  ImageT<ushort> markers;
  const int n = markDistancePeaks(markers, distance, labels);
  EXPECT_GT(n, 1);
  std::vector<std::pair<int, int>> peaks;
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 80; ++x)
      if (*markers.pixelAddress(x, y) == 255) peaks.emplace_back(x, y);
  EXPECT_EQ(int(peaks.size()), n);
  for (std::size_t i = 0; i < peaks.size(); ++i)
    for (std::size_t j = i + 1; j < peaks.size(); ++j)
      EXPECT_TRUE(std::abs(peaks[i].first - peaks[j].first) >= 12 || std::abs(peaks[i].second - peaks[j].second) >= 12);
  EXPECT_EQ(markedWithin(markers, 5), 0);
  // Small images whose border bands overlap: each marked pixel counted once.
  for (const int side : {12, 16, 20}) {
    ImageT<float> flat(side, side, 4.0f);
    ImageT<ushort> all(side, side, 1);
    const int count = markDistancePeaks(markers, flat, all);
    int set = 0;
    for (int i = 0; i < markers.count(); ++i) set += markers.data()[i] == 255;
    EXPECT_EQ(count, set) << side;
    EXPECT_GE(set, 1);
  }
  // A foreground touching the edges, random distances: nothing within 5 of an edge.
  std::mt19937 rng(8);
  for (int round = 0; round < 5; ++round) {
    ImageT<float> noise(40 + round * 7, 30 + round * 5);
    for (int i = 0; i < noise.count(); ++i) noise.data()[i] = float(rng() % 50);
    ImageT<ushort> mask(noise.width(), noise.height(), 3);
    markDistancePeaks(markers, noise, mask);
    EXPECT_EQ(markedWithin(markers, 5), 0);
  }
}

TEST(SlapDistance, WindowMaximum) {
  ImageT<ushort> image(30, 30);
  *image.pixelAddress(5, 5) = 4;
  EXPECT_TRUE(isWindowMaximum(5, 5, image));
  *image.pixelAddress(16, 16) = 5;  // 11 away in both: inside the 23 x 23 window
  EXPECT_FALSE(isWindowMaximum(5, 5, image));
  *image.pixelAddress(16, 16) = 0;
  *image.pixelAddress(17, 5) = 9;  // 12 away: outside
  EXPECT_TRUE(isWindowMaximum(5, 5, image));
}

}  // namespace
