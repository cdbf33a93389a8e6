// The library's C functions on the NIST ten-print card (decoded by the
// project's WSQ codec); skipped without ../shared/data.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CardFingertips.h"
#include "PrintFamily.h"
#include "StandIns.h"
#include "TurnedSlaps.h"
#include "Type14Images.h"
#include "CldImqCva/CldImqCva.h"
#include "FylgorSlapSegm.h"
#include "slapsegm/SlapSegmentation.h"
#include "wsq/Wsq.h"
#include "platform/testsupport.h"

namespace {

using slap_testing::MarkedTip;
using slap_testing::markedTips;
using slap_testing::Type14Image;
using slap_testing::type14Images;

const std::filesystem::path kCard = slap_testing::cardFolder();

wsq::DecodedImage decodeCard(const std::string& nameA) {
  std::ifstream in(kCard / nameA, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return wsq::decode(bytes);
}

struct Segmentation {
  int code = -100, count = 0, boxes[32] = {}, codes[4] = {}, scores[4] = {}, slapScore = 0, handMeasure = 0;
  float angle = 0.0f;
};

Segmentation segment(const wsq::DecodedImage& imageA, int typeA, int maskA = 0, SlapQuality* qualityA = nullptr,
                     int ppiA = 500, int useNfsegA = 0) {
  Segmentation s;
  const SlapImage image{imageA.width, imageA.height, ppiA, imageA.pixels.data()};
  // The NFSEG-path rows run the driver with the engine's own finder in
  // NFSEG's record form (no NBIS here).
  s.code = useNfsegA != 0
               ? Nuvx::Slap::SegmentSlapDriver(&image, 45, typeA, 1, maskA, 0, &s.count, s.boxes, s.codes, s.scores,
                                               &s.slapScore, qualityA, &s.handMeasure, &s.angle,
                                               &Nuvx::Slap::nfsegStandIn)
               : SegmentSlapCVA(&image, 45, typeA, 0, maskA, 0, &s.count, s.boxes, s.codes, s.scores, &s.slapScore,
                                qualityA, &s.handMeasure, &s.angle);
  return s;
}


// Box corners 0..3 (top-left, top-right, bottom-left, bottom-right) contain the point.
bool boxContains(const int* bA, double xA, double yA) {
  const double px[4] = {double(bA[0]), double(bA[2]), double(bA[6]), double(bA[4])};
  const double py[4] = {double(bA[1]), double(bA[3]), double(bA[7]), double(bA[5])};
  bool inside = false;
  for (int i = 0, j = 3; i < 4; j = i++)
    if ((py[i] > yA) != (py[j] > yA) && xA < (px[j] - px[i]) * (yA - py[i]) / (py[j] - py[i]) + px[i]) inside = !inside;
  return inside;
}

void printSegmentation(const char* tagA, const Segmentation& sA) {
  std::printf("%s: code %d, %d fingers, slap score %d, angle %.1f, hand %d:", tagA, sA.code, sA.count, sA.slapScore,
              double(sA.angle), sA.handMeasure);
  for (int i = 0; i < sA.count; ++i)
    std::printf(" [%d s%d (%d,%d)-(%d,%d)]", sA.codes[i], sA.scores[i], sA.boxes[8 * i], sA.boxes[8 * i + 1],
                sA.boxes[8 * i + 6], sA.boxes[8 * i + 7]);
  std::printf("\n");
}

#define SKIP_WITHOUT_CARD() SKIP_WITHOUT_SAMPLE_DATA(kCard)

// Distance from the point to the box's outline, negative inside.
double signedDistance(const int* bA, double xA, double yA) {
  const double px[4] = {double(bA[0]), double(bA[2]), double(bA[6]), double(bA[4])};
  const double py[4] = {double(bA[1]), double(bA[3]), double(bA[7]), double(bA[5])};
  double d = 1e30;
  for (int i = 0, j = 3; i < 4; j = i++) {
    const double ex = px[i] - px[j], ey = py[i] - py[j];
    const double t = std::clamp(((xA - px[j]) * ex + (yA - py[j]) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
    d = std::min(d, std::hypot(xA - px[j] - t * ex, yA - py[j] - t * ey));
  }
  return boxContains(bA, xA, yA) ? -d : d;
}

// How far the marked tip's farthest point lies outside the box (negative: all inside).
double worstOutside(const int* bA, const slap_testing::TipOutline& tA) {
  double worst = -1e30;
  for (int k = 0; k < 4; ++k) worst = std::max(worst, signedDistance(bA, tA.x[k], tA.y[k]));
  return worst;
}

// 8-bit binary PGM (P5, maxval 255).
wsq::DecodedImage readPgm(const std::filesystem::path& pathA);

TEST(SlapLibraryRealData, EveryBoxHoldsOneWholeMarkedFingertip) {
  const auto shared = platform::testsupport::sampleData("fingerprint");
  const auto amputated = shared / "nist_an2k_samples/type-14-amp-nqm-utf8.an2";
  for (const auto& file : {kCard, amputated}) SKIP_WITHOUT_SAMPLE_DATA(file);
  wsq::DecodedImage amp14;
  for (const auto& record : type14Images(amputated))
    if (record.position == 14) amp14 = wsq::decode(record.wsq);
  const auto original = shared / "nist_wsq_reference_v2/original";
  struct Case {
    const char* tag;
    wsq::DecodedImage image;
    int type, mask, firstCode, fingers;
    double slack;  // px a marked point may lie outside its box
    int useNfseg = 0;
  };
  // b157 lies at 34 degrees: its little and ring boxes pass 3 and 5 px
  // inside the marked top and lowest ridge points.
  const Case cases[] = {{"fgp13", decodeCard("fgp13_R_four_finger_slap.wsq"), 1, 0, 12, 4, 0.0},
                        {"fgp14", decodeCard("fgp14_L_four_finger_slap.wsq"), 2, 0, 17, 4, 0.0},
                        {"a001", readPgm(original / "a001.pgm"), 1, 0, 12, 4, 0.0},
                        {"b157", readPgm(original / "b157.pgm"), 2, 0, 17, 4, 8.0},
                        {"amp14", amp14, 2, 1 << 8, 17, 3, 0.0},
                        {"amp14", amp14, 2, 0, 17, 3, 0.0, 1}};
  const auto tips = slap_testing::tipOutlines();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + (c.useNfseg != 0 ? " NFSEG path" : ""));
    const Segmentation s = segment(c.image, c.type, c.mask, nullptr, 500, c.useNfseg);
    printSegmentation(c.tag, s);
    ASSERT_EQ(s.code, 0);
    ASSERT_EQ(s.count, c.fingers);
    int marked = 0;
    std::vector<int> tipsInBox(std::size_t(s.count), 0);
    for (const auto& t : tips) {
      if (t.image != c.tag) continue;
      ++marked;
      int holders = 0;
      for (int i = 0; i < s.count; ++i) {
        if (worstOutside(s.boxes + 8 * i, t) <= c.slack) {
          ++holders;
          ++tipsInBox[std::size_t(i)];
        }
      }
      EXPECT_EQ(holders, 1) << "tip at (" << t.x[0] << ", " << t.y[0] << ")";
    }
    EXPECT_EQ(marked, c.fingers);
    if (std::string(c.tag) == "amp14") EXPECT_EQ(std::vector<int>(s.codes, s.codes + 3), (std::vector<int>{17, 18, 20}));
    else for (int i = 0; i < s.count; ++i) EXPECT_EQ(s.codes[i], c.firstCode + i);
    for (int i = 0; i < s.count; ++i) EXPECT_EQ(tipsInBox[std::size_t(i)], 1) << "box " << i << " code " << s.codes[i];
  }
}

// The finger code of a marked finger of a hand (right: 12 to 15, left: 17
// to 20, index to little finger).
int markedFingerCode(bool rightA, const std::string& fingerA) {
  const char* names[4] = {"index", "middle", "ring", "little"};
  for (int k = 0; k < 4; ++k)
    if (fingerA == names[k]) return (rightA ? 12 : 17) + k;
  return -1;
}

// The NFSEG path through NBIS's installed nfseg: every fingertip marked by
// eye lies whole in the box that carries its finger's code, on the card's
// right and left slaps and the two ink slaps.
TEST(SlapLibraryRealData, NfsegBoxesCarryTheMarkedFingersCodes) {
  SKIP_WITHOUT_NBIS_PROGRAM("nfseg");
  SKIP_WITHOUT_CARD();
  const auto original = platform::testsupport::sampleData("fingerprint/nist_wsq_reference_v2/original");
  SKIP_WITHOUT_SAMPLE_DATA(original);
  struct Case {
    const char* tag;
    wsq::DecodedImage image;
    int type;
    double slack;  // px a marked point may lie outside its box
  };
  const Case cases[] = {{"fgp13", decodeCard("fgp13_R_four_finger_slap.wsq"), 1, 0.0},
                        {"fgp14", decodeCard("fgp14_L_four_finger_slap.wsq"), 2, 0.0},
                        {"a001", readPgm(original / "a001.pgm"), 1, 0.0},
                        {"b157", readPgm(original / "b157.pgm"), 2, 0.0}};
  const auto tips = slap_testing::tipOutlines();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    Segmentation s;
    const SlapImage image{c.image.width, c.image.height, 500, c.image.pixels.data()};
    s.code = SegmentSlapCVA(&image, 45, c.type, 1, 0, 0, &s.count, s.boxes, s.codes, s.scores, &s.slapScore, nullptr,
                            &s.handMeasure, &s.angle);
    printSegmentation(c.tag, s);
    ASSERT_EQ(s.code, 0);
    EXPECT_EQ(s.count, 4);
    int marked = 0;
    for (const auto& t : tips) {
      if (t.image != c.tag) continue;
      ++marked;
      const int code = markedFingerCode(c.type == 1, t.finger);
      const int* box = nullptr;
      for (int i = 0; i < s.count; ++i)
        if (s.codes[i] == code) box = s.boxes + 8 * i;
      ASSERT_NE(box, nullptr) << t.finger << " (code " << code << ") has no box";
      std::printf("  %s %s: farthest point %.1f px outside\n", c.tag, t.finger.c_str(), worstOutside(box, t));
      for (int k = 0; k < 4; ++k)
        EXPECT_LE(signedDistance(box, t.x[k], t.y[k]), c.slack) << t.finger << " point " << k;
    }
    EXPECT_EQ(marked, 4);
  }
}

// The NFSEG path through NBIS's installed nfseg with fingers declared
// missing and on a slap without prints: the card's right slap with its
// index finger whited out and flagged, the amputated-finger slap with its
// ring finger flagged, and uniform noise. No box carries a flagged finger's
// code, a box over a marked fingertip carries that finger's code, the marked
// tip of a finger that keeps a box lies whole in it, and noise has no
// finger. On the card's slap nfseg puts a spurious box beside the little
// finger and flags the little finger's box; on the amputated slap it boxes
// the index finger's joint below its tip and the little finger's place on
// blank paper, and both fingers take the own search's boxes.
TEST(SlapLibraryRealData, NfsegBoxesLeaveOutMissingFingersAndNoise) {
  SKIP_WITHOUT_NBIS_PROGRAM("nfseg");
  SKIP_WITHOUT_CARD();
  const auto amputated = platform::testsupport::sampleData("fingerprint/nist_an2k_samples/type-14-amp-nqm-utf8.an2");
  SKIP_WITHOUT_SAMPLE_DATA(amputated);
  wsq::DecodedImage right = decodeCard("fgp13_R_four_finger_slap.wsq");
  // The index finger lies left of x 400 (its marked tip: x 91 to 424 at its corners, the middle's from 408).
  for (int y = 0; y < right.height; ++y)
    std::fill_n(right.pixels.begin() + std::ptrdiff_t(y) * right.width, 400, std::uint8_t(255));
  wsq::DecodedImage amp14;
  for (const auto& record : type14Images(amputated))
    if (record.position == 14) amp14 = wsq::decode(record.wsq);
  wsq::DecodedImage noise;
  noise.width = 1600;
  noise.height = 1000;
  noise.pixels.resize(std::size_t(noise.width) * std::size_t(noise.height));
  std::mt19937 rng(5);
  for (auto& p : noise.pixels) p = std::uint8_t(rng() & 255);
  struct Case {
    const char* tag;  // the marks' image
    const wsq::DecodedImage* image;
    int type, flagged;  // finger position flagged missing, 0 for none
    int fingers;
  };
  const Case cases[] = {{"fgp13", &right, 1, 2, 3}, {"amp14", &amp14, 2, 9, 3}, {"noise", &noise, 1, 0, 0}};
  const auto tips = slap_testing::tipOutlines();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    Segmentation s;
    const SlapImage image{c.image->width, c.image->height, 500, c.image->pixels.data()};
    s.code = SegmentSlapCVA(&image, 45, c.type, 1, c.flagged > 0 ? 1 << (c.flagged - 1) : 0, 0, &s.count, s.boxes,
                            s.codes, s.scores, &s.slapScore, nullptr, &s.handMeasure, &s.angle);
    printSegmentation(c.tag, s);
    ASSERT_EQ(s.code, 0);
    EXPECT_EQ(s.count, c.fingers);
    for (int i = 0; i < s.count; ++i) EXPECT_NE(s.codes[i], 10 + c.flagged) << "box " << i;
    for (const auto& t : tips) {
      if (t.image != c.tag) continue;
      const double cx = (t.x[0] + t.x[1] + t.x[2] + t.x[3]) / 4.0, cy = (t.y[0] + t.y[1] + t.y[2] + t.y[3]) / 4.0;
      for (int i = 0; i < s.count; ++i)
        if (boxContains(s.boxes + 8 * i, cx, cy)) {
          EXPECT_EQ(s.codes[i], markedFingerCode(c.type == 1, t.finger)) << t.finger << " tip in box " << i;
        }
      for (int i = 0; i < s.count; ++i) {
        if (s.codes[i] != markedFingerCode(c.type == 1, t.finger)) continue;
        const double worst = worstOutside(s.boxes + 8 * i, t);
        std::printf("  %s %s: farthest point %.1f px outside\n", c.tag, t.finger.c_str(), worst);
        EXPECT_LE(worst, 0.0) << t.finger << " tip not whole in box " << i;
      }
    }
  }
}

TEST(SlapLibraryRealData, CardSlapsOfUnknownHandAreLabelledAndTurned) {
  SKIP_WITHOUT_CARD();
  double meanAngle[2] = {0.0, 0.0};
  for (const MarkedTip& m : markedTips()) meanAngle[m.image == "fgp13" ? 0 : 1] += m.angle / 4.0;
  struct Case {
    const char* file;
    int firstCode;
    double angle;
  };
  const Case cases[] = {{"fgp13_R_four_finger_slap.wsq", 12, meanAngle[0]},
                        {"fgp14_L_four_finger_slap.wsq", 17, meanAngle[1]}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Segmentation s = segment(decodeCard(c.file), 3);
    ASSERT_EQ(s.code, 0);
    ASSERT_EQ(s.count, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.codes[i], c.firstCode + i);
    // The marked angles have y downwards; the slap's rotation y upwards.
    EXPECT_NEAR(s.angle, -c.angle, 10.0);
  }
}

// 8-bit binary PGM (P5, maxval 255).
wsq::DecodedImage readPgm(const std::filesystem::path& pathA) {
  platform::testsupport::PgmImage pgm = platform::testsupport::readPgm(pathA);
  wsq::DecodedImage image;
  image.width = pgm.width;
  image.height = pgm.height;
  image.pixels = std::move(pgm.pixels);
  return image;
}

TEST(SlapLibraryRealData, InkCardSlapsGiveSeparateBoxesInside) {
  const auto folder = platform::testsupport::sampleData("fingerprint/nist_wsq_reference_v2/original");
  SKIP_WITHOUT_SAMPLE_DATA(folder);
  for (const char* name : {"a001", "b157"}) {
    SCOPED_TRACE(name);
    const auto image = readPgm(folder / (std::string(name) + ".pgm"));
    const Segmentation s = segment(image, 3);
    printSegmentation(name, s);
    ASSERT_EQ(s.code, 0);
    if (std::string(name) == "a001") {
      EXPECT_EQ(s.count, 4);
    }
    EXPECT_GE(s.count, 3);
    for (int i = 0; i < s.count; ++i) {
      const int* b = s.boxes + 8 * i;
      const double cx = (b[0] + b[2] + b[4] + b[6]) / 4.0, cy = (b[1] + b[3] + b[5] + b[7]) / 4.0;
      EXPECT_TRUE(cx > 0 && cx < image.width && cy > 0 && cy < image.height) << "box " << i;
      // Apart: no other box holds this box's centre.
      for (int j = 0; j < s.count; ++j)
        if (j != i) {
          EXPECT_FALSE(boxContains(s.boxes + 8 * j, cx, cy)) << "boxes " << i << " and " << j;
        }
    }
  }
}

TEST(SlapLibraryRealData, ThumbsAndAnAmputatedFinger) {
  const auto file = platform::testsupport::sampleData("fingerprint/nist_an2k_samples/type-14-amp-nqm-utf8.an2");
  SKIP_WITHOUT_SAMPLE_DATA(file);
  const auto records = type14Images(file);
  ASSERT_EQ(records.size(), 3u);
  for (const auto& record : records) {
    const auto image = wsq::decode(record.wsq);
    if (record.position == 15) {  // both thumbs
      const Segmentation s = segment(image, 4);
      printSegmentation("thumbs", s);
      ASSERT_EQ(s.count, 2);
      EXPECT_EQ(s.codes[0], 11);
      EXPECT_EQ(s.codes[1], 16);
    } else if (record.position == 14) {  // left slap, ring finger (position 9) amputated and erased
      const Segmentation s = segment(image, 2, 1 << 8);
      printSegmentation("left, 9 missing", s);
      ASSERT_EQ(s.code, 0);
      ASSERT_EQ(s.count, 3);
      EXPECT_EQ(s.codes[0], 17);
      EXPECT_EQ(s.codes[1], 18);
      EXPECT_EQ(s.codes[2], 20);
      // The ring finger's place (second from the left): no box over it.
      for (const MarkedTip& m : markedTips())
        if (m.image == "fgp14" && m.cx > 400 && m.cx < 700) {
          for (int i = 0; i < 3; ++i) EXPECT_FALSE(boxContains(s.boxes + 8 * i, m.cx, m.cy)) << "box " << i;
        }
    }
  }
}

TEST(SlapLibraryRealData, ResolutionCopiesGiveTheSameBoxes) {
  SKIP_WITHOUT_CARD();
  const auto image = decodeCard("fgp13_R_four_finger_slap.wsq");
  const Segmentation base = segment(image, 1);
  ASSERT_EQ(base.count, 4);
  // 1000 ppi: every pixel doubled; 250 ppi: every other pixel.
  wsq::DecodedImage twice;
  twice.width = image.width * 2;
  twice.height = image.height * 2;
  twice.pixels.resize(std::size_t(twice.width) * std::size_t(twice.height));
  for (int y = 0; y < twice.height; ++y)
    for (int x = 0; x < twice.width; ++x)
      twice.pixels[std::size_t(y) * std::size_t(twice.width) + std::size_t(x)] =
          image.pixels[std::size_t(y / 2) * std::size_t(image.width) + std::size_t(x / 2)];
  wsq::DecodedImage half;
  half.width = image.width / 2;
  half.height = image.height / 2;
  half.pixels.resize(std::size_t(half.width) * std::size_t(half.height));
  for (int y = 0; y < half.height; ++y)
    for (int x = 0; x < half.width; ++x)
      half.pixels[std::size_t(y) * std::size_t(half.width) + std::size_t(x)] =
          image.pixels[std::size_t(2 * y) * std::size_t(image.width) + std::size_t(2 * x)];
  for (const auto& [copy, ppi, factor] : {std::tuple{&twice, 1000, 2.0}, std::tuple{&half, 250, 0.5}}) {
    SCOPED_TRACE(ppi);
    const Segmentation s = segment(*copy, 1, 0, nullptr, ppi);
    printSegmentation("copy", s);
    ASSERT_EQ(s.count, 4);
    for (int i = 0; i < 32; ++i) EXPECT_NEAR(s.boxes[i] / factor, base.boxes[i], 8.0) << "value " << i;
  }
}

// fgp14 turned 15 degrees anticlockwise with its marked tips against the
// bottom right of a larger white frame: the frame's right side cuts away
// the index's lower right side, next to its marked crease. Every box, the
// index's too, holds its whole marked tip.
TEST(SlapLibraryRealData, AFingerCutLengthwiseByTheFrameKeepsItsWholeTip) {
  SKIP_WITHOUT_CARD();
  const auto image = decodeCard("fgp14_L_four_finger_slap.wsq");
  const slap_testing::TurnedSlap slap = slap_testing::turnSlap(
      "fgp14", image.pixels, image.width, image.height, -15, image.width + 400, image.height + 400, {2, 2});
  wsq::DecodedImage framed;
  framed.width = slap.width;
  framed.height = slap.height;
  framed.pixels = slap.pixels;
  const Segmentation s = segment(framed, 2);
  printSegmentation(slap.tag.c_str(), s);
  ASSERT_EQ(s.code, 0);
  ASSERT_EQ(s.count, 4);
  ASSERT_EQ(slap.tips.size(), 4u);
  for (const auto& t : slap.tips) {
    const int* box = nullptr;
    for (int i = 0; i < s.count; ++i)
      if (s.codes[i] == markedFingerCode(false, t.finger)) box = s.boxes + 8 * i;
    ASSERT_NE(box, nullptr) << t.finger;
    EXPECT_LE(worstOutside(box, t), 0.0) << t.finger;
  }
}

// The card slaps turned -10 to 10 degrees at full size and scaled 0.8,
// centred, against the bottom right, or placed with the tips 20 px past the
// frame's top edge: every finger gets a box with its code, and every marked
// point of its tip that lies in the image lies in that box. fgp14's ring
// tip has a faintly inked band above its crease, which the crease search
// once took for the crease (turned 5 degrees, scaled 0.8, centred: its box
// ended 49 px above the crease).
TEST(SlapLibraryRealData, TipsCutByTheTopEdgeOrScaledDownLieWholeInTheirBoxes) {
  SKIP_WITHOUT_CARD();
  struct Slap {
    const char* image;
    const char* file;
    int type;
  };
  struct Place {
    slap_testing::Placement place;
    int margin;  // of the marked tips from the edge they are placed at, negative past it
  };
  const Slap slaps[] = {{"fgp13", "fgp13_R_four_finger_slap.wsq", 1}, {"fgp14", "fgp14_L_four_finger_slap.wsq", 2}};
  const Place places[] = {{{1, 1}, 12}, {{2, 2}, 12}, {{1, 0}, -20}};
  for (const Slap& slap : slaps) {
    const auto image = decodeCard(slap.file);
    for (const double scale : {0.8, 1.0})
      for (const double degrees : {-10.0, -5.0, 0.0, 5.0, 10.0})
        for (const Place& p : places) {
          const int w = int(image.width * scale) + 400, h = int(image.height * scale) + 400;
          const slap_testing::TurnedSlap turned = slap_testing::turnSlap(
              slap.image, image.pixels, image.width, image.height, degrees, w, h, p.place, p.margin, scale);
          SCOPED_TRACE(testing::Message() << turned.tag << " scaled " << scale << " margin " << p.margin);
          wsq::DecodedImage framed;
          framed.width = turned.width;
          framed.height = turned.height;
          framed.pixels = turned.pixels;
          const Segmentation s = segment(framed, slap.type);
          printSegmentation(turned.tag.c_str(), s);
          ASSERT_EQ(s.code, 0);
          for (const auto& t : turned.tips) {
            const int* box = nullptr;
            for (int i = 0; i < s.count; ++i)
              if (s.codes[i] == markedFingerCode(slap.type == 1, t.finger)) box = s.boxes + 8 * i;
            ASSERT_NE(box, nullptr) << t.finger;
            for (int k = 0; k < 4; ++k)
              if (t.x[k] >= 0 && t.y[k] >= 0 && t.x[k] < turned.width && t.y[k] < turned.height) {
                EXPECT_LE(signedDistance(box, t.x[k], t.y[k]), 0.0) << t.finger << " point " << k;
              }
          }
        }
  }
}

// A slap turned and cut lengthwise by the image's side through the index
// tip, the marks moved along.
struct SideCutSlap {
  std::string tag;
  std::string source;  // the slap it was cut from
  double degrees = 0.0;
  int outside = 0;  // per cent of the index tip's width
  wsq::DecodedImage image;
  int type = 0;
  std::vector<slap_testing::TipOutline> tips;  // in the cut image's pixels
};

std::filesystem::path amputationRecord() {
  return platform::testsupport::sampleData("fingerprint/nist_an2k_samples/type-14-amp-nqm-utf8.an2");
}
std::filesystem::path referenceOriginals() {
  return platform::testsupport::sampleData("fingerprint/nist_wsq_reference_v2/original");
}

// What of the side-cut slaps' sources is missing, empty when none is.
std::string sideCutSourceMissing() {
  for (const auto& file : {kCard, amputationRecord(), referenceOriginals()})
    if (std::string missing = platform::testsupport::missingSampleData(file); !missing.empty()) return missing;
  return {};
}

// The card slaps and a001 (right hands, cut by the left side; fgp13 and
// a001 through the punched hole beside the index) and fgp14 and amp14 (left
// hands, cut by the right side; amp14 has no ring finger), turned by each
// of degreesA, with each of outsideA per cent of the index tip's width
// outside.
std::vector<SideCutSlap> sideCutSlaps(const std::vector<double>& degreesA, const std::vector<int>& outsideA) {
  const auto original = referenceOriginals();
  wsq::DecodedImage amp14;
  for (const auto& record : type14Images(amputationRecord()))
    if (record.position == 14) amp14 = wsq::decode(record.wsq);
  struct Slap {
    const char* tag;
    wsq::DecodedImage image;
    int type;
  };
  const Slap slaps[] = {{"fgp13", decodeCard("fgp13_R_four_finger_slap.wsq"), 1},
                        {"fgp14", decodeCard("fgp14_L_four_finger_slap.wsq"), 2},
                        {"a001", readPgm(original / "a001.pgm"), 1},
                        {"amp14", amp14, 2}};
  std::vector<SideCutSlap> copies;
  for (const Slap& slap : slaps)
    for (const double degrees : degreesA)
      for (const int outside : outsideA) {
        const bool rightHand = slap.type == 1;
        const slap_testing::TurnedSlap turned =
            slap_testing::turnSlap(slap.tag, slap.image.pixels, slap.image.width, slap.image.height, degrees,
                                   slap.image.width + 200, slap.image.height + 200, {1, 1});
        double lo = 1e30, hi = -1e30;
        for (const auto& t : turned.tips)
          if (t.finger == "index") {
            lo = std::min({lo, t.x[0], t.x[1], t.x[2], t.x[3]});
            hi = std::max({hi, t.x[0], t.x[1], t.x[2], t.x[3]});
          }
        if (!(lo < hi)) continue;
        // Columns kept: [first, end).
        const int first = rightHand ? int(lo + outside / 100.0 * (hi - lo)) : 0;
        const int end = rightHand ? turned.width : int(hi - outside / 100.0 * (hi - lo)) + 1;
        SideCutSlap cut;
        cut.tag = turned.tag + ", " + std::to_string(outside) + " % of the index outside";
        cut.source = slap.tag, cut.degrees = degrees, cut.outside = outside;
        cut.type = slap.type;
        cut.image.width = end - first;
        cut.image.height = turned.height;
        cut.image.pixels.resize(std::size_t(cut.image.width) * std::size_t(cut.image.height));
        for (int y = 0; y < cut.image.height; ++y)
          std::copy_n(turned.pixels.begin() + std::ptrdiff_t(y) * turned.width + first, cut.image.width,
                      cut.image.pixels.begin() + std::ptrdiff_t(y) * cut.image.width);
        cut.tips = turned.tips;
        for (auto& t : cut.tips)
          for (double& x : t.x) x -= first;
        copies.push_back(std::move(cut));
      }
  return copies;
}

// What of the fingers marked on the slap is not boxed whole, empty when
// every one has a box with its own code and every marked point of its tip
// that lies in the image lies in that box.
std::string tipsNotInTheirBoxes(const SideCutSlap& slapA, const Segmentation& sA) {
  std::string wrong;
  if (sA.code != 0) return "code " + std::to_string(sA.code);
  for (const auto& t : slapA.tips) {
    const int* box = nullptr;
    for (int i = 0; i < sA.count; ++i)
      if (sA.codes[i] == markedFingerCode(slapA.type == 1, t.finger)) box = sA.boxes + 8 * i;
    if (box == nullptr) {
      wrong += t.finger + " has no box; ";
      continue;
    }
    for (int k = 0; k < 4; ++k) {
      const double x = t.x[k], y = t.y[k];
      if (x < 0 || y < 0 || x >= slapA.image.width || y >= slapA.image.height) continue;
      if (const double d = signedDistance(box, x, y); d > 0.0)
        wrong += t.finger + " point " + std::to_string(k) + " " + std::to_string(d) + " px out; ";
    }
  }
  return wrong;
}

// Runs every side-cut slap through one path and checks it: the slaps turned
// -8 to 8 degrees with 30 to 65 % of the index tip's width outside, 160
// copies; prints how many held whole.
void checkSideCutSlaps(const char* pathA, Segmentation (*segmentA)(const SideCutSlap&)) {
  if (const std::string missing = sideCutSourceMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const std::vector<double> degrees = {-8.0, -5.0, 0.0, 5.0, 8.0};
  const std::vector<int> outside = {30, 35, 40, 45, 50, 55, 60, 65};
  const std::vector<SideCutSlap> copies = sideCutSlaps(degrees, outside);
  ASSERT_EQ(copies.size(), 4 * degrees.size() * outside.size());
  int held = 0;
  for (const SideCutSlap& slap : copies) {
    SCOPED_TRACE(slap.tag);
    const Segmentation s = segmentA(slap);
    printSegmentation(slap.tag.c_str(), s);
    const std::string wrong = tipsNotInTheirBoxes(slap, s);
    EXPECT_EQ(wrong, "");
    held += wrong.empty();
  }
  std::printf("index cut by the side, %s: %d of %zu copies right\n", pathA, held, copies.size());
}

// The side-cut slaps on the own search: the index keeps a box with its own
// code, and every tip lies in its finger's box as far as it is in the image.
// The remnant of a001's and fgp13's index is split by the punched hole the
// side cuts as well; its parts were once too short to score as a fingertip,
// its upper part was worn away by the cleaning of the masks (a001 turned -8
// degrees, 60 % outside), and with 65 % outside its box, judged with the
// part beyond the side, held too little ridge. With 30 % outside, amp14's
// broad index is a little wider than three quarters of a tip.
TEST(SlapLibraryRealData, AnIndexCutLengthwiseByTheImageSideKeepsItsBox) {
  checkSideCutSlaps("own search", [](const SideCutSlap& slapA) { return segment(slapA.image, slapA.type); });
}

// The same side-cut slaps on the NFSEG path through NBIS's nfseg. nfseg's
// box of a remnant lies turned off the side it is cut by (a001 turned -8
// degrees with 55 % outside: its box ended 4.8 px above the marked crease, 3
// px inside the side).
TEST(SlapLibraryRealData, AnIndexCutLengthwiseByTheImageSideKeepsItsBoxOnTheNfsegPath) {
  SKIP_WITHOUT_NBIS_PROGRAM("nfseg");
  checkSideCutSlaps("NFSEG path", [](const SideCutSlap& slapA) {
    Segmentation s;
    const SlapImage image{slapA.image.width, slapA.image.height, 500, slapA.image.pixels.data()};
    s.code = SegmentSlapCVA(&image, 45, slapA.type, 1, 0, 0, &s.count, s.boxes, s.codes, s.scores, &s.slapScore,
                            nullptr, &s.handMeasure, &s.angle);
    return s;
  });
}

// The left card slap cut lengthwise by the image's right side, which keeps
// about two thirds of the index's width at 1,330 and 1,340 px: every finger
// left whole in the image keeps its marked tip whole in its box, and the box
// reaches the finger's marked first crease. The crease was read off a 50-px
// grid, good to a quarter of a cell: the box may end up to 12 px short of it.
TEST(SlapLibraryRealData, FingersBesideOneCutLengthwiseKeepTheirBoxesDownToTheCrease) {
  SKIP_WITHOUT_CARD();
  constexpr double kCreaseReading = 12.0;
  const auto image = decodeCard("fgp14_L_four_finger_slap.wsq");
  std::vector<slap_testing::TipOutline> tips;
  for (const auto& t : slap_testing::tipOutlines())
    if (t.image == "fgp14") tips.push_back(t);
  ASSERT_EQ(tips.size(), 4u);
  for (const int width : {1320, 1330, 1340, 1350}) {
    SCOPED_TRACE(testing::Message() << "width " << width);
    wsq::DecodedImage cut;
    cut.width = width;
    cut.height = image.height;
    cut.pixels.resize(std::size_t(width) * std::size_t(image.height));
    for (int y = 0; y < image.height; ++y)
      std::copy_n(image.pixels.begin() + std::ptrdiff_t(y) * image.width, width,
                  cut.pixels.begin() + std::ptrdiff_t(y) * width);
    const Segmentation s = segment(cut, 2);
    printSegmentation("fgp14 cut", s);
    ASSERT_EQ(s.code, 0);
    int whole = 0;
    for (const auto& t : tips) {
      if (*std::max_element(t.x, t.x + 4) >= width) continue;  // the index, cut
      ++whole;
      const int* box = nullptr;
      for (int i = 0; i < s.count; ++i)
        if (s.codes[i] == markedFingerCode(false, t.finger)) box = s.boxes + 8 * i;
      ASSERT_NE(box, nullptr) << t.finger;
      // The outline's top, left and right points, then its lowest: the crease.
      for (int k = 0; k < 3; ++k) EXPECT_LE(signedDistance(box, t.x[k], t.y[k]), 0.0) << t.finger << " point " << k;
      EXPECT_LE(signedDistance(box, t.x[3], t.y[3]), kCreaseReading) << t.finger << " crease";
    }
    EXPECT_EQ(whole, 3);
  }
}

// The card's slaps in a larger frame of one grey, at the frame's corner and
// off it: the search runs on the slap inside the frame, so the boxes are the
// slap's own, shifted by where it lies.
TEST(SlapLibraryRealData, FramedCopiesGiveTheSameBoxesShifted) {
  SKIP_WITHOUT_CARD();
  struct Frame {
    int grey, left, top;
  };
  const Frame frames[] = {{255, 0, 0}, {255, 400, 150}, {128, 37, 290}, {0, 211, 3}};
  for (const auto& [file, type] :
       {std::pair{"fgp13_R_four_finger_slap.wsq", 1}, std::pair{"fgp14_L_four_finger_slap.wsq", 2}}) {
    const auto image = decodeCard(file);
    const Segmentation base = segment(image, type);
    ASSERT_EQ(base.count, 4) << file;
    for (const Frame& f : frames) {
      SCOPED_TRACE(testing::Message() << file << " grey " << f.grey << " at " << f.left << ", " << f.top);
      wsq::DecodedImage framed;
      framed.width = image.width + 400;
      framed.height = image.height + 300;
      framed.pixels.assign(std::size_t(framed.width) * std::size_t(framed.height), std::uint8_t(f.grey));
      for (int y = 0; y < image.height; ++y)
        std::copy_n(image.pixels.begin() + std::ptrdiff_t(y) * image.width, image.width,
                    framed.pixels.begin() + std::ptrdiff_t(y + f.top) * framed.width + f.left);
      const Segmentation s = segment(framed, type);
      ASSERT_EQ(s.count, 4);
      EXPECT_EQ(std::vector<int>(s.codes, s.codes + 4), std::vector<int>(base.codes, base.codes + 4));
      for (int i = 0; i < 32; ++i)
        EXPECT_EQ(s.boxes[i], base.boxes[i] + (i % 2 == 0 ? f.left : f.top)) << "value " << i;
    }
  }
}

// Quality scores from a direct image-quality call with the twelve values.
SlapQuality expectedLibraryScores(const wsq::DecodedImage& imageA, int ppiA, bool slapA) {
  const std::int32_t r = std::int32_t(ppiA / 31.25);
  const std::int32_t parameters[12] = {imageA.width / 50, imageA.height / 50, r, r, 10, 90, 50, 250, 80, 20, 80, 45};
  CldImqCvaHandle handle = nullptr;
  std::int32_t results[CLDIMQCVA_RESULT_COUNT] = {};
  if (CldImqCvaOpen(imageA.height, imageA.width, parameters, &handle) == 0) {
    CldImqCvaRun(imageA.pixels.data(), 0, imageA.height, imageA.width, 0, results, handle);
    CldImqCvaClose(handle);
  }
  const long u = results[0];
  SlapQuality q{};
  q.PressHeavy = int(std::clamp(100 - (u - 17) * 100 / (slapA ? 33 : 80), 0L, 100L));
  q.PressLight = int(std::clamp(100 - (17 - u) * 100 / 12, 0L, 100L));
  q.Wetness = 100 - results[2];
  q.Dryness = 100 - results[3];
  std::printf("image-quality words: contact %d, dark %d, light %d\n", results[0], results[2], results[3]);
  return q;
}

TEST(SlapLibraryRealData, QualityOfTheCardSlaps) {
  SKIP_WITHOUT_CARD();
  for (const auto& [file, type] : {std::pair{"fgp13_R_four_finger_slap.wsq", 1},
                                   std::pair{"fgp14_L_four_finger_slap.wsq", 2}}) {
    SCOPED_TRACE(file);
    const auto image = decodeCard(file);
    SlapQuality q{-7, -7, -7, -7, -7, -7, -7};
    const Segmentation s = segment(image, type, 0, &q);
    const SlapQuality e = expectedLibraryScores(image, 500, true);
    std::printf("%s: Placement %d FingerCount %d PressHeavy %d PressLight %d Centering %d Wetness %d Dryness %d\n",
                file, q.Placement, q.FingerCount, q.PressHeavy, q.PressLight, q.Centering, q.Wetness, q.Dryness);
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(q.PressHeavy, e.PressHeavy);
    EXPECT_EQ(q.PressLight, e.PressLight);
    EXPECT_EQ(q.Wetness, e.Wetness);
    EXPECT_EQ(q.Dryness, e.Dryness);
    EXPECT_EQ(q.FingerCount, 25 * s.count);
    EXPECT_EQ(q.Placement, s.slapScore);
    EXPECT_GE(q.Centering, 0);
    EXPECT_LE(q.Centering, 100);
  }
}

TEST(SlapLibraryRealData, FourThreadsMatchSerialResults) {
  SKIP_WITHOUT_CARD();
  const wsq::DecodedImage images[2] = {decodeCard("fgp13_R_four_finger_slap.wsq"),
                                       decodeCard("fgp14_L_four_finger_slap.wsq")};
  const Segmentation serial[2] = {segment(images[0], 1), segment(images[1], 2)};
  Segmentation parallel[4];
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] { parallel[t] = segment(images[t % 2], 1 + t % 2); });
  for (auto& t : threads) t.join();
  for (int t = 0; t < 4; ++t) {
    const Segmentation& a = serial[t % 2];
    const Segmentation& b = parallel[t];
    EXPECT_EQ(a.count, b.count);
    EXPECT_TRUE(std::equal(a.boxes, a.boxes + 32, b.boxes)) << "thread " << t;
    EXPECT_TRUE(std::equal(a.codes, a.codes + 4, b.codes));
    EXPECT_TRUE(std::equal(a.scores, a.scores + 4, b.scores));
    EXPECT_EQ(a.angle, b.angle);
  }
}

}  // namespace

namespace {

// The real slaps the mutations start from: both card slaps, the two ink
// slaps and the three images of the amputated-finger transaction.
std::vector<wsq::DecodedImage> seedSlaps() {
  std::vector<wsq::DecodedImage> seeds;
  const auto shared = platform::testsupport::sampleData("fingerprint");
  if (!std::filesystem::exists(kCard)) return seeds;
  seeds.push_back(decodeCard("fgp13_R_four_finger_slap.wsq"));
  seeds.push_back(decodeCard("fgp14_L_four_finger_slap.wsq"));
  for (const char* name : {"a001", "b157"})
    seeds.push_back(readPgm(shared / "nist_wsq_reference_v2/original" / (std::string(name) + ".pgm")));
  for (const auto& record : type14Images(shared / "nist_an2k_samples/type-14-amp-nqm-utf8.an2"))
    seeds.push_back(wsq::decode(record.wsq));
  return seeds;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kAnswerSeconds = 40.0;
#else
constexpr double kAnswerSeconds = 10.0;
#endif

struct Call {
  int width, height, ppi, maxRotation, type, nfseg, mask, loadOption;
  bool rated;
};

// One SegmentSlapCVA call over exactly the pixels given; the outputs keep to their ranges.
Segmentation callOnce(const std::vector<std::uint8_t>& pixelsA, const Call& cA, double& secondsA) {
  Segmentation s;
  SlapQuality q{};
  const SlapImage image{cA.width, cA.height, cA.ppi, pixelsA.data()};
  const auto start = std::chrono::steady_clock::now();
  s.code = SegmentSlapCVA(&image, cA.maxRotation, cA.type, cA.nfseg, cA.mask, cA.loadOption, &s.count, s.boxes,
                          s.codes, s.scores, &s.slapScore, cA.rated ? &q : nullptr, &s.handMeasure, &s.angle);
  secondsA = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(s.count, 0);
  EXPECT_LE(s.count, 4);
  for (int i = 0; i < s.count; ++i)
    EXPECT_TRUE(s.codes[i] == -1 || (s.codes[i] >= 11 && s.codes[i] <= 20)) << s.codes[i];
  if (cA.rated) {
    for (int v : {q.Placement, q.FingerCount, q.PressHeavy, q.PressLight, q.Centering, q.Wetness, q.Dryness}) {
      EXPECT_GE(v, 0);
      EXPECT_LE(v, 100);
    }
  }
  return s;
}

TEST(SlapLibraryRealData, ForgedSidesAreRefusedBeforeAPixelIsRead) {
  SKIP_WITHOUT_CARD();
  const auto seeds = seedSlaps();
  ASSERT_FALSE(seeds.empty()) << "no seed slaps from " << kCard;
  // Sides a wrong caller declares over a buffer of the real image's size.
  const int forged[] = {7501, 8000, 65535, 1 << 20, 2147483647, 0, -1, -2147483647 - 1};
  for (const auto& seed : seeds) {
    for (const int side : forged)
      for (const bool wide : {true, false})
        for (const int nfseg : {0, 1})
          for (const bool rated : {false, true}) {
            SCOPED_TRACE(testing::Message() << (wide ? "width " : "height ") << side << " nfseg " << nfseg << " rated "
                                            << rated);
            const Call c{wide ? side : seed.width, wide ? seed.height : side, 500, 45, 1, nfseg, 0, 0, rated};
            double seconds = 0.0;
            const Segmentation s = callOnce(seed.pixels, c, seconds);
            EXPECT_EQ(s.code, -1);
            EXPECT_EQ(s.count, 0);
            SlapQuality q{};
            const SlapImage image{c.width, c.height, 500, seed.pixels.data()};
            EXPECT_EQ(CheckQualityQFB(&image, &q), -9);
            // The croppers leave the set as it was.
            std::vector<std::uint8_t> crop(400 * 400, 7);
            FingerCropSet set{};
            set.targetPpi = 500.0f;
            set.boxes[0] = CropBox{100, 500, 100, 500, 100, 100, 500, 500, 0.0f};
            set.buffers[0] = crop.data();
            set.widths[0] = set.heights[0] = 400;
            EXPECT_EQ(ExtractFingers(&image, 1, &set), 0);
            EXPECT_EQ(ExtractFingersCVA(&image, 1, &set, 1), 0);
            EXPECT_EQ(set.widths[0], 400);
            EXPECT_EQ(std::count(crop.begin(), crop.end(), 7), std::ptrdiff_t(crop.size()));
          }
    std::int32_t parameters[CLDIMQCVA_PARAMETER_COUNT] = {1, 1, 16, 16, 10, 90, 50, 250, 80, 20, 80, 45};
    CldImqCvaHandle handle = nullptr;
    EXPECT_EQ(CldImqCvaOpen(seed.height, 70000, parameters, &handle), CLDIMQCVA_BAD_SIZE);
  }
}

TEST(SlapLibraryRealData, MutatedSlapsAreRefusedOrAnsweredInTime) {
  SKIP_WITHOUT_CARD();
  const auto seeds = seedSlaps();
  ASSERT_FALSE(seeds.empty()) << "no seed slaps from " << kCard;
  const char* env = std::getenv("SLAP_MUTATION_ROUNDS");
  const int rounds = env != nullptr ? std::atoi(env) : 16;
  std::mt19937 rng(20261219);
  auto pick = [&](int loA, int hiA) { return std::uniform_int_distribution<int>(loA, hiA)(rng); };
  auto oneOf = [&](std::initializer_list<int> valuesA) { return *(valuesA.begin() + pick(0, int(valuesA.size()) - 1)); };
  double slowest = 0.0;
  for (int round = 0; round < rounds; ++round) {
    const wsq::DecodedImage& seed = seeds[std::size_t(pick(0, int(seeds.size()) - 1))];
    int width = seed.width, height = seed.height;
    std::vector<std::uint8_t> pixels = seed.pixels;
    switch (pick(0, 3)) {
      case 0:  // bit flips
        for (int n = pick(1, 20000); n > 0; --n) pixels[std::size_t(pick(0, int(pixels.size()) - 1))] ^= std::uint8_t(1 << pick(0, 7));
        break;
      case 1: {  // a block of one grey
        const int x0 = pick(0, width - 1), y0 = pick(0, height - 1), g = oneOf({0, 128, 255});
        for (int y = y0; y < std::min(height, y0 + pick(1, 600)); ++y)
          std::fill_n(pixels.begin() + std::ptrdiff_t(y) * width + x0, std::min(width - x0, pick(1, 600)), std::uint8_t(g));
        break;
      }
      case 2: {  // cut to a corner of the image, sides 1 up
        const int w = oneOf({1, 2, 127, 128, 129, 500, 849, 850, width}), h = oneOf({1, 3, 127, 128, 300, height});
        std::vector<std::uint8_t> cut(std::size_t(std::min(w, width)) * std::size_t(std::min(h, height)));
        for (int y = 0; y < std::min(h, height); ++y)
          std::copy_n(seed.pixels.begin() + std::ptrdiff_t(y) * width, std::min(w, width),
                      cut.begin() + std::ptrdiff_t(y) * std::min(w, width));
        width = std::min(w, width);
        height = std::min(h, height);
        pixels = std::move(cut);
        break;
      }
      default:  // the real image under hostile parameters only
        break;
    }
    const Call c{width,
                 height,
                 oneOf({-2147483647 - 1, -1, 0, 1, 48, 100, 250, 499, 500, 1000, 4000, 65535, 2147483647}),
                 oneOf({-2147483647 - 1, -1, 0, 1, 30, 45, 46, 2147483647}),
                 pick(-1, 6),
                 pick(0, 1),
                 pick(0, 1) != 0 ? pick(0, 1023) : 0,
                 oneOf({0, 2, 7}),
                 pick(0, 1) != 0};
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << c.width << " x " << c.height << " at " << c.ppi
                                    << " ppi, rotation " << c.maxRotation << ", type " << c.type << ", nfseg "
                                    << c.nfseg << ", mask " << c.mask << ", rated " << c.rated);
    double seconds = 0.0;
    const Segmentation s = callOnce(pixels, c, seconds);
    slowest = std::max(slowest, seconds);
    EXPECT_LT(seconds, kAnswerSeconds);
    if (c.nfseg == 0) EXPECT_TRUE(s.code >= -1 && s.code <= 2) << s.code;
    else EXPECT_TRUE(s.code == Nuvx::Slap::kNfsegNotAvailable || (s.code >= -5 && s.code <= 2)) << s.code;
    SlapQuality q{};
    const SlapImage image{width, height, c.ppi, pixels.data()};
    const int code = CheckQualityQFB(&image, &q);
    EXPECT_TRUE(code == 0 || code == -9) << code;
  }
  std::printf("%d mutated slaps, slowest answer %.2f s\n", rounds, slowest);
}

}  // namespace

// A single print turned on a white canvas as wide as a slap, with a live
// scanner's noise over the whole image, is rated as one finger with one box;
// the slaps of the shared data, turned and noisy alike, still give a box per
// finger. Copies as PrintFamily.h makes them (PRINT_FAMILY_FULL=1: every
// copy of the sweep).
TEST(SlapLibraryRealData, TurnedNoisySinglePrintsGiveOneBoxAndSlapsOneAFinger) {
  const std::vector<slap_testing::FamilyPrint> prints = slap_testing::familyPrints();
  if (prints.empty()) GTEST_SKIP() << "no shared sample data at " << platform::testsupport::sampleData("fingerprint");
  int singles = 0, cut = 0, slaps = 0, merged = 0;
  for (std::size_t i = 0; i < prints.size(); ++i) {
    const slap_testing::FamilyPrint& print = prints[i];
    ASSERT_GT(print.image.width, 0) << print.name;
    for (const slap_testing::Copy& c : slap_testing::copiesOf(i)) {
      const slap_testing::GreyImage copy = slap_testing::copyOf(print.image, c, i);
      wsq::DecodedImage image;
      image.width = copy.width, image.height = copy.height, image.pixels = copy.pixels;
      SlapQuality quality{};
      const Segmentation s = segment(image, 3, 0, &quality);
      const std::string tag = print.name + " turned " + std::to_string(c.degrees) + " sigma " + std::to_string(c.sigma);
      SCOPED_TRACE(tag);
      EXPECT_EQ(s.code, 0);
      if (print.fingers == 1) {
        ++singles;
        if (s.count > 1) ++cut, printSegmentation(tag.c_str(), s);
        EXPECT_EQ(s.count, 1);
      } else {
        ++slaps;
        if (s.count < 2) ++merged, printSegmentation(tag.c_str(), s);
        EXPECT_GE(s.count, 2);
      }
    }
  }
  std::printf("single prints with more than one box: %d of %d; slaps with fewer than two: %d of %d\n", cut, singles,
              merged, slaps);
}
