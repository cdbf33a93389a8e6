/*
 * Builds gallery sets and probes from seeded synthetic faces, then checks their stream form, their
 * comparison, the search over scales and the byte image resizing beneath them. Expected values are
 * written out as numbers or recomputed in the test by a plainer route. A gallery set and a probe
 * are built from a face image, an eye location and a shared description, and the probe is the side
 * that compares. Comparing also changes the probe: it leaves patch scores and the index of the
 * best scale behind, and the search tests read these.
 */
#include "RecognitionTestSupport.h"
#include "recognition/ByteImageResize.h"
#include "recognition/FeatureDescription.h"
#include "recognition/FeatureSet.h"
#include "recognition/ProbeImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <tuple>

using namespace RD;
using rctest::bytesOf;
using rctest::eyes;
using rctest::testFace;
using rctest::thrownText;

TEST(FeatureSetTest, LfaStreamSizesRoundTripAndSelfMatch) {
  const BImage<uchar> face = testFace(1);
  const BFaceLocation at = eyes(70, 100, 130, 102);
  struct Case {
    int bits;
    float blur;
    size_t gallery, probe;
  };
  // Both rows run the same steps, so a failure message carries the bit count to tell them apart.
  // The stream sizes are fixed numbers because a change of layout would otherwise pass the round
  // trip unnoticed.
  for (const Case& c : {Case{8, 0.0f, 14448, 226580}, Case{2, 5.0f, 3752, 88988}}) {
    CFeatureDescription d;
    d.initLfa(c.bits, c.bits == 2, c.blur);
    const CFeatureSet gallery(face, at, &d, false, false);
    CProbeImage probe(face, at, &d, false);
    const std::string g = bytesOf(gallery), p = bytesOf(probe);
    EXPECT_EQ(g.size(), c.gallery) << c.bits;
    EXPECT_EQ(p.size(), c.probe) << c.bits;

    std::istringstream gin(g), pin(p);
    // The readers take the number of bytes left by reference and count it down. Zero afterwards
    // means that the reader consumed exactly what the writer produced.
    int64_t gleft = static_cast<int64_t>(g.size()), pleft = static_cast<int64_t>(p.size());
    const CFeatureSet galleryBack(gin, gleft, &d, false);
    CProbeImage probeBack;
    probeBack.read(pin, pleft, &d);
    EXPECT_EQ(gleft, 0);
    EXPECT_EQ(pleft, 0);
    EXPECT_EQ(bytesOf(galleryBack), g);
    EXPECT_EQ(bytesOf(probeBack), p);
    const float score = probe.compare(gallery);
    EXPECT_FLOAT_EQ(probeBack.compare(galleryBack), score) << c.bits;
    // Only the row without blur has to reach exactly 1 for a face against itself. With blur the
    // test asks only that the sets read back score like the ones first built.
    if (c.blur == 0.0f) {
      EXPECT_FLOAT_EQ(score, 1.0f);  // self-match
    }
  }
}

TEST(FeatureSetTest, ErrorsAndDamagedStreams) {
  const BImage<uchar> face = testFace(2);
  CFeatureDescription d;
  d.initLfa(2, true, 5.0f);
  // The first eye pair has equal x-coordinates (100 and 100), the second is swapped (130 and 70).
  // Equality is refused too, so the comparison is strict.
  EXPECT_EQ(thrownText([&] { CFeatureSet(face, eyes(100, 100, 100, 90), &d, false, false); }),
            "Left eye x-coordinate has to be smaller than right eye x-coordinate\n");
  EXPECT_EQ(thrownText([&] { CFeatureSet(face, eyes(130, 100, 70, 100), &d, false, false); }),
            "Left eye x-coordinate has to be smaller than right eye x-coordinate\n");
  const CFeatureSet gallery(face, eyes(70, 100, 130, 100), &d, false, false);
  const std::string g = bytesOf(gallery);
  CFeatureSet target = gallery;
  // The stream holds all of its bytes and only the count handed to the reader is short (0, 7, 14
  // and so on). The refusal must therefore come from that count, as the stream itself would not
  // run out.
  for (size_t cut = 0; cut < g.size(); cut += 7) {
    std::istringstream in(g);
    int64_t left = static_cast<int64_t>(cut);
    EXPECT_NE(thrownText([&] { target.read(in, left, &d, false); }), "(nothing thrown)") << cut;
  }
  EXPECT_EQ(bytesOf(target), g);  // unchanged by every refusal

  // A set of another layout is not compared past its end.
  CFeatureDescription low;
  low.initLfaLowRes();
  CProbeImage probe(face, eyes(70, 100, 130, 100), &d, false);
  const CFeatureSet other(face, eyes(70, 100, 130, 100), &low, false, false);
  EXPECT_NE(thrownText([&] { probe.compare(other); }), "(nothing thrown)");

  // Probe counts: negative, even and beyond the bytes are refused, the probe unchanged.
  const std::string p = bytesOf(probe);
  // 0 and 2 are even. 9 and 0x7FFFFFFF are odd, so a parity check lets them through and the size
  // of the data has to rule them out.
  for (int32_t n : {-1, 0, 2, 9, 0x7FFFFFFF}) {
    std::string bad = p;
    // The probe stream begins with its number of sets as four bytes, so only the count is altered
    // and the sets behind it stay intact.
    std::memcpy(bad.data(), &n, 4);
    std::istringstream in(bad);
    int64_t left = static_cast<int64_t>(bad.size());
    EXPECT_NE(thrownText([&] { probe.read(in, left, &d); }), "(nothing thrown)") << n;
  }
  EXPECT_EQ(bytesOf(probe), p);
  CFeatureDescription none;
  none.clear();
  EXPECT_EQ(thrownText([&] { CFeatureSet(face, eyes(70, 100, 130, 100), &none, false, false); }),
            "No Feature Description is set!\n");
  EXPECT_EQ(thrownText([&] { CFeatureSet(face, eyes(70, 100, 130, 100), nullptr, false, false); }),
            "No Feature Description is set!\n");
  std::istringstream noBytes(p);
  int64_t all = static_cast<int64_t>(p.size());
  // The constructor that reads a stream has its own text, beginning with "Now", while the one that
  // builds from an image begins with "No". Both are matched to the letter.
  EXPECT_EQ(thrownText([&] { CFeatureSet(noBytes, all, &none, false); }), "Now Feature Description is set!\n");
  CProbeImage empty;
  EXPECT_NE(thrownText([&] { empty.compare(gallery); }), "(nothing thrown)");
  // Changed last, because the earlier steps of this test build and read with the same description.
  d.numScales = 4;  // even: refused before anything is built
  EXPECT_NE(thrownText([&] { CProbeImage(face, eyes(70, 100, 130, 100), &d, false); }), "(nothing thrown)");
}

TEST(ProbeImageTest, TrimmedMeanAndCohort) {
  // The two lowest of the five scores, 0.1 and 0.2, drop out and the mean of the other three is
  // 2.2 / 3. Two scores are too few and are refused.
  EXPECT_FLOAT_EQ(trimmedMean({0.9f, 0.8f, 0.1f, 0.2f, 0.5f}), (0.5f + 0.8f + 0.9f) / 3);
  EXPECT_NE(thrownText([] { trimmedMean({0.5f, 0.5f}); }), "(nothing thrown)");

  CFeatureDescription d;
  d.initLfaParametric(2, true, 4, 1, 2, 1.05f, 5.0f);
  const BFaceLocation at = eyes(70, 100, 130, 100);
  CProbeImage probe(testFace(3), at, &d, false);
  ASSERT_EQ(probe.featureSets.size(), 1u);
  std::vector<CFeatureSet> cohort;
  std::vector<std::vector<float>> scores;
  for (uint32_t s = 10; s < 14; ++s) {
    cohort.emplace_back(testFace(s), at, &d, false, false);
    scores.emplace_back();
    // This overload fills a vector with separate scores instead of returning a single one. Its
    // first entries are averaged below to check the first cohort mean.
    probe.compare(cohort.back(), scores.back());
  }
  BVector<float> mean, deviation;
  cohortStatistics(cohort, probe, mean, deviation, 300);
  ASSERT_EQ(mean.size(), 26);
  float m0 = 0.0f;
  for (const auto& s : scores) m0 += s[0];
  // The four cohort members have equal weight, so the mean at index 0 is the sum of their first
  // scores divided by 4.
  EXPECT_NEAR(mean[0], m0 / 4, 1e-5);
  EXPECT_NE(thrownText([&] { cohortStatistics({}, probe, mean, deviation, 300); }), "(nothing thrown)");
}

TEST(ByteImageResizeTest, CasesAndExactAreaWeights) {
  BImage<uchar> four(4, 4);
  for (int i = 0; i < 16; ++i) four.data()[i] = static_cast<uchar>(i * 10);
  const BImage<uchar> half = resizeByteImage(four, 2.0f);
  ASSERT_EQ(half.width(), 2);
  // The factor is source size over result size, so 2 halves the image. The top left 2 x 2 block
  // gives 100 / 4 = 25 and the bottom right one 500 / 4 = 125.
  EXPECT_EQ(half.at(0, 0), (0 + 10 + 40 + 50) / 4);
  EXPECT_EQ(half.at(1, 1), (100 + 110 + 140 + 150) / 4);
  // Sizes are cut, not rounded: 200 / 1.035 is 193.2 and 240 / 1.035 is 231.9, which gives 231 and
  // not 232.
  EXPECT_EQ(resizeByteImage(BImage<uchar>(200, 240), 1.035f).width(), 193);
  EXPECT_EQ(resizeByteImage(BImage<uchar>(200, 240), 1.035f).height(), 231);

  // Against area weights in double precision, both directions: within 1 grey.
  const auto bytes = rctest::randomBytes(37 * 29, 8);
  BImage<uchar> source(bytes.data(), 37, 29);
  for (float x : {1.5f, 1.035f, 2.7f, 0.5f, 0.8f, 1.0f / 1.035f}) {
    const BImage<uchar> out = resizeByteImage(source, x);
    for (int oy = 0; oy < out.height(); ++oy)
      for (int ox = 0; ox < out.width(); ++ox) {
        double sum = 0.0;
        // Output pixel ox covers the source from ox * x to (ox + 1) * x. With x = 1.5, pixel 1
        // covers 1.5 to 3, which is half of column 1 and all of column 2.
        const double x0 = ox * double{x}, x1 = (ox + 1) * double{x}, y0 = oy * double{x}, y1 = (oy + 1) * double{x};
        // The upper bounds are held to the image size, since rounding in the factor can push the
        // ceiling one row or column past the edge.
        for (int sy = static_cast<int>(y0); sy < std::min(29.0, std::ceil(y1)); ++sy)
          for (int sx = static_cast<int>(x0); sx < std::min(37.0, std::ceil(x1)); ++sx) {
            const double wx = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
            const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
            sum += wx * wy * source.at(sx, sy);
          }
        // Reduction truncates once; enlargement truncates each of up to three parts.
        EXPECT_NEAR(out.at(ox, oy), sum / (double{x} * x), (x >= 1.0f ? 1.0 : 2.0) + 1e-3)
            << x << " at " << ox << "," << oy;
      }
  }
  BImage<uchar> flat(20, 20);
  flat.fill(77);
  for (float x : {1.3f, 0.7f}) {
    const BImage<uchar> out = resizeByteImage(flat, x);
    for (int i = 0; i < out.count(); ++i) EXPECT_NEAR(out.data()[i], 77, 1) << x;
  }
  EXPECT_NE(thrownText([&] { resizeByteImage(flat, 0.0f); }), "(nothing thrown)");
}

TEST(ProbeImageTest, SevenScalesSearchCoarseThenAllPatches) {
  const BImage<uchar> face = testFace(5);
  CFeatureDescription d;
  d.initLfa(8, false, 0.0f);
  CProbeImage probe(face, eyes(70, 100, 130, 101), &d, false);
  const CFeatureSet gallery(testFace(6), eyes(70, 100, 130, 100), &d, false, false);
  probe.compare(gallery);
  std::vector<int> scored;
  for (const CFeatureSet& set : probe.featureSets) {
    int n = 0;
    // A score above zero serves as the mark that a patch was compared, so n counts the patches the
    // search visited in this set.
    for (const CFeature& f : set.features) n += f.score > 0.0f;
    scored.push_back(n);
  }
  // Pass 1: sets 3, 1, 5 with 8 patches; pass 2: the new centre c and c +- 1 with all 28.
  int full = 0, first = -1;
  for (int k = 0; k < 7; ++k)
    if (scored[k] == 28) {
      ++full;
      if (first < 0) first = k;
    }
  ASSERT_EQ(full, 3) << ::testing::PrintToString(scored);
  // The fully scored sets are c - 1, c and c + 1, so the first of them is one below the centre. If
  // set 5 wins the coarse pass, sets 4, 5 and 6 are full and first is 4.
  const int c = first + 1;
  EXPECT_TRUE(c == 1 || c == 3 || c == 5);
  for (int k : {1, 3, 5}) EXPECT_GE(scored[k], 8);
  // Sets outside both passes must stay untouched. With c = 1 these are 4 and 6, while 3 and 5 keep
  // their coarse scores.
  for (int k = 0; k < 7; ++k)
    if (std::abs(k - c) > 1 && k != 1 && k != 3 && k != 5) {
      EXPECT_EQ(scored[k], 0) << k;
    }
}

TEST(ProbeImageTest, BestScaleIndexFollowsTheSearch) {
  const BImage<uchar> face = testFace(7);
  CFeatureDescription d;
  d.initLfa(8, false, 0.0f);
  CProbeImage probe(face, eyes(70, 100, 130, 100), &d, 0);
  EXPECT_EQ(probe.bestScaleIndex, 0);
  // A gallery cut at one of the probe's scale steps ends the search there.
  for (int k : {1, 5, 3}) {
    BFaceLocation moved = eyes(70, 100, 130, 100);
    // Set 3 is the unscaled middle, so set k corresponds to the eyes scaled by scaleStep to the
    // power k - 3, for example -2 for k = 1.
    moved.scale(std::pow(d.scaleStep, static_cast<float>(k - 3)));
    const CFeatureSet gallery(face, moved, &d, false, false);
    EXPECT_GT(probe.compare(gallery), 0.99f) << k;
    EXPECT_EQ(probe.bestScaleIndex, k);
    const CProbeImage copy(probe);
    EXPECT_EQ(copy.bestScaleIndex, k);
  }
  // The last search left index 3, so this shows that init resets it.
  probe.init(face, eyes(70, 100, 130, 101), &d, 0);
  EXPECT_EQ(probe.bestScaleIndex, 0);
}

TEST(ProbeImageTest, OnlyTheLowFlagsByteResamples) {
  const BImage<uchar> face = testFace(8);
  CFeatureDescription d;
  d.initLfaVfa();
  auto written = [](const CProbeImage& p) {
    std::ostringstream out;
    p.write(out);
    return out.str();
  };
  const std::string plain = written(CProbeImage(face, eyes(70, 100, 130, 100), &d, false));
  const std::string resampled = written(CProbeImage(face, eyes(70, 100, 130, 100), &d, true));
  // The two forms have to differ first, or the comparisons below could not tell which path was
  // taken.
  EXPECT_NE(plain, resampled);
  // 0x100 has a low byte of zero and counts as off. 0x1FF and 9 have a low byte other than zero
  // and count as on, so the value need not be 1.
  EXPECT_EQ(written(CProbeImage(face, eyes(70, 100, 130, 100), &d, 0x100)), plain);
  EXPECT_EQ(written(CProbeImage(face, eyes(70, 100, 130, 100), &d, 0x1FF)), resampled);
  EXPECT_EQ(written(CProbeImage(face, eyes(70, 100, 130, 100), &d, 9)), resampled);

  // Scaled eyes and resampled sizes in single precision.
  BFaceLocation moved = eyes(100, 120, 160, 120);
  // The eyes are 30 either side of x = 130. 30 * 1.071225 is 32.14, giving 97.86 and 162.14, which
  // round to 98 and 162.
  moved.scale(std::pow(1.035f, 2.0f));
  EXPECT_EQ(moved.left.x, 98);
  EXPECT_EQ(moved.right.x, 162);
  EXPECT_EQ(moved.left.y, 120);
  const BImage<uchar> image(200, 250);
  // On paper 200 * 1.035 is 207, but in single precision the quotient falls just short and is cut
  // to 206. For k = -1, 200 / 1.035 = 193.2 gives 193 and 250 / 1.035 = 241.5 gives 241.
  for (const auto& [k, w, h] : {std::tuple{1, 206, 258}, std::tuple{-1, 193, 241}}) {
    const BImage<uchar> r = resizeByteImage(image, 1.0f / std::pow(1.035f, static_cast<float>(k)));
    EXPECT_EQ(r.width(), w) << k;
    EXPECT_EQ(r.height(), h) << k;
  }
}
