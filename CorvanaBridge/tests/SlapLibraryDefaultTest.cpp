// The fingerprint segmentor on real card slaps with no finger image module
// registered: the slap library does the work. Skipped without ../shared/data.
#include "BridgeTestSupport.h"
#include "CorvanaBridge.h"

#include "CardFingertips.h"
#include "Type14Images.h"
#include "CvaFinger/FingerImageModule.h"
#include "FylgorSlapSegm.h"
#include "StandIns.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "platform/testsupport.h"

namespace {

using bridgetest::lastError;

const std::filesystem::path cardFolderC = slap_testing::cardFolder();

struct CardSlap {
  const char* tip;   // name in the fingertip fixture
  const char* file;
  int instance;
  int firstFinger;   // instance of the first finger found
  int boxesOnTips;   // boxes holding a marked tip
};
const CardSlap cardSlapsC[] = {{"fgp13", "fgp13_R_four_finger_slap.wsq", 113, 102, 4},
                               {"fgp14", "fgp14_L_four_finger_slap.wsq", 114, 107, 4}};

// Position values: the box's corners 0, 2, 1, 3 and the instance.
using PositionValues = std::array<int, 9>;

// Whether (x, y) lies inside the box whose corners a position lists.
bool boxHolds(const PositionValues& p, double xA, double yA) {
  // Around the box: top-left, top-right, bottom-right, bottom-left.
  const double xs[4] = {double(p[0]), double(p[4]), double(p[6]), double(p[2])};
  const double ys[4] = {double(p[1]), double(p[5]), double(p[7]), double(p[3])};
  int positive = 0, negative = 0;
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) % 4;
    const double cross = (xs[n] - xs[k]) * (yA - ys[k]) - (ys[n] - ys[k]) * (xA - xs[k]);
    (cross >= 0 ? positive : negative)++;
  }
  return positive == 4 || negative == 4;
}

class SlapLibraryDefaultTest : public ::testing::Test {
protected:
  void SetUp() override {
    SKIP_WITHOUT_SAMPLE_DATA(cardFolderC);
    bridgetest::useImageConfiguration();
    wtfpt::registerFingerImageModule(nullptr);
    segmentor = cvbCreateFingerprintSegmentor();
    descriptor = cvbCreateImageDescriptor();
    ASSERT_TRUE(cvbImageDescriptorSetModality(descriptor, 2));
    ASSERT_TRUE(cvbImageDescriptorSetDPI(descriptor, 500));
    for (int i = 0; i < 4; ++i) {
      positions[i] = cvbCreateFingerprintPosition();
      images[i] = cvbCreateImage();
    }
  }
  void TearDown() override {
    for (int i = 0; i < 4; ++i) {
      cvbDestroyFingerprintPosition(&positions[i]);
      cvbDestroyImage(&images[i]);
    }
    cvbDestroyImageDescriptor(&descriptor);
    cvbDestroyFingerprintSegmentor(&segmentor);
    cvbDestroyImage(&slap);
    wtfpt::registerFingerImageModule(nullptr);
  }

  void read(const CardSlap& cardA) {
    cvbDestroyImage(&slap);
    slap = cvbCreateImage();
    ASSERT_TRUE(cvbImageRead(slap, (cardFolderC / cardA.file).c_str()));
    ASSERT_TRUE(cvbImageDescriptorSetInstance(descriptor, cardA.instance));
  }

  bool segment(int targetA) {
    return cvbFingerprintSegmentorSegment(segmentor, slap, descriptor, &count, positions.data(), images.data(),
                                          targetA, &first, &second, perFinger.data(), 0, nullptr);
  }

  PositionValues position(int indexA) {
    PositionValues v{};
    EXPECT_TRUE(cvbFingerprintPositionGetPosition(positions[std::size_t(indexA)], &v[0], &v[1], &v[2], &v[3], &v[4],
                                                  &v[5], &v[6], &v[7], &v[8]));
    return v;
  }

  static std::array<int, 2> size(CvbImageHandle imageA) {
    std::array<int, 2> s{-1, -1};
    cvbImageGetWidth(imageA, &s[0]);
    cvbImageGetHeight(imageA, &s[1]);
    return s;
  }

  static std::vector<unsigned char> pixels(CvbImageHandle imageA) {
    CvbBlobHandle blob = nullptr;
    EXPECT_TRUE(cvbImageGetGrayscaleBlob(imageA, &blob));
    const unsigned char* data = nullptr;
    int bytes = 0;
    EXPECT_TRUE(cvbBlobGetDataPointer(blob, &data, &bytes));
    std::vector<unsigned char> out(data, data + bytes);
    cvbDestroyBlob(&blob);
    return out;
  }

  CvbImageHandle slap = nullptr;
  CvbFingerprintSegmentorHandle segmentor = nullptr;
  CvbImageDescriptorHandle descriptor = nullptr;
  std::array<CvbFingerprintPositionHandle, 4> positions{};
  std::array<CvbImageHandle, 4> images{};
  int count = 0, first = -1, second = -1;
  std::array<int, 4> perFinger{-1, -1, -1, -1};
};

TEST_F(SlapLibraryDefaultTest, cardSlapsGiveFourFingersHoldingTheirMarkedTips) {
  const auto tips = slap_testing::markedTips();
  for (const CardSlap& card : cardSlapsC) {
    SCOPED_TRACE(card.tip);
    read(card);
    ASSERT_TRUE(segment(500)) << lastError(segmentor).second;
    ASSERT_EQ(4, count);
    std::array<std::array<int, 2>, 4> full{};
    int onTips = 0;
    for (int i = 0; i < 4; ++i) {
      const PositionValues p = position(i);
      EXPECT_EQ(card.firstFinger + i, p[8]);
      for (const auto& t : tips)
        if (t.image == card.tip && boxHolds(p, t.cx, t.cy)) ++onTips;
      full[std::size_t(i)] = size(images[std::size_t(i)]);
      EXPECT_GT(full[std::size_t(i)][0], 100);
    }
    EXPECT_EQ(card.boxesOnTips, onTips);
    ASSERT_TRUE(segment(250)) << lastError(segmentor).second;
    ASSERT_EQ(4, count);
    for (int i = 0; i < 4; ++i) {
      const auto half = size(images[std::size_t(i)]);
      EXPECT_NEAR(full[std::size_t(i)][0] / 2.0, half[0], 2.0) << "finger " << i;
      EXPECT_NEAR(full[std::size_t(i)][1] / 2.0, half[1], 2.0) << "finger " << i;
    }
  }
}

TEST_F(SlapLibraryDefaultTest, manualCutsAtTheAutomaticBoxesEqualTheAutomaticCrops) {
  read(cardSlapsC[0]);
  ASSERT_TRUE(segment(500)) << lastError(segmentor).second;
  ASSERT_EQ(4, count);
  std::vector<std::vector<unsigned char>> automatic;
  for (int i = 0; i < 4; ++i) automatic.push_back(pixels(images[std::size_t(i)]));
  ASSERT_TRUE(cvbImageDescriptorSetSlapAlgorithm(descriptor, 0));
  ASSERT_TRUE(segment(500)) << lastError(segmentor).second;
  EXPECT_EQ(4, count);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(automatic[std::size_t(i)], pixels(images[std::size_t(i)])) << "finger " << i;
}

// Reports one finger with a box at the origin and no image.
class OneFingerModule : public wtfpt::FingerImageModule {
public:
  void segmentSlap(const wtfpt::SlapSegmentation& placesA, const wtfpt::SlapAutoSegmentation& autoA) override {
    *autoA.fingerCount = 1;
    placesA.fingerBoxes[0] = {wtimg::Point2DT<int>(0, 0), {4, 0}, {0, 4}, {4, 4}};
    placesA.fingerInstances[0] = 107;
    autoA.fingerValues[0] = 1;
    *autoA.outValue = 2;
    *autoA.outValue2 = 3;
    *autoA.angle = 0;
  }
};

TEST_F(SlapLibraryDefaultTest, aRegisteredModuleTakesOverAndNullRestoresTheLibrary) {
  read(cardSlapsC[0]);
  ASSERT_TRUE(segment(500)) << lastError(segmentor).second;
  EXPECT_EQ(4, count);
  auto scripted = std::make_shared<OneFingerModule>();
  wtfpt::registerFingerImageModule(scripted);
  EXPECT_EQ(scripted, wtfpt::registeredFingerImageModule());
  ASSERT_TRUE(segment(500)) << lastError(segmentor).second;
  EXPECT_EQ(1, count);
  EXPECT_EQ(2, first);
  wtfpt::registerFingerImageModule(nullptr);
  EXPECT_EQ(nullptr, wtfpt::registeredFingerImageModule());
  ASSERT_TRUE(segment(500)) << lastError(segmentor).second;
  EXPECT_EQ(4, count);
}

// The seven quality results 400 to 406 of the descriptor's quality: value
// and whether applied.
std::vector<float> slapQualityValues(CvbImageDescriptorHandle descriptorA) {
  CvbQualityHandle quality = nullptr;
  EXPECT_TRUE(cvbImageDescriptorGetQuality(descriptorA, &quality));
  std::vector<float> values;
  for (int check = 400; check <= 406; ++check) {
    bool applied = false, passed = false;
    float value = -1;
    EXPECT_TRUE(cvbQualityGetQualityResult(quality, check, &applied, &value, &passed));
    EXPECT_TRUE(applied) << check;
    values.push_back(value);
  }
  cvbDestroyQuality(&quality);
  return values;
}

TEST_F(SlapLibraryDefaultTest, slapChecksCarryTheLibrarysVerdicts) {
  read(cardSlapsC[0]);
  ASSERT_TRUE(cvbImageDescriptorSetQualityProfile(descriptor, 201));
  ASSERT_TRUE(cvbImageDescriptorSetFingerRotationTolerance(descriptor, 30));
  ASSERT_TRUE(segment(500)) << lastError(segmentor).second;
  const std::vector<float> segmented = slapQualityValues(descriptor);

  // The library on the same pixels: a right slap, then a slap of either hand.
  const std::vector<unsigned char> grey = pixels(slap);
  const auto [w, h] = size(slap);
  const SlapImage image{w, h, 500, grey.data()};
  auto libraryVerdicts = [&](int slapTypeA, int rotationA) {
    int fingers = 0, boxes[32] = {}, codes[4] = {}, scores[4] = {}, slapScore = 0, hand = 0;
    float angle = 0;
    SlapQuality q{};
    EXPECT_EQ(0, SegmentSlapCVA(&image, rotationA, slapTypeA, 0, 0, 0, &fingers, boxes, codes, scores, &slapScore,
                                &q, &hand, &angle));
    return std::vector<float>{q.Placement / 10.0f,  q.FingerCount / 10.0f, q.PressHeavy / 10.0f,
                              q.PressLight / 10.0f, q.Centering / 10.0f,   q.Wetness / 10.0f,
                              q.Dryness / 10.0f};
  };
  EXPECT_EQ(libraryVerdicts(1, 30), segmented);

  ASSERT_TRUE(cvbFingerprintSegmentorCheckQuality(segmentor, slap, descriptor)) << lastError(segmentor).second;
  EXPECT_EQ(libraryVerdicts(3, 0), slapQualityValues(descriptor));
}

TEST_F(SlapLibraryDefaultTest, anAmputatedFingerAndTwoThumbsFromType14Records) {
  const auto file = platform::testsupport::sampleData("fingerprint/nist_an2k_samples/type-14-amp-nqm-utf8.an2");
  SKIP_WITHOUT_SAMPLE_DATA(file);
  const auto tips = slap_testing::markedTips();
  int seen = 0;
  for (const auto& record : slap_testing::type14Images(file)) {
    if (record.position != 14 && record.position != 15) continue;
    ++seen;
    cvbDestroyImage(&slap);
    slap = cvbCreateImage();
    ASSERT_TRUE(cvbImageReadMem(slap, record.wsq.data(), int(record.wsq.size()), 0, 0));
    if (record.position == 14) {  // left slap, ring finger (109) amputated and erased
      ASSERT_TRUE(cvbImageDescriptorSetInstance(descriptor, 114));
      // The own search, told of the missing finger.
      const int missing[] = {109};
      ASSERT_TRUE(cvbFingerprintSegmentorSegment(segmentor, slap, descriptor, &count, positions.data(), images.data(),
                                                 500, &first, &second, perFinger.data(), 1, missing))
          << lastError(segmentor).second;
      ASSERT_EQ(3, count);
      const int expected[] = {107, 108, 110};
      for (int i = 0; i < 3; ++i) {
        const PositionValues p = position(i);
        EXPECT_EQ(expected[i], p[8]);
        int onTips = 0;
        for (const auto& t : tips)
          if (t.image == "fgp14" && boxHolds(p, t.cx, t.cy)) ++onTips;
        EXPECT_EQ(1, onTips) << "finger " << expected[i];
      }
    } else {  // both thumbs
      ASSERT_TRUE(cvbImageDescriptorSetInstance(descriptor, 115));
      ASSERT_TRUE(segment(500)) << lastError(segmentor).second;
      ASSERT_EQ(2, count);
      EXPECT_EQ(101, position(0)[8]);
      EXPECT_EQ(106, position(1)[8]);
    }
  }
  EXPECT_EQ(2, seen);
}

// Every finger of the slap declared missing: the call fails saying so, on
// the own search and on the NFSEG path (nothing is run).
TEST_F(SlapLibraryDefaultTest, aSlapWithEveryFingerDeclaredMissingFailsNamingThem) {
  struct Case {
    int instance;
    std::vector<int> missing;
    const char* text;
  };
  const Case cases[] = {
      {113, {102, 103, 104, 105}, "every finger of the slap (instance 113) is declared missing (102, 103, 104, 105)"},
      {114, {110, 107, 109, 108}, "every finger of the slap (instance 114) is declared missing (107, 108, 109, 110)"},
      {115, {101, 106}, "both thumbs of the slap (instance 115) are declared missing (101, 106)"}};
  read(cardSlapsC[0]);
  for (int algorithm : {1, 2})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "instance " << c.instance << ", slap algorithm " << algorithm);
      ASSERT_TRUE(cvbImageDescriptorSetInstance(descriptor, c.instance));
      ASSERT_TRUE(cvbImageDescriptorSetSlapAlgorithm(descriptor, algorithm));
      EXPECT_FALSE(cvbFingerprintSegmentorSegment(segmentor, slap, descriptor, &count, positions.data(), images.data(),
                                                  500, &first, &second, perFinger.data(), int(c.missing.size()),
                                                  c.missing.data()));
      EXPECT_NE(lastError(segmentor).second.find(c.text), std::string::npos) << lastError(segmentor).second;
    }
}

// A slap without fingers, white, grey or black, fails with one answer in
// words, whichever way the search ends (no finger found, or the library's
// "all fingers missing").
TEST_F(SlapLibraryDefaultTest, slapsWithoutRidgesGiveNoFingers) {
  ASSERT_TRUE(cvbImageDescriptorSetInstance(descriptor, 113));
  for (const auto& [width, grey] :
       {std::pair{1600, 128}, std::pair{1572, 230}, std::pair{1600, 255}, std::pair{1600, 0}}) {
    SCOPED_TRACE(testing::Message() << width << " x 1000, grey " << grey);
    const std::vector<unsigned char> blank(std::size_t(width) * 1000, static_cast<unsigned char>(grey));
    cvbDestroyImage(&slap);
    slap = cvbCreateImage();
    ASSERT_TRUE(cvbImageLoadRaw(slap, blank.data(), width, 1000, 0, 0));
    count = -1;
    EXPECT_FALSE(segment(500));
    EXPECT_EQ(-1, count) << "a failed segmentation writes nothing";
    EXPECT_THAT(lastError(segmentor).second, testing::HasSubstr("no fingers were found in the slap image"));
  }
}

// Instance 100 (hand not given) on both slap algorithms: the card's slaps
// get their own hand's fingers; on the NFSEG path nfseg runs with that
// hand's code (a stand-in that answers only to 13 or 14, then NBIS's own
// program where NBIS_BIN names it).
TEST_F(SlapLibraryDefaultTest, aSlapOfAHandNotGivenGetsItsOwnHandsFingers) {
  std::optional<nbistest::ScopedNbisFolder> nbis;
  for (const CardSlap& card : cardSlapsC) {
    const int code = card.instance;  // 113 or 114: the hand's nfseg code plus 100
    for (int algorithm : {1, 2}) {
      SCOPED_TRACE(testing::Message() << card.file << ", slap algorithm " << algorithm);
      read(card);
      ASSERT_TRUE(cvbImageDescriptorSetInstance(descriptor, 100));
      ASSERT_TRUE(cvbImageDescriptorSetSlapAlgorithm(descriptor, algorithm));
      nbistest::StandInFolder bin;
      if (algorithm == 2) {
        bin.Program("nfseg", "[ \"$*\" = \"" + std::to_string(code - 100) + " 1 1 3 1 slap.wsq\" ] || exit 9\n" +
                                 "for x in 300 600 900 1200; do\n"
                                 "  echo \"FILE slap.raw -> e 0 sw 200 sh 300 sx $x sy 300 th 0.0\"; done\n");
        nbis.emplace(bin.path().c_str());
      }
      ASSERT_TRUE(segment(500)) << lastError(segmentor).second;
      nbis.reset();
      ASSERT_GE(count, 1);
      for (int i = 0; i < count; ++i) {
        EXPECT_GE(position(i)[8], card.firstFinger) << "finger " << i;
        EXPECT_LT(position(i)[8], card.firstFinger + 4) << "finger " << i;
      }
    }
  }
  if (platform::nbis::ProgramProblem(platform::nbis::ProgramFolder(), "nfseg").empty())
    for (const CardSlap& card : cardSlapsC) {
      SCOPED_TRACE(testing::Message() << card.file << " on NBIS's nfseg");
      read(card);
      ASSERT_TRUE(cvbImageDescriptorSetInstance(descriptor, 100));
      ASSERT_TRUE(cvbImageDescriptorSetSlapAlgorithm(descriptor, 2));
      ASSERT_TRUE(segment(500)) << lastError(segmentor).second;
      ASSERT_EQ(count, 4);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(position(i)[8], card.firstFinger + i);
    }
}

// Segmenter type 2 takes the NFSEG path: NBIS's installed nfseg (NBIS_BIN)
// gives the boxes; without NBIS the call fails naming the program.
TEST_F(SlapLibraryDefaultTest, segmenterTypeTwoTakesTheNfsegPath) {
  read(cardSlapsC[1]);
  ASSERT_TRUE(cvbImageDescriptorSetSlapAlgorithm(descriptor, 2));
  std::optional<nbistest::ScopedNbisFolder> nbis(std::in_place, nullptr);
  EXPECT_FALSE(segment(500));
  EXPECT_NE(lastError(segmentor).second.find("Slap segmentation by NFSEG is not available: nfseg is not available: "
                                             "NBIS_BIN is not set"),
            std::string::npos)
      << lastError(segmentor).second;

  // nfseg's upright boxes disagree with the own search's hand angle (7
  // degrees), so it runs again on the slap turned upright: a canvas of other
  // sides than the slap's 1608 x 1000 (0x0648 x 0x03e8, in the WSQ frame
  // header as height and width). Where that run fails, or finds the hand
  // leaning still, the first boxes stay.
  for (const char* turnedRun : {"exit 8", "lean=20.0"}) {
    SCOPED_TRACE(turnedRun);
    nbistest::StandInFolder bin;
    bin.Program("nfseg", std::string("[ \"$*\" = \"14 1 1 3 1 slap.wsq\" ] || exit 9\nlean=0.0\n") +
                             "od -An -tx1 -v slap.wsq | tr -d ' \\n' | grep -q 'ffa2.\\{8\\}03e80648' || " + turnedRun +
                             "\n"
                             // Left to right over the slap's fingertips (little to index finger, their marked centres).
                             "for at in '300 790' '594 287' '930 169' '1285 373'; do set -- $at\n"
                             "  echo \"FILE slap.raw -> e 0 sw 200 sh 300 sx $1 sy $2 th $lean\"; done");
    nbis.emplace(bin.path().c_str());
    ASSERT_TRUE(segment(500)) << lastError(segmentor).second;
    nbis.reset();
    ASSERT_EQ(4, count);
    EXPECT_EQ(-1, first);  // that path gives no slap score
    for (int i = 0; i < 4; ++i) EXPECT_EQ(107 + i, position(i)[8]);
    // Finger 107 (code 17) is nfseg's fourth: 200 x 300 around (1285, 373),
    // and 77 more each side, half its gap of 155 to the third.
    const PositionValues v = position(0);
    EXPECT_EQ(std::min({v[0], v[2], v[4], v[6]}), 1108);
    EXPECT_EQ(std::max({v[0], v[2], v[4], v[6]}), 1462);
    EXPECT_EQ(std::min({v[1], v[3], v[5], v[7]}), 146);
    EXPECT_EQ(std::max({v[1], v[3], v[5], v[7]}), 600);
  }
}

}  // namespace
