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

// Boxes (x, y, width, height) of the plain fingers in the slaps, by finger position.
struct SlapBox {
  const char* slap;
  int finger, x, y, width, height;
};
constexpr SlapBox kSlapBoxes[] = {
    {"fgp13_R_four_finger_slap", 2, 20, 520, 380, 480},  {"fgp13_R_four_finger_slap", 3, 380, 80, 360, 480},
    {"fgp13_R_four_finger_slap", 4, 760, 40, 360, 480},  {"fgp13_R_four_finger_slap", 5, 1200, 340, 340, 440},
    {"fgp14_L_four_finger_slap", 7, 1100, 160, 360, 460}, {"fgp14_L_four_finger_slap", 8, 740, 0, 360, 420},
    {"fgp14_L_four_finger_slap", 9, 400, 60, 380, 500},  {"fgp14_L_four_finger_slap", 10, 140, 580, 320, 420},
};

test::Grey Cut(const test::Grey& g, const SlapBox& b) {
  test::Grey out{b.width, b.height, std::vector<std::uint8_t>(std::size_t(b.width) * std::size_t(b.height), 255)};
  for (int y = 0; y < b.height && b.y + y < g.height; ++y)
    for (int x = 0; x < b.width && b.x + x < g.width; ++x)
      out.pixels[std::size_t(y) * std::size_t(b.width) + std::size_t(x)] =
          g.pixels[std::size_t(b.y + y) * std::size_t(g.width) + std::size_t(b.x + x)];
  return out;
}

std::vector<std::uint8_t> Extracted(const test::Grey& g) {
  const test::ExtractionResult r = test::ExtractBody(test::GreyDib(g.width, g.height, g.pixels));
  return r.code == 0 ? r.payload : std::vector<std::uint8_t>{};
}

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
    p.payload = Extracted(test::ReadWsq(e.path()));
    if (!p.payload.empty()) prints.push_back(std::move(p));
  }
  if (all) {
    std::map<std::string, test::Grey> slaps;
    for (const SlapBox& b : kSlapBoxes) {
      if (!slaps.contains(b.slap)) slaps[b.slap] = test::ReadWsq(kTenPrintCard / (std::string(b.slap) + ".wsq"));
      CardPrint p{std::string(b.slap).substr(0, 5) + "_finger" + std::to_string(b.finger) + "_plain", b.finger, true,
                  Extracted(Cut(slaps[b.slap], b))};
      if (!p.payload.empty()) prints.push_back(std::move(p));
    }
  }
  std::sort(prints.begin(), prints.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return prints;
}

const std::vector<CardPrint>& Card() {
  static const std::vector<CardPrint> card = LoadCard();
  return card;
}

int Score(MatcherHolder& holder, const CardPrint& loaded, const CardPrint& gallery, int speed) {
  const FingerTemplate probe{1, loaded.payload.data(), std::uint32_t(loaded.payload.size())};
  EXPECT_EQ(holder.load(1, &probe), 0) << loaded.name;
  std::uint8_t score = 0;
  EXPECT_EQ(holder.match(speed, 1, {1, gallery.payload.data(), std::uint32_t(gallery.payload.size())}, 180, 196, score), 0) << loaded.name << " " << gallery.name;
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
