#include "RecognitionTestSupport.h"
#include "recognition/Feature.h"
#include "recognition/PatchDescription.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace RD;
using rctest::patchSettings;
using rctest::randomImage;
using rctest::thrownText;
using rctest::TwoOutputs;

namespace {

// Records the shifts it is asked for (from the probe pointer) and answers a
// scripted SAD per shift.
class ScriptedMatcher : public CoreMatcher {
 public:
  ScriptedMatcher(const uint8_t* probeStartA, int strideA, std::function<int32_t(int, int)> sadA)
      : probeStart(probeStartA), stride(strideA), sad(std::move(sadA)) {}
  int32_t sumAbsDiff(const uint8_t* probe, const uint8_t*, int, int, int) const override {
    const auto offset = static_cast<int>(probe - probeStart);
    asked.emplace_back(offset % stride, offset / stride);
    return sad(offset % stride, offset / stride);
  }
  const uint8_t* probeStart;
  int stride;
  std::function<int32_t(int, int)> sad;
  mutable std::vector<BPoint> asked;
};

CFeature fromStream(const std::string& bytes, const CPatchDescription& patch, bool probe) {
  std::istringstream in(bytes);
  int64_t left = static_cast<int64_t>(bytes.size());
  return CFeature(in, left, &patch, probe);
}

}  // namespace

TEST(PatchCompareTest, CoreSearchVisitsCoarseThenFineShifts) {
  const BImage<float> face = randomImage(48, 48, 4);
  CPatchDescription patch(patchSettings(16, 16, 4, 4, 1));
  CFeature probe(face, &patch, true, 1, 0);
  const CFeature gallery(face, &patch, false, 1, 0);
  auto matcher = std::make_unique<ScriptedMatcher>(probe.blocks[0].data(), 24, [](int x, int y) {
    return 100 + std::abs(x - 7) * 10 + std::abs(y - 7) * 10 - (x == 8 && y == 6 ? 95 : 0);
  });
  ScriptedMatcher& m = *matcher;
  patch.coreMatcher = std::move(matcher);
  const float s = probe.compare(gallery);
  ASSERT_EQ(m.asked.size(), 16u + 9u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.asked[i], BPoint(1 + 2 * (i % 4), 1 + 2 * (i / 4)));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m.asked[16 + i], BPoint(6 + i % 3, 6 + i / 3));
  // Fine minimum at (8, 6): 100 + 10 + 10 - 95 = 25.
  EXPECT_FLOAT_EQ(s, 1.0f - 25.0f / (16 * 16 * 256));

  // The cached score is served without evaluating; after resetScore it is computed again.
  EXPECT_FLOAT_EQ(probe.compare(gallery), s);
  EXPECT_EQ(m.asked.size(), 25u);
  probe.resetScore();
  probe.compare(gallery);
  EXPECT_EQ(m.asked.size(), 50u);
}

TEST(PatchCompareTest, TwoBlockSearchScoresAndTextureWeighting) {
  TwoOutputs two(nullptr);
  const BImage<float> face = randomImage(48, 48, 9);
  BImage<float> flat(48, 48);
  flat.fill(90.0f);
  struct Case {
    const BImage<float>* image;
    float textureWeight;      // at extraction
    float weightAtCompare;    // the patch's weight when comparing
    float score;
  };
  const Case cases[] = {
      {&face, 0, 0, 1.0f},      // equal centre: scores 1 (centre shift first)
      {&flat, 40, 40, 0.4f},    // both textures 0: times 0.4
      {&flat, 40, 0, 1.0f},     // four blocks but weight 0: no weighting
      {&face, 40, 40, 1.0f},    // strong texture: at least 1
  };
  for (const Case& c : cases) {
    CPatchDescription patch(patchSettings(16, 16, 4, 4, 1));
    patch.setTransformator(&two);
    patch.textureWeight = c.textureWeight;
    CFeature probe(*c.image, &patch, true, 1, 0);
    const CFeature gallery(*c.image, &patch, false, 1, 0);
    patch.textureWeight = c.weightAtCompare;
    if (c.image == &face && c.textureWeight > 0)
      EXPECT_GE(probe.compare(gallery), c.score);
    else
      EXPECT_FLOAT_EQ(probe.compare(gallery), c.score) << c.textureWeight << " " << c.weightAtCompare;
  }
}

TEST(PatchCompareTest, TwoBitScoresAreStretched) {
  struct Case {
    int32_t sad;
    float score;
  };
  // Raw score 1 - sad / 65536.
  const Case cases[] = {{0, 1.0f}, {164, 200.0f * (1.0f - 164.0f / 65536) - 199.0f}, {328, 0.0f}, {5000, 0.0f}};
  const BImage<float> face = randomImage(48, 48, 4);
  CPatchSettings s = patchSettings(16, 16, 4, 4, 1);
  s.twoBit = true;
  for (const Case& c : cases) {
    CPatchDescription patch(s);
    CFeature probe(face, &patch, true, 1, 0);
    const CFeature gallery(face, &patch, false, 1, 0);
    patch.coreMatcher = std::make_unique<ScriptedMatcher>(probe.blocks[0].data(), 24, [&](int, int) { return c.sad; });
    EXPECT_NEAR(probe.compare(gallery), c.score, 1e-4) << c.sad;
  }
  EXPECT_NEAR(200.0f * (1.0f - 164.0f / 65536) - 199.0f, 0.5f, 0.01f);  // 0.9975 -> about 0.5
}

TEST(PatchCompareTest, ComparatorSearchFindsTheMatchingShift) {
  const BImage<float> face = rctest::smoothImage(48, 48);
  struct Case {
    int coarse;
    bool fixedGrid;
  };
  // Every shift; the n best odd shifts refined; the best grid shift refined.
  for (const Case& c : {Case{0, false}, Case{2, false}, Case{3, false}, Case{0, true}}) {
    CPatchSettings s = patchSettings(12, 12, 4, 4, c.coarse);
    s.fixedGrid = c.fixedGrid;
    CPatchDescription patch(s);
    CFeature probe(face, &patch, true, 1, 0);
    const CFeature gallery(face, &patch, false, 1, 0);
    EXPECT_FLOAT_EQ(probe.compare(gallery), 1.0f) << c.coarse << c.fixedGrid;
  }
  // Shift list on odd positions without candidates to refine: the even match (4, 4) is not reached.
  CPatchSettings s = patchSettings(12, 12, 4, 4, 2);
  CPatchDescription patch(s);
  CFeature probe(face, &patch, true, 1, 0);
  const CFeature gallery(face, &patch, false, 1, 0);
  patch.applySettings(s);
  patch.coarseCandidates = 0;  // refines nothing, still walks the odd list built above
  EXPECT_LT(probe.compare(gallery), 1.0f);
}

TEST(PatchCompareTest, EmptyMismatchedAndOneBlockFeatures) {
  TwoOutputs two(nullptr);
  const BImage<float> face = randomImage(48, 48, 5);
  CPatchDescription patch(patchSettings(16, 16, 4, 4, 1));
  patch.setTransformator(&two);
  CFeature probe(face, &patch, true, 1, 0);
  const CFeature gallery(face, &patch, false, 1, 0);

  // An empty feature does not compare: 0, nothing cached.
  const CFeature empty = fromStream(std::string(4, '\0'), patch, false);
  EXPECT_EQ(probe.compare(empty), 0.0f);
  EXPECT_EQ(probe.score, -1.0f);

  // A gallery of one block against a two-block probe: "bad1\n".
  CFeature oneBlock = gallery;
  oneBlock.blocks.resize(1);
  EXPECT_EQ(thrownText([&] { probe.compare(oneBlock); }), "bad1\n");

  // A gallery of another patch size is refused instead of read past.
  CPatchDescription small(patchSettings(8, 8, 4, 4, 1));
  const CFeature other(face, &small, false, 1, 0);
  EXPECT_NE(thrownText([&] { probe.compare(other); }), "(nothing thrown)");
  CPatchDescription noMargin(patchSettings(16, 16, 0, 0, 1));
  CFeature flatProbe(face, &noMargin, true, 1, 0);
  const CFeature flatGallery(face, &noMargin, false, 1, 0);
  EXPECT_NE(thrownText([&] { flatProbe.compare(flatGallery); }), "(nothing thrown)");
}

TEST(PatchCompareTest, PackedGalleryBitsAreUnpackedForTheCoreSearch) {
  const BImage<float> face = rctest::smoothImage(48, 48);
  for (int bits : {1, 4}) {
    CPatchSettings s = patchSettings(16, 16, 4, 4, 1);
    s.bits = bits;
    CPatchDescription patch(s);
    CFeature probe(face, &patch, true, 1, 0);
    const CFeature gallery(face, &patch, false, 1, 0);
    EXPECT_EQ(gallery.blocks[0].width(), 2 * bits);
    EXPECT_FLOAT_EQ(probe.compare(gallery), 1.0f) << bits;
  }
}
