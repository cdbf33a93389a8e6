// Slaps of the shared data turned by up to 15 degrees either way and placed
// in a larger white frame, on the own search and on the NFSEG path: with a
// finger missing (amputated, or whited out on a copy), declared and not,
// every remaining marked tip lies whole in the box that carries its own
// finger's code and no box carries the missing finger's code; a whole hand
// with a finger declared missing loses only that finger's box; a slap of
// either hand gets its own hand's codes. The marks are those made by eye on
// the slaps, carried through the same whiting and turn. Each path keeps at
// least the count measured when the test was written; misses are printed.
// Skipped without ../shared/data; the NFSEG rows also without NBIS_BIN.
#include "BridgeTestSupport.h"

#include "FylgorSlapSegm.h"
#include "platform/nbis/ProgramRunner.h"
#include "SlapBoxes.h"
#include "TurnedSlaps.h"
#include "Type14Images.h"
#include "wsq/Wsq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

// A namespace of its own: the unity batch holds the other slap tests.
namespace missingfingerslaps {

using slap_testing::Placement;
using slap_testing::TipOutline;
using slap_testing::TurnedSlap;
using slapboxes::Box;
using slapboxes::libraryBoxes;
using slapboxes::signedDistance;

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

Image readWsq(const std::filesystem::path& pathA) {
  std::ifstream in(pathA, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  wsq::DecodedImage d = wsq::decode(bytes);
  return {d.width, d.height, std::move(d.pixels)};
}

Image amputatedSlap() {
  const auto file = platform::testsupport::sampleData("fingerprint/nist_an2k_samples/type-14-amp-nqm-utf8.an2");
  for (const auto& record : slap_testing::type14Images(file))
    if (record.position == 14) {
      wsq::DecodedImage d = wsq::decode(record.wsq);
      return {d.width, d.height, std::move(d.pixels)};
    }
  return {};
}

// A polygon of the slap (pixels) painted white: a finger whited out from its tip to the image's edge.
void whiteOut(Image& imageA, const std::vector<std::array<double, 2>>& polygonA) {
  for (int y = 0; y < imageA.height; ++y)
    for (int x = 0; x < imageA.width; ++x) {
      bool inside = false;
      for (std::size_t i = 0, j = polygonA.size() - 1; i < polygonA.size(); j = i++) {
        const auto& a = polygonA[i];
        const auto& b = polygonA[j];
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0]) inside = !inside;
      }
      if (inside) imageA.pixels[std::size_t(y) * std::size_t(imageA.width) + std::size_t(x)] = 255;
    }
}

// The finger codes of a hand, index to little.
const char* const fingerNamesC[4] = {"index", "middle", "ring", "little"};
int codeOf(int firstCodeA, const std::string& fingerA) {
  for (int k = 0; k < 4; ++k)
    if (fingerA == fingerNamesC[k]) return firstCodeA + k;
  return -1;
}

struct Answer {
  int code = -100, count = 0, hand = 0;
  std::vector<Box> boxes;
};

Answer segment(const TurnedSlap& slapA, int slapTypeA, int maskA, int useNfsegA) {
  const SlapImage image{slapA.width, slapA.height, 500, slapA.pixels.data()};
  int count = 0, boxes[32] = {}, codes[4] = {}, scores[4] = {}, slapScore = 0, hand = 0;
  float angle = 0.0f;
  Answer a;
  a.code = SegmentSlapCVA(&image, 45, slapTypeA, useNfsegA, maskA, 0, &count, boxes, codes, scores, &slapScore,
                          nullptr, &hand, &angle);
  a.count = count;
  a.hand = hand;
  a.boxes = libraryBoxes(count, boxes, codes);
  return a;
}

const int anglesC[] = {-15, -10, -5, 0, 5, 10, 15};

// Finger code p + 10 is flagged by mask bit p - 1.
int maskOf(int codeA) { return 1 << (codeA - 11); }

// What is wrong with the answer: each marked tip not whole in its own code's
// box, and a box with the code of the finger not on the slap (0 for none).
std::string misses(const TurnedSlap& slapA, int firstCodeA, const Answer& aA, int absentCodeA) {
  std::string missed = aA.code == 0 ? "" : " code " + std::to_string(aA.code);
  for (const TipOutline& t : slapA.tips) {
    const int code = codeOf(firstCodeA, t.finger);
    double worst = 1e30;
    for (const Box& b : aA.boxes)
      if (b.code == code) {
        worst = -1e30;
        for (int k = 0; k < 4; ++k) worst = std::max(worst, signedDistance(b, t.x[k], t.y[k]));
      }
    if (worst > 0.0)
      missed += " " + t.finger + (worst > 1e29 ? " (no box)" : " (" + std::to_string(int(std::ceil(worst))) + " px out)");
  }
  for (const Box& b : aA.boxes)
    if (b.code == absentCodeA) missed += " a box coded " + std::to_string(absentCodeA);
  return missed;
}

// A slap of the shared data with a finger missing.
struct Case {
  const char* tips;  // image name of the marks
  Image image;
  int slapType, firstCode;
  const char* missing;  // the finger not on the slap
};

class MissingFingerSlapTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto card = slap_testing::cardFolder();
    SKIP_WITHOUT_SAMPLE_DATA(card);
    Image fgp13 = readWsq(card / "fgp13_R_four_finger_slap.wsq");
    whiteOut(fgp13, {{395, 0}, {745, 0}, {745, 540}, {810, 1000}, {500, 1000}, {430, 540}});
    cases.push_back({"fgp13", std::move(fgp13), 1, 12, "middle"});
    Image fgp14 = readWsq(card / "fgp14_L_four_finger_slap.wsq");
    whiteOut(fgp14, {{420, 40}, {760, 40}, {760, 560}, {820, 1000}, {490, 1000}, {425, 560}});
    cases.push_back({"fgp14", std::move(fgp14), 2, 17, "ring"});
    Image amp = amputatedSlap();
    if (!amp.pixels.empty()) cases.push_back({"amp14", std::move(amp), 2, 17, "ring"});
  }

  // Every case turned and placed, declared and not, through one path; the
  // runs right (declared, not declared) out of the runs of each.
  std::array<int, 2> run(const char* pathA, int useNfsegA, int& runsA) {
    const Placement placements[] = {{1, 1}, {0, 0}};
    std::array<int, 2> right{};
    runsA = 0;
    for (const Case& c : cases)
      for (int declared = 0; declared < 2; ++declared)
        for (int degrees : anglesC)
          for (const Placement& place : placements) {
            TurnedSlap slap = slap_testing::turnSlap(c.tips, c.image.pixels, c.image.width, c.image.height, degrees,
                                                     c.image.width + 400, c.image.height + 400, place);
            std::erase_if(slap.tips, [&](const TipOutline& tA) { return tA.finger == c.missing; });
            const int missingCode = codeOf(c.firstCode, c.missing);
            const int mask = declared != 0 ? maskOf(missingCode) : 0;
            const Answer a = segment(slap, c.slapType, mask, useNfsegA);
            const std::string missed = misses(slap, c.firstCode, a, missingCode);
            runsA += declared == 0;
            right[std::size_t(declared)] += missed.empty();
            if (!missed.empty())
              std::printf("%s %s%s: code %d, %d boxes:%s\n", pathA, slap.tag.c_str(), declared ? " declared" : "",
                          a.code, a.count, missed.c_str());
          }
    std::printf("%s: %d of %d slaps with a finger missing right when declared, %d of %d when not\n", pathA, right[1],
                runsA, right[0], runsA);
    return right;
  }

  std::vector<Case> cases;
};

// Counts measured when the test was written, of 42 runs each: 42 on both
// paths, declared and not (41 before a candidate far lighter than the
// others was dropped: fgp13 turned -15 degrees and centred, where the hand
// template took the handwriting above the little finger for it and left the
// little finger's own candidate unnamed; 38 / 40 declared and 39 / 40 not
// before a search whose boxes lean 15 degrees or more off their tips' line
// was run again at that line; 23 / 12 not declared before the boxes were
// placed across the fingers as their tips run).
TEST_F(MissingFingerSlapTest, OwnSearchCodesTheFingersLeft) {
  int runs = 0;
  const std::array<int, 2> right = run("own search", 0, runs);
  EXPECT_GE(right[1], 42);
  EXPECT_GE(right[0], 42);
}

TEST_F(MissingFingerSlapTest, NfsegPathCodesTheFingersLeft) {
  SKIP_WITHOUT_NBIS_PROGRAM("nfseg");
  int runs = 0;
  const std::array<int, 2> right = run("NFSEG", 1, runs);
  EXPECT_GE(right[1], 42);
  EXPECT_GE(right[0], 42);
}

// The handwriting above fgp13's little finger (a right hand's), from 115 px
// on the index's side of the little finger's marked top to 227 px beyond it
// and from 375 to 55 px above that top, darkened onto a left hand's slap
// mirrored, at the same place from its little finger's marked top.
void pasteFgp13Writing(const Image& fgp13A, Image& slapA, int littleTopXA, int littleTopYA) {
  const int fromX = 1345, fromY = 395;  // fgp13's little finger: its marked top's middle
  for (int dy = -375; dy <= -55; ++dy)
    for (int dx = -115; dx <= 227; ++dx) {
      const int sx = fromX + dx, sy = fromY + dy, tx = littleTopXA - dx, ty = littleTopYA + dy;
      if (sx < 0 || sy < 0 || sx >= fgp13A.width || sy >= fgp13A.height || tx < 0 || ty < 0 || tx >= slapA.width ||
          ty >= slapA.height)
        continue;
      std::uint8_t& out = slapA.pixels[std::size_t(ty) * std::size_t(slapA.width) + std::size_t(tx)];
      out = std::min(out, fgp13A.pixels[std::size_t(sy) * std::size_t(fgp13A.width) + std::size_t(sx)]);
    }
}

// The same handwriting beside the little finger of the left hands with a
// finger missing, turned and placed as above: each path keeps the count
// measured when the test was written, of 28 runs each: 27 on both paths,
// declared and not (26 before a ridgeless line along the image's side left
// the finger area, which amp14's little finger ran up along in the corner;
// 23 before writing at the image's sides was judged by
// what its cells hold rather than left alone, stroke cells joined to the
// cleared writing went with it, and a tip running on past its refinement
// window was refined again in a longer one; 22 and 21 on the own search, 22
// and 20 on NFSEG, before strokes out of the reach of a print's ridges left
// the finger area). Every centred copy is right; the miss is in the
// corner: fgp14 at 15 degrees (index 8 px out; the writing sways the
// rotation search to some 6 degrees, short of the lean that searches again).
TEST_F(MissingFingerSlapTest, WritingBesideTheLittleFingerTakesNoName) {
  const Image fgp13 = readWsq(slap_testing::cardFolder() / "fgp13_R_four_finger_slap.wsq");
  std::vector<Case> written;
  for (Case& c : cases) {
    if (std::string(c.tips) == "fgp13") continue;
    for (const TipOutline& t : slap_testing::tipOutlines())
      if (t.image == c.tips && t.finger == "little") pasteFgp13Writing(fgp13, c.image, int(t.x[0]), int(t.y[0]));
    written.push_back(std::move(c));
  }
  cases = std::move(written);
  int runs = 0;
  const std::array<int, 2> own = run("own search, writing beside", 0, runs);
  EXPECT_GE(own[1], 27);
  EXPECT_GE(own[0], 27);
  SKIP_WITHOUT_NBIS_PROGRAM("nfseg");
  const std::array<int, 2> nfseg = run("NFSEG, writing beside", 1, runs);
  EXPECT_GE(nfseg[1], 27);
  EXPECT_GE(nfseg[0], 27);
}

// The card's whole slaps with the little finger declared missing: the
// other three keep their boxes and codes, the little finger has none.
TEST_F(MissingFingerSlapTest, AWholeHandLosesOnlyTheDeclaredFinger) {
  const auto card = slap_testing::cardFolder();
  const Case whole[] = {{"fgp13", readWsq(card / "fgp13_R_four_finger_slap.wsq"), 1, 12, "little"},
                        {"fgp14", readWsq(card / "fgp14_L_four_finger_slap.wsq"), 2, 17, "little"}};
  const bool nfseg = platform::nbis::ProgramProblem(platform::nbis::ProgramFolder(), "nfseg").empty();
  if (!nfseg) std::printf("NFSEG rows skipped: nfseg is not available\n");
  for (int useNfseg = 0; useNfseg < (nfseg ? 2 : 1); ++useNfseg) {
    int right = 0, runs = 0;
    for (const Case& c : whole)
      for (int degrees : anglesC) {
        TurnedSlap slap = slap_testing::turnSlap(c.tips, c.image.pixels, c.image.width, c.image.height, degrees,
                                                 c.image.width + 400, c.image.height + 400, {1, 1});
        std::erase_if(slap.tips, [&](const TipOutline& tA) { return tA.finger == c.missing; });
        const int declared = codeOf(c.firstCode, c.missing);
        const Answer a = segment(slap, c.slapType, maskOf(declared), useNfseg);
        const std::string missed = misses(slap, c.firstCode, a, declared);
        ++runs;
        right += missed.empty();
        if (!missed.empty()) std::printf("%s %s:%s\n", useNfseg ? "NFSEG" : "own search", slap.tag.c_str(), missed.c_str());
      }
    std::printf("%s: %d of %d whole hands right with the little finger declared missing\n",
                useNfseg ? "NFSEG" : "own search", right, runs);
    EXPECT_GE(right, runs - 1) << (useNfseg ? "NFSEG" : "own search");
  }
}

// Slaps of either hand (slap type 3): every box carries a code of the hand
// the slap is of (the little finger's tip the lowest and smallest at its
// end), on both paths; on the NFSEG path nfseg runs with that hand's code.
// A slap declared as the other hand says so with a hand measure of -10, one
// declared as its own hand does not.
TEST_F(MissingFingerSlapTest, EitherHandsSlapsGetTheirOwnHandsCodes) {
  const auto ink = platform::testsupport::sampleData("fingerprint/nist_wsq_reference_v2/original");
  SKIP_WITHOUT_SAMPLE_DATA(ink);
  const auto card = slap_testing::cardFolder();
  std::vector<Case> slaps;
  slaps.push_back({"fgp13", readWsq(card / "fgp13_R_four_finger_slap.wsq"), 1, 12, ""});
  slaps.push_back({"fgp14", readWsq(card / "fgp14_L_four_finger_slap.wsq"), 2, 17, ""});
  for (const auto& [name, type, first] : {std::tuple{"a001", 1, 12}, std::tuple{"b157", 2, 17}}) {
    platform::testsupport::PgmImage pgm = platform::testsupport::readPgm(ink / (std::string(name) + ".pgm"));
    slaps.push_back({name, {pgm.width, pgm.height, std::move(pgm.pixels)}, type, first, ""});
  }
  slaps.push_back({"amp14", amputatedSlap(), 2, 17, "ring"});
  const bool nfseg = platform::nbis::ProgramProblem(platform::nbis::ProgramFolder(), "nfseg").empty();
  if (!nfseg) std::printf("NFSEG rows skipped: nfseg is not available\n");
  for (int useNfseg = 0; useNfseg < (nfseg ? 2 : 1); ++useNfseg) {
    const char* path = useNfseg ? "NFSEG" : "own search";
    int handRight = 0, whole = 0, runs = 0, contradicted = 0;
    for (const Case& c : slaps)
      for (int degrees : anglesC) {
        const TurnedSlap slap = slap_testing::turnSlap(c.tips, c.image.pixels, c.image.width, c.image.height,
                                                       degrees, c.image.width + 400, c.image.height + 400, {1, 1});
        const Answer a = segment(slap, 3, 0, useNfseg);
        ++runs;
        const bool ownHand = a.code == 0 && a.count >= 3 && std::all_of(a.boxes.begin(), a.boxes.end(), [&](const Box& bA) {
                               return bA.code >= c.firstCode && bA.code < c.firstCode + 4;
                             });
        handRight += ownHand;
        const std::string missed = misses(slap, c.firstCode, a, 0);
        whole += missed.empty();
        if (!ownHand || !missed.empty())
          std::printf("%s %s either hand: code %d, %d boxes, %s hand:%s\n", path, slap.tag.c_str(), a.code, a.count,
                      ownHand ? "own" : "other", missed.c_str());
        // Declared as the hand it is, the slap is not reported as the other.
        const Answer declared = segment(slap, c.slapType, 0, useNfseg);
        if (declared.hand == -10) {
          ++contradicted;
          std::printf("%s %s declared its own hand: hand measure -10\n", path, slap.tag.c_str());
        }
      }
    std::printf("%s: the slap's own hand on %d of %d slaps of either hand, every tip whole on %d; %d declared as "
                "their own hand with a hand measure of -10\n",
                path, handRight, runs, whole, contradicted);
    // b157 turned 15 degrees leans some 50 degrees, past the search's
    // widest turn: its boxes lean 25 degrees less than its fingers, and only
    // across the fingers' own line does the little finger's end lie lowest.
    EXPECT_EQ(handRight, runs) << path;
    EXPECT_GE(whole, useNfseg ? 30 : 27) << path;
    // Measured: b157 turned -10 and -5 degrees on the own search, where the
    // hand templates' own measure is the least (when the boxes alone told,
    // in their own frame, 3 on the own search and 6 on the NFSEG path: b157
    // at every turn).
    EXPECT_LE(contradicted, useNfseg ? 0 : 2) << path;
    // The amputated left slap declared a right hand.
    const Case& amp = slaps.back();
    const TurnedSlap upright = slap_testing::turnSlap(amp.tips, amp.image.pixels, amp.image.width, amp.image.height,
                                                      0, amp.image.width + 400, amp.image.height + 400, {1, 1});
    EXPECT_EQ(segment(upright, 1, 0, useNfseg).hand, -10) << path;
  }
}

}  // namespace missingfingerslaps
