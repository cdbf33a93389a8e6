// The minutia match on templates extracted from the card's real prints:
// genuine pairs (a rolled print against the plain impression of the same
// finger) score above every impostor pair (different fingers), at every
// speed. The thumbs in the normal suite; the whole card with
// FINGER6_ALL_REAL_PRINTS=1, which also prints the score tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Extraction.h"
#include "RealPrints.h"
#include "finger6/match/FingerMatcher.h"

namespace finger6 {
namespace {

namespace fs = std::filesystem;

const fs::path kTenPrintCard = test::kPrints / "nist_an2k_samples/tpcard_extracted";

struct CardPrint {
  std::string name;
  int finger = 0;  // card finger position 1..10
  bool plain = false;
  std::vector<std::uint8_t> payload;
};

std::vector<CardPrint> LoadCard() {
  std::vector<CardPrint> prints;
  if (!fs::exists(kTenPrintCard)) return prints;
  const bool all = test::AllRealPrints();
  for (const auto& e : fs::directory_iterator(kTenPrintCard)) {
    const std::string name = e.path().stem().string();
    if (e.path().extension() != ".wsq" || name.find("slap") != std::string::npos) continue;
    CardPrint p{name, std::stoi(name.substr(3, 2)), name.find("plain") != std::string::npos, {}};
    if (p.plain) p.finger = p.finger == 11 ? 1 : 6;
    if (!all && p.finger != 1 && p.finger != 6) continue;
    const test::Grey g = test::ReadWsq(e.path());
    const test::ExtractionResult r = test::ExtractBody(test::GreyDib(g.width, g.height, g.pixels));
    if (r.code != 0) continue;
    p.payload = r.payload;
    prints.push_back(std::move(p));
  }
  std::sort(prints.begin(), prints.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return prints;
}

const std::vector<CardPrint>& Card() {
  static const std::vector<CardPrint> card = LoadCard();
  return card;
}

int Score(MatcherHolder& holder, const CardPrint& loaded, const CardPrint& gallery, int speed) {
  const FingerTemplate probe{1, loaded.payload.data()};
  EXPECT_EQ(holder.load(1, &probe), 0) << loaded.name;
  std::uint8_t score = 0;
  EXPECT_EQ(holder.match(speed, 1, gallery.payload.data(), 180, 196, score), 0) << loaded.name << " " << gallery.name;
  return score;
}

TEST(Finger6MinutiaMatchRealPrints, GenuineAboveEveryImpostorAtEverySpeed) {
  const std::vector<CardPrint>& card = Card();
  if (card.size() < 4) GTEST_SKIP() << "card prints not found under " << kTenPrintCard;
  MatcherHolder holder;
  ASSERT_EQ(holder.create(), 0);
  for (int speed = 0; speed <= 2; ++speed) {
    int lowestGenuine = 1000, highestImpostor = -1;
    for (const CardPrint& a : card)
      for (const CardPrint& b : card) {
        if (&a == &b || (a.plain && b.plain) || (a.plain && !b.plain)) continue;
        const int s = Score(holder, a, b, speed);
        const bool genuine = a.finger == b.finger;
        if (genuine) lowestGenuine = std::min(lowestGenuine, s);
        else highestImpostor = std::max(highestImpostor, s);
        if (test::AllRealPrints() || genuine)
          std::printf("speed %d %s %s %s %d\n", speed, genuine ? "genuine " : "impostor", a.name.c_str(), b.name.c_str(), s);
      }
    std::printf("speed %d: lowest genuine %d, highest impostor %d\n", speed, lowestGenuine, highestImpostor);
    EXPECT_GT(lowestGenuine, highestImpostor) << "speed " << speed;
  }
}

}  // namespace
}  // namespace finger6
