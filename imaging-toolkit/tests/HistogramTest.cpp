// Histograms against numpy and scipy on random histograms, and the spike
// detector's cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/Histogram.h"
#include "imaging-toolkit/ImageT.h"

namespace {

using namespace Nuvx;

// Values small enough to work out by hand: the empty histogram, the cumulative and percentile
// lookups, entropy, a region of an image, and copying with weights.
TEST(Histogram, SmallCasesAsTold) {
  HistogramT<int> histogram;
  EXPECT_EQ(histogram.binCount(), 256);
  EXPECT_EQ(histogram.total(), 0.0f);
  EXPECT_EQ(histogram.entropy(), 0.0f);
  histogram.computeCumulative();
  EXPECT_EQ(histogram.Get_CDF(10), 0.0f);  // total 0: no NaN
  // The four samples 0, 0, 1, 2 give the counts 2, 1, 1. The cumulative has to be computed again
  // after adding, because the one above was built from an empty histogram.
  for (int v : {0, 0, 1, 2}) histogram.add(v);
  histogram.computeCumulative();
  // Two of the four samples lie in bin 0, so its share is 2 / 4 = 0.5.
  EXPECT_EQ(histogram.Get_CDF(0), 0.5f);
  // The threshold is 4 x 0.25 = 1 sample. From the top, bin 2 holds 1 sample, which does not
  // exceed it, while bins 1 and 2 hold 2, so the answer is 1. From the bottom, bin 0 already
  // exceeds it with 2; the answer is the bin before, held at 0 instead of -1.
  EXPECT_EQ(histogram.percentileBin(0.25f), 1);
  EXPECT_EQ(histogram.percentileBinFromBottom(0.25f), 0);

  // Two bins with half of the samples each carry exactly one bit: -2 x 0.5 x log2(0.5) = 1. The
  // stored value is read after entropy() has run.
  HistogramT<int> halves;
  halves.add(3);
  halves.add(200);
  EXPECT_NEAR(halves.entropy(), 1.0f, 1e-6);
  EXPECT_NEAR(halves.storedEntropy(), 1.0f, 1e-6);

  ImageT<uchar> image(4, 4);
  image.fill(9);
  // ROI corners are inclusive, so (0, 0)-(1, 1) is 2 x 2 pixels and not one.
  image.setRoi(0, 0, 1, 1);
  HistogramT<int> fromImage;
  fromImage.addImage(image);  // the ROI's four pixels
  EXPECT_EQ(fromImage.counts()[9], 4);
  EXPECT_EQ(fromImage.total(), 4.0f);

  // With a float histogram the second argument of add is a weight, so one call moves the total by
  // 2.5. Copy and assignment must carry the bin count of 18 as well as the contents, and free()
  // leaves no bins.
  HistogramT<float> weights;
  weights.setBinCount(18);
  weights.add(4, 2.5f);
  HistogramT<float> copy(weights);
  EXPECT_EQ(copy.counts()[4], 2.5f);
  EXPECT_EQ(copy.total(), 2.5f);
  HistogramT<float> assigned;
  assigned = copy;
  EXPECT_EQ(assigned.binCount(), 18);
  assigned.free();
  EXPECT_EQ(assigned.binCount(), 0);
}

TEST(Histogram, ImageEqualisation) {
  ImageT<uchar> image(4, 1);
  const uchar values[] = {10, 10, 20, 30};
  std::copy(values, values + 4, image.data());
  std::unique_ptr<HistogramT<int>> histogram = Nuvx::histogram(image);
  EXPECT_EQ(histogram->total(), 4.0f);
  // The cumulative is read without a call to computeCumulative, so the helper must hand the
  // histogram back with it filled in: 10, 10 and 20 make 3 at bin 20.
  EXPECT_EQ(histogram->cumulative()[20], 3.0f);
  // The histogram covers all four pixels but the mapping covers x = 1 to 3, which is why the first
  // pixel keeps its 10 in the checks below.
  image.setRoi(1, 0, 3, 0);
  image.equalizeRoi(histogram.get());
  const uchar equalised[] = {10, 127, 191, 255};  // trunc(cdf x 255): 0.5, 0.75, 1
  EXPECT_TRUE(std::equal(equalised, equalised + 4, image.data()));
  image.equalizeRoi(nullptr);  // nothing
  EXPECT_EQ(image.data()[1], 127);

  // An empty histogram maps to 0, not through a NaN into the bytes.
  HistogramT<int> empty;
  image.equalizeRoi(&empty);
  EXPECT_EQ(image.data()[1], 0);
  EXPECT_EQ(image.data()[0], 10);

  ImageT<float> floats(2, 2, 0.0f);
  floats.data()[3] = 255.0f;
  floats.equalizeHistogram();
  // Three of the four pixels are 0, so their share is 0.75. A float image keeps the fraction,
  // 191.25, where the byte image above truncates.
  EXPECT_FLOAT_EQ(floats.data()[0], 0.75f * 255.0f);
  EXPECT_FLOAT_EQ(floats.data()[3], 255.0f);
  floats.data()[0] = 300.0f;  // beyond the bins: message, and 0
  const auto printed = toolkit_testing::capture([&] { floats.equalizeHistogram(); });
  // The two messages come from two passes: the first when 300 is counted, the second when its
  // share is looked up.
  EXPECT_EQ(printed.err, "index = 300\nWrong index in HISTOGRAM::Get_CDF");
  EXPECT_EQ(floats.data()[0], 0.0f);
}

TEST(Histogram, MaskHelpers) {
  ImageT<uchar> mask(5, 4);
  mask.setRoi(1, 1, 3, 2);
  mask.markRoi();
  EXPECT_EQ(*mask.pixel(1, 1), 255);
  EXPECT_EQ(*mask.pixel(0, 1), 0);
  float x = -1.0f, y = -1.0f;
  // The ROI is widened to the whole image first, so the centroid comes from the 255s alone: x = (1
  // + 2 + 3) / 3 = 2 and y = (1 + 2) / 2 = 1.5.
  mask.resetRoi();
  mask.nonZeroCentroid(x, y);
  EXPECT_FLOAT_EQ(x, 2.0f);
  EXPECT_FLOAT_EQ(y, 1.5f);
  ImageT<uchar> blank(3, 3);
  // Without a non-zero pixel: the region's centre.
  blank.nonZeroCentroid(x, y);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 1.0f);
  blank.setRoi(0, 1, 1, 2);
  blank.nonZeroCentroid(x, y);
  EXPECT_EQ(x, 0.5f);
  EXPECT_EQ(y, 1.5f);
  // One unmarked and one marked pixel, 0 and 255. Both lie 127.5 from their mean, and the squares
  // are divided by the count of 2; dividing by 1 would double the variance.
  mask.setRoi(0, 1, 1, 1);
  ImageT<float> out;
  mask.copyRoiToFloat(out);
  ASSERT_EQ(out.count(), 2);
  EXPECT_EQ(out.data()[0], 0.0f);
  EXPECT_EQ(out.data()[1], 255.0f);
  float mean = 0.0f;
  EXPECT_FLOAT_EQ(mask.varianceAndMean(mean), 127.5f * 127.5f);
  EXPECT_FLOAT_EQ(mean, 127.5f);
}

// Each call to nextSpike gives the highest peak not yet reported. Of two equal peaks the lower bin
// comes first, here 3 before 12.
TEST(Histogram, SpikesHighestFirst) {
  HistogramT<float> profile;
  profile.setBinCount(18);
  profile.add(3, 5.0f);
  profile.add(12, 5.0f);
  HistoSpikeDetectorT<float> detector;
  detector.setHistogram(&profile);
  int ordinal = 0;
  EXPECT_EQ(detector.nextSpike(ordinal), 3);
  EXPECT_EQ(ordinal, 1);
  EXPECT_EQ(detector.nextSpike(ordinal), 12);
  EXPECT_EQ(ordinal, 2);
  EXPECT_EQ(detector.nextSpike(ordinal), -1);  // the zero plateau at bin 0 is the best left
  EXPECT_EQ(ordinal, 2);
  // The ordinal is the detector's own count and not an increment of the argument: after reset()
  // the variable still holds 2, yet the next spike sets it to 1.
  detector.reset();
  EXPECT_EQ(detector.nextSpike(ordinal), 3);
  EXPECT_EQ(ordinal, 1);

  HistogramT<float> onlyZero;
  onlyZero.setBinCount(18);
  onlyZero.add(0, 7.0f);
  detector.setHistogram(&onlyZero);
  // A best peak in bin 0 reads as "no more spikes", even when that bin really holds weight.
  EXPECT_EQ(detector.nextSpike(ordinal), -1);

  // Neighbours wrap: bin 17's peak is hidden by bin 1 two steps away.
  HistogramT<float> wrapped;
  wrapped.setBinCount(18);
  wrapped.add(17, 4.0f);
  wrapped.add(1, 6.0f);
  wrapped.add(8, 3.0f);
  detector.setHistogram(&wrapped);
  EXPECT_EQ(detector.nextSpike(ordinal), 1);
  EXPECT_EQ(detector.nextSpike(ordinal), 8);
  // Bins 0, 2 and 3 lie within two steps of the peak at bin 1, so bin 4 is the first whose
  // neighbours on both sides are all zero.
  EXPECT_EQ(detector.nextSpike(ordinal), 4);  // plateaus count: the first zero bin clear of both peaks
  EXPECT_EQ(ordinal, 3);
}

// numpy's float32 cumsum rounds each step as computeCumulative does.
constexpr const char* histogramReferenceC = R"(
import sys, numpy as np, scipy.stats
out = []
for line in sys.stdin:
    values = line.split()
    if not values: continue
    fraction = np.float32(values[0])
    counts = np.array([int(v) for v in values[1:]], dtype=np.int64)
    total = np.float32(counts.sum())
    cum = np.cumsum(counts.astype(np.float32), dtype=np.float32)
    t = np.float32(total * fraction)
    at_or_above = float(total) - np.concatenate(([0.0], cum[:-1].astype(np.float64)))
    top = [b for b in range(1, 256) if at_or_above[b] > float(t)]
    upper = max(top) if top else 0
    lowest = [i for i in range(256) if cum[i] > t]
    lower = max((lowest[0] if lowest else 256) - 1, 0)
    cdf = (cum.astype(np.float64) / float(total)).astype(np.float32) if total > 0 else np.zeros(256, np.float32)
    entropy = scipy.stats.entropy(counts, base=2) if total > 0 else 0.0
    out.append(' '.join([repr(float(c)) for c in cum] + [str(upper), str(lower)] +
                        [repr(float(c)) for c in cdf] + [repr(float(entropy))]))
print('\n'.join(out))
)";

// The same counts go to the class through add() and to Python as text, one line per histogram.
// Everything but the entropy must then agree exactly, as both sides round to float at the same
// steps.
TEST(Histogram, MatchesNumpyOnRandomHistograms) {
  SKIP_WITHOUT_NUMPY();
  constexpr int histogramsC = 1000;
  // A fixed seed gives the same histograms on each run, so the index in a failure trace can be
  // found again.
  std::mt19937 random(20240307);
  std::vector<HistogramT<int>> histograms(histogramsC);
  std::vector<float> fractions(histogramsC);
  std::ostringstream input;
  // Nine significant digits bring a float back unchanged from text; with fewer, the two sides
  // could work with different fractions and disagree on a percentile bin.
  input.precision(9);
  for (int h = 0; h < histogramsC; ++h) {
    // Sparse and dense histograms; every tenth has a few very full bins.
    const int fill = int(random() % 100);
    const int big = h % 10 == 0 ? int(random() % 256) : -1;
    // The fractions include both ends. At 1 the threshold equals the total and no bin exceeds it:
    // percentileBin must give 0 and percentileBinFromBottom 255.
    fractions[h] = float(random() % 1001) / 1000.0f;
    input << fractions[h];
    for (int b = 0; b < 256; ++b) {
      int n = int(random() % 100) < fill ? int(random() % 300) : 0;
      if (b == big || b == (big + 77) % 256) n = 50000 + int(random() % 20000);
      for (int i = 0; i < n; ++i) histograms[h].add(b);
      input << ' ' << n;
    }
    input << '\n';
  }
  const std::vector<double> reference = toolkit_testing::runPython(histogramReferenceC, input.str());
  // Numbers per histogram, in the order the script prints them: 256 cumulative values, the upper
  // and the lower percentile bin, 256 shares and the entropy, 515 in all. A change to the script's
  // output must change this and the offsets 256, 257 and 258 below.
  constexpr int perC = 256 + 2 + 256 + 1;
  // This stops the test before the pointer arithmetic below could run past a short reply.
  ASSERT_EQ(reference.size(), std::size_t(histogramsC * perC));
  double smallWorst = 0.0, largeWorst = 0.0;
  for (int h = 0; h < histogramsC; ++h) {
    SCOPED_TRACE("histogram " + std::to_string(h));
    HistogramT<int>& histogram = histograms[h];
    histogram.computeCumulative();
    const double* expected = reference.data() + std::size_t(h) * perC;
    for (int b = 0; b < 256; ++b) ASSERT_EQ(histogram.cumulative()[b], float(expected[b])) << "bin " << b;
    EXPECT_EQ(histogram.percentileBin(fractions[h]), int(expected[256]));
    EXPECT_EQ(histogram.percentileBinFromBottom(fractions[h]), int(expected[257]));
    for (int b = 0; b < 256; ++b) ASSERT_EQ(histogram.Get_CDF(b), float(expected[258 + b])) << "bin " << b;
    // The sum of k log10 k is rounded to float at every step: that alone moves
    // the entropy by up to about 1.5e-5 bits from scipy's double sum (2.9e-7 when summed in double).
    const double deviation = std::fabs(histogram.entropy() - expected[perC - 1]);
    EXPECT_LE(deviation, 2e-5);
    (histogram.total() <= 100000.0f ? smallWorst : largeWorst) =
        std::max(histogram.total() <= 100000.0f ? smallWorst : largeWorst, deviation);
  }
  // Printed for information; the limit enforced is the 2e-5 above.
  std::printf("entropy vs scipy: worst %.3g up to 100,000 samples, %.3g above\n", smallWorst, largeWorst);
}

}  // namespace
