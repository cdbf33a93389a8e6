// The minutia match on templates extracted from the card's real prints:
// genuine pairs (a rolled print against the plain impression of the same
// finger) score above every impostor pair (different fingers), at every
// speed. Plain thumbs are their own images; the other plain fingers are cut
// from the two four-finger slaps. The thumbs in the normal suite; the whole
// card with FINGER6_ALL_REAL_PRINTS=1, which also prints the score tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CardPrints.h"
#include "finger6/match/FingerMatcher.h"

namespace finger6 {
namespace {

using test::Card;
using test::CardPrint;
using test::Extracted;
using test::kTenPrintCard;

FingerTemplate Finger(const std::vector<std::uint8_t>& payload) {
  return {1, payload.data(), std::uint32_t(payload.size())};
}

int Score(MatcherHolder& holder, const std::vector<std::uint8_t>& loaded, const std::vector<std::uint8_t>& gallery,
          int speed) {
  const FingerTemplate probe = Finger(loaded);
  EXPECT_EQ(holder.load(1, &probe), 0);
  std::uint8_t score = 0;
  EXPECT_EQ(holder.match(speed, 1, Finger(gallery), 180, 196, score), 0);
  return score;
}

// Rolled against rolled and rolled against plain of different fingers.
int HighestImpostor(MatcherHolder& holder, int speed) {
  int highest = -1;
  for (const CardPrint& a : Card())
    for (const CardPrint& b : Card())
      if (!a.plain && &a != &b && a.finger != b.finger) highest = std::max(highest, Score(holder, a.payload, b.payload, speed));
  return highest;
}

// The one genuine pair that does not match: the little finger's minutia
// centres lie on different parts of the finger, so the first hypothesis puts
// every mate outside the candidate window (LittleFingerMatesOutsideTheCentreWindow).
const std::vector<std::string> kKnownMisses = {"fgp05_R_little_rolled"};

TEST(Finger6MinutiaMatchRealPrints, GenuineAboveEveryImpostorAtEverySpeed) {
  SKIP_WITHOUT_SAMPLE_DATA(kTenPrintCard);
  const std::vector<CardPrint>& card = Card();
  ASSERT_GE(card.size(), 4u) << "card prints did not load from " << kTenPrintCard;
  MatcherHolder holder;
  ASSERT_EQ(holder.create(), 0);
  for (int speed = 0; speed <= 2; ++speed) {
    std::map<std::string, int> genuine;
    int highestImpostor = -1;
    for (const CardPrint& a : card)
      for (const CardPrint& b : card) {
        if (a.plain || &a == &b) continue;
        const int s = Score(holder, a.payload, b.payload, speed);
        const bool mates = a.finger == b.finger;
        if (mates) genuine[a.name] = s;
        else highestImpostor = std::max(highestImpostor, s);
        if (test::AllRealPrints() || mates)
          std::printf("speed %d %s %s %s %d\n", speed, mates ? "genuine " : "impostor", a.name.c_str(), b.name.c_str(), s);
      }
    std::printf("speed %d: highest impostor %d\n", speed, highestImpostor);
    std::vector<std::string> misses;
    for (const auto& [name, s] : genuine)
      if (s <= highestImpostor) misses.push_back(name);
    EXPECT_EQ(misses, test::AllRealPrints() ? kKnownMisses : std::vector<std::string>{}) << "speed " << speed;
  }
}

// The rolled thumb against a strip of its plain impression (rows 500..759),
// whose first pass scores between 160 and 179: with the target 160 the
// match ends after that pass (the sides stay as the side choice put them);
// with the target 0 the second pass runs with the sides exchanged and keeps
// the higher score. The whole plain impression scores 180 or more and ends
// after one pass with either target.
TEST(Finger6MinutiaMatchRealPrints, SecondPassOnlyBelowTheTargetAndNeverLower) {
  SKIP_WITHOUT_SAMPLE_DATA(kTenPrintCard);
  const std::vector<CardPrint>& card = Card();
  ASSERT_GE(card.size(), 4u) << "card prints did not load from " << kTenPrintCard;
  const auto rolled = std::find_if(card.begin(), card.end(), [](const CardPrint& p) { return p.name == "fgp01_R_thumb_rolled"; });
  const auto plain = std::find_if(card.begin(), card.end(), [](const CardPrint& p) { return p.name == "fgp11_R_thumb_plain"; });
  ASSERT_TRUE(rolled != card.end() && plain != card.end());
  test::Grey strip{plain->image.width, 260, {}};
  const auto from = plain->image.pixels.begin() + std::ptrdiff_t(strip.width) * 500;
  strip.pixels.assign(from, from + std::ptrdiff_t(strip.width) * strip.height);
  const std::vector<std::uint8_t> part = Extracted(strip);
  ASSERT_FALSE(part.empty());

  auto c = std::make_unique<CCompar>();
  std::array<std::span<const std::uint8_t>, CCompar::kProbeFingers> fingers{};
  fingers[0] = rolled->payload;
  ASSERT_EQ(c->loadProbeFingers(fingers), 0);
  const int stored = c->finger(0).block->side.count;
  auto storedOnA = [&] { return c->sideA.table.count == stored; };
  struct Case {
    const std::vector<std::uint8_t>* gallery;
    int target;
    bool exchanged;
  };
  const Case cases[] = {{&part, 160, false}, {&part, 0, true}, {&plain->payload, 160, false}, {&plain->payload, 0, false}};
  int onePass = 0;
  bool firstChoice = false;  // the stored finger on side A after the one-pass match
  for (const Case& k : cases) {
    MatchOutcome o;
    const int score = c->matchGalleryAgainstProbe(*k.gallery, 196, 180, k.target, 0, o);
    std::printf("target %d: %d, %d pairs\n", k.target, score, o.pairCount);
    if (k.target == 160) {
      onePass = score, firstChoice = storedOnA();
      ASSERT_GE(score, 160);
      if (k.gallery == &part) {
        ASSERT_LT(score, 180) << "the strip's first pass";
      }
    } else {
      EXPECT_GE(score, onePass) << "never below the first pass";
      EXPECT_EQ(storedOnA(), k.exchanged ? !firstChoice : firstChoice) << "sides after target 0";
    }
    EXPECT_EQ(o.score, score);
    EXPECT_GT(o.pairCount, 10);
    for (int p = 0; p < o.pairCount; ++p) EXPECT_LT(o.pairs[std::size_t(p)][0], stored) << "stored finger's index first";
  }
}

// Each rolled print against its own image turned, moved or cropped and
// extracted again: above every impostor; against itself far above.
TEST(Finger6MinutiaMatchRealPrints, SelfMatchUnderTurnShiftAndCrop) {
  SKIP_WITHOUT_SAMPLE_DATA(kTenPrintCard);
  const std::vector<CardPrint>& card = Card();
  ASSERT_GE(card.size(), 4u) << "card prints did not load from " << kTenPrintCard;
  MatcherHolder holder;
  ASSERT_EQ(holder.create(), 0);
  const int highestImpostor = HighestImpostor(holder, 0);
  for (const CardPrint& p : card) {
    if (p.plain || (!test::AllRealPrints() && p.finger != 1)) continue;
    EXPECT_EQ(Score(holder, p.payload, p.payload, 0), 160) << p.name;
    test::Grey cropped{p.image.width * 3 / 4, p.image.height, {}};
    for (int y = 0; y < p.image.height; ++y)
      cropped.pixels.insert(cropped.pixels.end(), p.image.pixels.begin() + std::ptrdiff_t(y) * p.image.width,
                            p.image.pixels.begin() + std::ptrdiff_t(y) * p.image.width + cropped.width);
    const std::pair<const char*, test::Grey> variants[] = {{"turned 30", test::Moved(p.image, 30, 0)},
                                                           {"turned -20, moved 60", test::Moved(p.image, -20, 60)},
                                                           {"moved 60", test::Moved(p.image, 0, 60)},
                                                           {"cropped by a quarter", cropped}};
    for (const auto& [what, image] : variants) {
      const std::vector<std::uint8_t> payload = Extracted(image);
      ASSERT_FALSE(payload.empty()) << p.name << " " << what;
      const int s = Score(holder, p.payload, payload, 0);
      std::printf("%s %s: %d (highest impostor %d)\n", p.name.c_str(), what, s, highestImpostor);
      EXPECT_GT(s, highestImpostor) << p.name << " " << what;
    }
  }
}

// The card's right little finger: the rolled print holds the finger from its
// cut-off top down to the bottom of its box (105 of its 124 minutiae below the
// core), the slap's cut holds the whole tip (20 of 25 above the core). The
// hypothesis moves side A by the difference of the two minutia centres
// (108, 285) while the mates lie about (-2, 39) apart (mean of 13 mates
// found under a rigid fit): every mate is 209..269 px off in y, outside the window of
// W = 196, in both passes. With the hypothesis at the mates' shift the same
// stages find the pairing, far above the card's highest impostor (29).
struct Hypothesis {
  std::int32_t dx, dy;
};

int StagesFrom(CCompar& c, const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, const Hypothesis* shift,
               int speedWord) {
  EXPECT_EQ(c.prepareSideA(a), 0);
  EXPECT_EQ(c.prepareSideB(b), 0);
  c.stage = StageState{};
  c.stage.stageMode = 5, c.stage.speedWord = speedWord;
  AlignmentHypothesis& h = c.hypotheses[0];
  h = AlignmentHypothesis{c.sideA.record[sr::kCentreX], c.sideA.record[sr::kCentreY], c.sideB.record[sr::kCentreX],
                          c.sideB.record[sr::kCentreY], 0, 1.0f, 196, 180};
  if (shift) h.centreAX = 0, h.centreAY = 0, h.centreBX = shift->dx, h.centreBY = shift->dy;
  c.hypothesisCount = 1, c.currentHypothesis = 0;
  c.runStages();
  return c.stage.matchScore;
}

TEST(Finger6MinutiaMatchRealPrints, LittleFingerMatesOutsideTheCentreWindow) {
  const std::filesystem::path slapPath = kTenPrintCard / "fgp13_R_four_finger_slap.wsq";
  SKIP_WITHOUT_SAMPLE_DATA(slapPath);
  const test::SlapBox box = test::kSlapBoxes[3];
  ASSERT_EQ(box.finger, 5);
  const test::Grey plainImage = test::Cut(test::ReadWsq(slapPath), box);
  // The cut holds the whole fingertip: no ink in a 12-pixel band along any edge.
  auto dark = [&](int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) n += plainImage.pixels[std::size_t(y) * std::size_t(box.width) + std::size_t(x)] < 100;
    return n;
  };
  EXPECT_LE(dark(0, 0, box.width, 12) + dark(0, box.height - 12, box.width, 12) + dark(0, 0, 12, box.height) +
                dark(box.width - 12, 0, 12, box.height),
            5);
  EXPECT_GT(dark(100, 100, 140, 240), 140 * 240 / 5);

  const std::vector<std::uint8_t> plain = Extracted(plainImage);
  const std::vector<std::uint8_t> rolled = Extracted(test::ReadWsq(kTenPrintCard / "fgp05_R_little_rolled.wsq"));
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(rolled.empty());
  auto c = std::make_unique<CCompar>();
  ASSERT_EQ(c->prepareSideA(plain), 0);
  ASSERT_EQ(c->prepareSideB(rolled), 0);
  const int dy = c->sideB.record[sr::kCentreY] - c->sideA.record[sr::kCentreY];
  const Hypothesis mates{-2, 39};
  const int matesLargestDy = 76;  // the mates' own y shifts run 16..76: the rolled print is stretched
  EXPECT_GT(dy - matesLargestDy, 196) << "the centres' shift misses every mate's by more than the window";
  for (int speedWord : {1, 2}) {
    EXPECT_EQ(StagesFrom(*c, plain, rolled, nullptr, speedWord), 0) << "plain on side A, speed word " << speedWord;
    EXPECT_EQ(StagesFrom(*c, rolled, plain, nullptr, speedWord), 0) << "rolled on side A, speed word " << speedWord;
    const int atMates = StagesFrom(*c, plain, rolled, &mates, speedWord);
    std::printf("speed word %d: at the mates' shift %d\n", speedWord, atMates);
    EXPECT_GT(atMates, 60) << "speed word " << speedWord;
  }
}

}  // namespace
}  // namespace finger6
