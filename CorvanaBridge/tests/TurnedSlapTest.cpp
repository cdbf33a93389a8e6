// The card's slaps turned by up to 15 degrees either way and shifted to the
// edges and the middle of a larger white frame, the fingertips marked by
// eye carried along: on every segmentation path, in how many of the 70
// turned slaps every marked fingertip lies whole in the box that carries
// its finger's code. Each path keeps at least the count measured when the
// test was written; the misses are printed. The paths: the
// fingerprint segmentor with slap algorithm 1 (no finger image module
// registered), the slap library's own search through SegmentSlapCVA, and
// its NFSEG path through NBIS's installed nfseg. Skipped without
// ../shared/data; the NFSEG path also without NBIS_BIN.
#include "BridgeTestSupport.h"
#include "CorvanaBridge.h"

#include "CvaFinger/FingerImageModule.h"
#include "FylgorSlapSegm.h"
#include "SlapBoxes.h"
#include "StandIns.h"
#include "TurnedSlaps.h"
#include "wsq/Wsq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A namespace of its own: the unity batch holds the other slap tests.
namespace turnedslaps {

using bridgetest::lastError;
using slap_testing::Placement;
using slap_testing::TipOutline;
using slap_testing::TurnedSlap;
using slapboxes::Box;
using slapboxes::libraryBoxes;
using slapboxes::signedDistance;

const std::filesystem::path cardFolderC = slap_testing::cardFolder();

struct CardSlap {
  const char* tips;  // image name of the marks
  const char* file;
  int instance, slapType, firstCode;
};
const CardSlap cardSlapsC[] = {{"fgp13", "fgp13_R_four_finger_slap.wsq", 113, 1, 12},
                               {"fgp14", "fgp14_L_four_finger_slap.wsq", 114, 2, 17}};

// The frame is this much wider and higher than the slap.
constexpr int frameMarginC = 400;
const int anglesC[] = {-15, -10, -5, 0, 5, 10, 15};
const Placement placementsC[] = {{0, 0}, {2, 0}, {1, 1}, {0, 2}, {2, 2}};

// A path's answer: a result code and the boxes.
struct Answer {
  int code = -100;
  std::vector<Box> boxes;
};

int fingerCode(int firstCodeA, const std::string& fingerA) {
  const char* names[4] = {"index", "middle", "ring", "little"};
  for (int k = 0; k < 4; ++k)
    if (fingerA == names[k]) return firstCodeA + k;
  return -1;
}

// How many marked tips lie whole (all four marked points inside) in the box
// with their finger's code; a trace line for each that does not.
int wholeTips(const TurnedSlap& slapA, const CardSlap& cardA, const Answer& answerA, std::string& missedA) {
  int whole = 0;
  for (const TipOutline& t : slapA.tips) {
    const int code = fingerCode(cardA.firstCode, t.finger);
    const Box* box = nullptr;
    for (const Box& b : answerA.boxes)
      if (b.code == code) box = &b;
    double worst = 1e30;
    if (box != nullptr) {
      worst = -1e30;
      for (int k = 0; k < 4; ++k) worst = std::max(worst, signedDistance(*box, t.x[k], t.y[k]));
    }
    if (worst <= 0.0) ++whole;
    else {
      char line[160];
      std::snprintf(line, sizeof line, " %s %s", t.finger.c_str(),
                    box == nullptr ? "(no box)" : ("(" + std::to_string(int(std::ceil(worst))) + " px out)").c_str());
      missedA += line;
    }
  }
  return whole;
}

class TurnedSlapTest : public testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_SAMPLE_DATA(cardFolderC);
    for (const CardSlap& card : cardSlapsC) {
      std::ifstream in(cardFolderC / card.file, std::ios::binary);
      const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      decoded.push_back(wsq::decode(bytes));
    }
  }

  // Every turned and placed slap through one path: each answers 0, and in
  // at least fewestWholeA of them every marked tip lies whole in its
  // finger's box. Prints the misses and the count.
  template <class Path>
  void everyTipWhole(const char* pathNameA, int fewestWholeA, Path pathA) {
    int runs = 0, wholeRuns = 0;
    for (std::size_t s = 0; s < std::size(cardSlapsC); ++s) {
      const CardSlap& card = cardSlapsC[s];
      const wsq::DecodedImage& image = decoded[s];
      for (int degrees : anglesC)
        for (const Placement& place : placementsC) {
          const TurnedSlap slap =
              slap_testing::turnSlap(card.tips, image.pixels, image.width, image.height, degrees,
                                     image.width + frameMarginC, image.height + frameMarginC, place);
          SCOPED_TRACE(slap.tag);
          ASSERT_EQ(slap.tips.size(), 4u);
          const Answer answer = pathA(slap, card);
          std::string missed;
          const int whole = answer.code == 0 ? wholeTips(slap, card, answer, missed) : 0;
          ++runs;
          wholeRuns += whole == 4;
          EXPECT_EQ(answer.code, 0);
          if (whole != 4) std::printf("%s %s: %zu boxes, not whole:%s\n", pathNameA, slap.tag.c_str(),
                                      answer.boxes.size(), missed.c_str());
        }
    }
    std::printf("%s: every tip whole in %d of %d turned slaps\n", pathNameA, wholeRuns, runs);
    EXPECT_GE(wholeRuns, fewestWholeA) << pathNameA;
  }

  std::vector<wsq::DecodedImage> decoded;
};

// One SegmentSlapCVA call: the own search (useNfseg 0) or the NFSEG path.
Answer libraryAnswer(const TurnedSlap& slapA, const CardSlap& cardA, int useNfsegA) {
  const SlapImage image{slapA.width, slapA.height, 500, slapA.pixels.data()};
  int count = 0, boxes[32] = {}, codes[4] = {}, scores[4] = {}, slapScore = 0, hand = 0;
  float angle = 0.0f;
  Answer answer;
  answer.code = SegmentSlapCVA(&image, 45, cardA.slapType, useNfsegA, 0, 0, &count, boxes, codes, scores, &slapScore,
                               nullptr, &hand, &angle);
  answer.boxes = libraryBoxes(count, boxes, codes);
  return answer;
}

TEST_F(TurnedSlapTest, SegmentSlapCvaKeepsTheTipsWhole) {
  everyTipWhole("SegmentSlapCVA", 70,
                [](const TurnedSlap& slapA, const CardSlap& cardA) { return libraryAnswer(slapA, cardA, 0); });
}

// NFSEG's own boxes, nfseg seeing the inked part of the frame (turned
// upright first where nfseg's hand angle and the own search's disagree),
// each grown by half its narrowest gap to a neighbour and at its lower end
// as far as the finger's ridges run on; a box it puts beside the print or on
// a joint below the tip is dropped and the finger takes the own search's.
TEST_F(TurnedSlapTest, NfsegPathKeepsTheTipsWhole) {
  SKIP_WITHOUT_NBIS_PROGRAM("nfseg");
  everyTipWhole("NFSEG", 70,
                [](const TurnedSlap& slapA, const CardSlap& cardA) { return libraryAnswer(slapA, cardA, 1); });
}

// The fingerprint segmentor with slap algorithm 1 (the descriptor's
// default) and the slap library behind it.
TEST_F(TurnedSlapTest, SegmentorWithSlapAlgorithmOneKeepsTheTipsWhole) {
  bridgetest::useImageConfiguration();
  wtfpt::registerFingerImageModule(nullptr);
  CvbFingerprintSegmentorHandle segmentor = cvbCreateFingerprintSegmentor();
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  ASSERT_TRUE(cvbImageDescriptorSetModality(descriptor, 2));
  ASSERT_TRUE(cvbImageDescriptorSetDPI(descriptor, 500));
  ASSERT_TRUE(cvbImageDescriptorSetSlapAlgorithm(descriptor, 1));
  std::array<CvbFingerprintPositionHandle, 4> positions{};
  std::array<CvbImageHandle, 4> images{};
  for (int i = 0; i < 4; ++i) {
    positions[std::size_t(i)] = cvbCreateFingerprintPosition();
    images[std::size_t(i)] = cvbCreateImage();
  }
  everyTipWhole("slap algorithm 1", 70, [&](const TurnedSlap& slapA, const CardSlap& cardA) {
    Answer answer;
    CvbImageHandle slap = cvbCreateImage();
    EXPECT_TRUE(cvbImageLoadRaw(slap, slapA.pixels.data(), slapA.width, slapA.height, 0, 0)) << lastError(slap).second;
    EXPECT_TRUE(cvbImageDescriptorSetInstance(descriptor, cardA.instance));
    int count = 0, first = 0, second = 0;
    std::array<int, 4> perFinger{};
    const bool done = cvbFingerprintSegmentorSegment(segmentor, slap, descriptor, &count, positions.data(),
                                                     images.data(), 500, &first, &second, perFinger.data(), 0, nullptr);
    cvbDestroyImage(&slap);
    EXPECT_TRUE(done) << lastError(segmentor).second;
    if (!done) return answer;
    answer.code = 0;
    for (int i = 0; i < count; ++i) {
      // Corners 0, 2, 1, 3 and the instance.
      std::array<int, 9> v{};
      EXPECT_TRUE(cvbFingerprintPositionGetPosition(positions[std::size_t(i)], &v[0], &v[1], &v[2], &v[3], &v[4],
                                                    &v[5], &v[6], &v[7], &v[8]));
      const int around[4] = {0, 2, 3, 1};
      Box box{v[8] - 90, {}, {}};
      for (int k = 0; k < 4; ++k) box.x[k] = v[std::size_t(2 * around[k])], box.y[k] = v[std::size_t(2 * around[k] + 1)];
      answer.boxes.push_back(box);
    }
    return answer;
  });
  for (int i = 0; i < 4; ++i) {
    cvbDestroyFingerprintPosition(&positions[std::size_t(i)]);
    cvbDestroyImage(&images[std::size_t(i)]);
  }
  cvbDestroyImageDescriptor(&descriptor);
  cvbDestroyFingerprintSegmentor(&segmentor);
}

}  // namespace turnedslaps
