// Seeded hostile input for every operation: sizes 0 to 300, odd ROIs,
// counts, levels, factors and seeds outside the image. Checked for
// invariants here and for invalid accesses under the sanitizer build.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SlapTestSupport.h"
#include "imaging-toolkit/ConnectedComponents.h"
#include "slapsegm/DistanceTransform.h"
#include "slapsegm/HistoThresholder.h"
#include "slapsegm/Matrices.h"
#include "slapsegm/MedianSmoothing.h"
#include "slapsegm/RegionMoments.h"
#include "slapsegm/RegionSplitting.h"
#include "slapsegm/Rescaling.h"

namespace {

using namespace slap_testing;
using namespace Nuvx;

struct Dice {
  std::mt19937 rng;
  explicit Dice(unsigned seedA) : rng(seedA) {}
  // Returns 0 to nA - 1, and 0 for an empty or negative range, so callers can pass the size of an
  // empty image without a division by zero.
  int below(int nA) { return nA <= 0 ? 0 : int(rng() % unsigned(nA)); }
  float pick(std::initializer_list<float> valuesA) { return *(valuesA.begin() + below(int(valuesA.size()))); }
  // A side of 0 to 300, mostly small.
  int side() { return below(4) == 0 ? below(301) : below(48); }
  template <class T>
  void maybeRoi(ImageT<T>& imageA) {
    if (imageA.count() == 0 || below(3) != 0) return;
    // The first corner always lies inside the image, while the second runs from -1 to one past the
    // last index. Regions can therefore be inverted or stick out on the right and bottom.
    imageA.setRoi(below(imageA.width()), below(imageA.height()), below(imageA.width() + 2) - 1, below(imageA.height() + 2) - 1);
  }
};

TEST(SlapFuzz, RandomMasksThroughEveryOperation) {
  Dice dice(20261217);
  for (int round = 0; round < 60; ++round) {
    const int w = dice.side(), h = dice.side();
    ImageT<uchar> mask;
    // With a zero side the mask is never created, so the operations below also meet an image
    // without pixels.
    if (w > 0 && h > 0) mask.create(w, h);
    const int density = dice.below(1000);
    // Density is in thousandths. A chosen pixel can still draw the value 0, so slightly fewer
    // pixels are set than the density says.
    for (int i = 0; i < mask.count(); ++i) mask.data()[i] = dice.below(1000) < density ? uchar(dice.below(256)) : 0;
    dice.maybeRoi(mask);

    // Components and moments.
    ImageT<ushort> labels;
    ConnectCompScanRuns<ushort, uchar, 4> labeller;
    labeller.mask = &mask;
    labeller.labelImage = &labels;
    const int n = labeller.label(uchar(dice.below(2)));
    // The count includes the background label 0, so it is at least 1 even for an empty mask, and
    // every label must be below it. The table is sized by it, and the loop below starts at 1 to
    // skip the background.
    ASSERT_GE(n, 1);
    for (int i = 0; i < labels.count(); ++i) ASSERT_LT(int(labels.data()[i]), n);
    Slap::CCTable table;
    table.reset(n);
    for (int k = 1; k < std::min(n, 4); ++k) {
      ImageT<uchar> regionMask;
      accumulateRegionMoments(labels, table, k, &regionMask);
      regionBoundsAndCentroid(labels, table, k);
      ASSERT_FALSE(std::isnan(table[k].majorAngle));
    }
    finishRegionMoments(0, table);

    // Distances, peaks, splitting on the 8-connected labels.
    ImageT<ushort> wide, labels8;
    if (mask.count() > 0) wide.create(w, h);
    // The copy is 0 or 1, so the 8-connected pass sees every non-zero pixel alike whatever its
    // grey value.
    for (int i = 0; i < wide.count(); ++i) wide.data()[i] = mask.data()[i] != 0;
    ConnectCompScanRuns<ushort, ushort, 8> labeller8;
    labeller8.mask = &wide;
    labeller8.labelImage = &labels8;
    const int n8 = labeller8.label();
    ASSERT_GE(n8, 1);
    Slap::CCTable table8;
    table8.reset(n8);
    const int split = splitMergedRegions(labels8, table8);
    ASSERT_GE(split, 0);
    // Each split appends one row to the table, and the new labels must stay below the new count,
    // or later lookups by label would run past the end.
    ASSERT_EQ(table8.count(), n8 + split);
    for (int i = 0; i < labels8.count(); ++i) ASSERT_LT(int(labels8.data()[i]), table8.count());

    XformEDT<ushort, float> edt;
    // The distances are computed from the labels after splitting, and prepare has to come before
    // transform.
    edt.source = &labels8;
    edt.prepare();
    edt.transform();
    SeedList seeds;
    for (int s = dice.below(5); s > 0; --s) seeds.emplace_back(dice.below(w + 20) - 10, dice.below(h + 20) - 10);
    // Can equal the table's count, one past the last region, so both splitters also get a region
    // that does not exist. The seeds reach up to ten pixels outside the image.
    const int region = dice.below(table8.count() + 1);
    if (dice.below(2) == 0)
      splitRegionBreadthFirst(table8, labels8, region, seeds);
    else
      splitRegionByFlooding(table8, labels8, edt.distance, region, seeds);
    Coord2D<int> best;
    // An empty image has no distances and so no maximum to look for.
    if (edt.distance.count() > 0) {
      maxInMask(edt.distance, labels8, best);
      ASSERT_TRUE(edt.distance.isInside(best.x, best.y));
    }
    floodRemoveFromSeed(Coord2D<int>(dice.below(w + 20) - 10, dice.below(h + 20) - 10), edt.distance, labels8,
                        dice.pick({0.0f, 1.0f, 1e30f, -5.0f}));

    // Thresholds with odd levels and counts.
    ImageT<uchar> binary;
    const float level = dice.pick({0.0f, 5.0f, 10.0f, 3.3f, -4.0f, 17.0f, std::nanf("")});
    binarizeDarkByLevel(mask, binary, &level);
    ImageT<float> energy;
    if (mask.count() > 0) energy.create(w, h);
    // Values run from -3 to 499 with some NaN among them, so many fall outside the 0 to 255 range
    // of a grey level.
    for (int i = 0; i < energy.count(); ++i) energy.data()[i] = dice.pick({-3.0f, 0.5f, 254.9f, 300.0f, std::nanf("")}) + float(dice.below(200));
    dice.maybeRoi(energy);
    // The capture must be ended by GetCapturedStderr in the same round, because gtest allows only
    // one at a time.
    testing::internal::CaptureStderr();  // out-of-range values print "index = "
    binarizeBrightByLevel(energy, binary, &level);
    // Covers no pixels, a fraction of one, all, all but one, far more than the image holds, and a
    // negative count.
    const float count = dice.pick({0.0f, 0.5f, 1.0f, float(mask.count()), float(mask.count()) - 1.0f, 1e9f, -1.0f});
    binarizeDarkestCount(mask, binary, &count);
    binarizeBrightestCount(energy, binary, &count);
    testing::internal::GetCapturedStderr();

    // Rescaling and smoothing.
    ImageT<uchar> reduced;
    // Levels run from -3 to 8, so both negative reductions and ones that shrink the image below a
    // single pixel occur.
    pyramidReduce(dice.below(12) - 3, mask, reduced);
    Coord3D<float> factors(dice.pick({0.0f, -1.0f, 0.1f, 0.5f, 1.0f, 2.7f, std::nanf("")}),
                           dice.pick({0.0f, 0.3f, 1.0f, 3.1f, std::numeric_limits<float>::infinity()}), 0.0f);
    ImageT<uchar> bilinear;
    rescaleBilinear(bilinear, energy, factors);
    ImageT<float> nearest;
    rescaleNearest(nearest, energy, factors);
    ImageT<uchar> smoothed;
    medianFilter7x7(mask, smoothed);
    ASSERT_EQ(smoothed.count(), mask.count());
  }
}

TEST(SlapFuzz, MatrixBlocksFromBrokenText) {
  Dice dice(42);
  const std::string dir = testing::TempDir();
  for (int round = 0; round < 100; ++round) {
    // Rows and columns each run from -2 to 6, independently of how many values follow, so the
    // header often disagrees with the data.
    std::string text = "Row= " + std::to_string(dice.below(9) - 2) + ", Col= " + std::to_string(dice.below(9) - 2) + "\nMatrix= \n";
    for (int i = dice.below(40); i > 0; --i) text += dice.pick({1.0f, -2.5f, 0.0f}) == 0.0f ? "x " : std::to_string(dice.below(100)) + " \t";
    // Cuts the text anywhere from nothing to its full length, which can fall inside the header or
    // in the middle of a number.
    text.resize(std::size_t(dice.below(int(text.size()) + 1)));
    const std::string path = dir + "slapsegm_block.txt";
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before fopen reads it.
    std::ofstream(path, std::ios::trunc) << text;
    std::FILE* f = std::fopen(path.c_str(), "r");
    MatrixTCM<float> m;
    const bool ok = m.read(f);
    std::fclose(f);
    // A failed read is an accepted outcome. Only a read that reports success has to leave a size
    // that matches rows times columns.
    if (ok) {
      ASSERT_EQ(m.size(), m.rows * m.cols);
    }
  }
}

}  // namespace
