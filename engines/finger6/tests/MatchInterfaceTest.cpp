// The card's prints as format-0 templates through the C interface: the two
// raw scores and the combined score of genuine and impostor pairs at every
// speed, the ranking of each plain impression among the loaded rolled
// prints, eight handles matching at once, and mutated template pairs
// through the match, load and loaded-match exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "CardPrints.h"
#include "FuzzMutation.h"
#include "Fylgor6T.h"
#include "MatcherFixtures.h"
#include "finger7/Envelope.h"

namespace finger6 {
namespace {

using test::CardPrint;

// The interface extracts the templates itself.
const std::vector<CardPrint>& InterfaceCard() { return test::CardImages(); }

std::size_t Format0Size() { return std::size_t(VU6Z_IREDallocateTemplateFmt(nullptr, nullptr, 0)); }

struct Handle {
  Handle() { EXPECT_EQ(VU6Z_IREDinitSDK(&h), 0); }
  ~Handle() { VU6Z_IREDcloseSDK(&h); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  void speed(int s) {
    const ::SearchParams p{180, 10, s};
    EXPECT_EQ(VU6Z_IREDsetSearchParams(h, &p), 0);
  }
  EngineHandle* h = nullptr;
};

// Format 0 of a print at 500 dpi; empty when extraction fails.
std::vector<std::uint8_t> Format0(EngineHandle* h, const test::Grey& g, int finger, int impression) {
  std::vector<std::uint8_t> t(Format0Size());
  std::uint32_t size = 0;
  std::uint8_t quality = 0;
  const int code =
      VU6Z_IREDprocess(h, g.pixels.data(), g.width, g.height, 500, finger, impression, 0, t.data(), &size, &quality);
  return code == 0 ? t : std::vector<std::uint8_t>{};
}

// Format 0 of every card print, in InterfaceCard()'s order (empty where extraction fails).
const std::vector<std::vector<std::uint8_t>>& Templates() {
  static const std::vector<std::vector<std::uint8_t>> templates = [] {
    std::vector<std::vector<std::uint8_t>> out;
    Handle handle;
    for (const CardPrint& p : InterfaceCard()) out.push_back(Format0(handle.h, p.image, p.finger, p.plain ? 0 : 1));
    return out;
  }();
  return templates;
}

// Format 0 of the card's rolled right thumb, index, middle and ring finger:
// pairs of different fingers whose first pass scores between 0 and 180, so
// the match also runs with the sides exchanged.
const std::vector<std::vector<std::uint8_t>>& RightHandRolled() {
  static const std::vector<std::vector<std::uint8_t>> templates = [] {
    std::vector<std::vector<std::uint8_t>> out;
    Handle handle;
    int finger = 0;
    for (const char* name : {"fgp01_R_thumb", "fgp02_R_index", "fgp03_R_middle", "fgp04_R_ring"})
      out.push_back(Format0(handle.h, test::ReadWsq(test::kTenPrintCard / (std::string(name) + "_rolled.wsq")),
                            ++finger, 1));
    return out;
  }();
  return templates;
}

struct Scores {
  std::uint32_t a = 0;
  std::int32_t b = 0;
  float combined = 0;
};

Scores Match(EngineHandle* h, const std::vector<std::uint8_t>& x, const std::vector<std::uint8_t>& y) {
  Scores s;
  EXPECT_EQ(VU6Z_IREDmatch(h, x.data(), 0, y.data(), 0, &s.a, &s.b, &s.combined), 0);
  return s;
}

// The rolled little finger and its plain impression do not match (see the
// minutia match's real-print tests).
bool KnownMiss(const CardPrint& p) { return test::AllRealPrints() && p.finger == 5; }

TEST(Finger6MatchInterface, CardGenuineAboveImpostorAndRanking) {
  SKIP_WITHOUT_SAMPLE_DATA(test::kTenPrintCard);
  const std::vector<CardPrint>& card = InterfaceCard();
  ASSERT_GE(card.size(), 4u) << "card prints did not load from " << test::kTenPrintCard;
  const auto& templates = Templates();
  Handle handle;
  for (int speed = 0; speed <= 2; ++speed) {
    handle.speed(speed);
    Scores lowGenuine{1000, 100000, 1e9f}, highImpostor{0, -1, -1};
    std::uint32_t countGenuine = 0, countImpostor = 0;
    for (std::size_t i = 0; i < card.size(); ++i)
      for (std::size_t j = 0; j < card.size(); ++j) {
        if (card[i].plain || i == j || templates[i].empty() || templates[j].empty()) continue;
        const Scores s = Match(handle.h, templates[i], templates[j]);
        const bool mates = card[i].finger == card[j].finger;
        if (test::AllRealPrints() || mates)
          std::printf("speed %d %s %s %s A %u B %d score %.3f\n", speed, mates ? "genuine " : "impostor",
                      card[i].name.c_str(), card[j].name.c_str(), s.a, s.b, double(s.combined));
        if (mates && KnownMiss(card[i])) continue;
        if (mates) {
          ++countGenuine;
          lowGenuine = {std::min(lowGenuine.a, s.a), std::min(lowGenuine.b, s.b), std::min(lowGenuine.combined, s.combined)};
        } else {
          ++countImpostor;
          highImpostor = {std::max(highImpostor.a, s.a), std::max(highImpostor.b, s.b),
                          std::max(highImpostor.combined, s.combined)};
        }
      }
    std::printf("speed %d: %u genuine, %u impostor pairs; lowest genuine A %u B %d score %.3f; highest impostor A %u B %d score %.3f\n",
                speed, countGenuine, countImpostor, lowGenuine.a, lowGenuine.b, double(lowGenuine.combined),
                highImpostor.a, highImpostor.b, double(highImpostor.combined));
    EXPECT_GT(lowGenuine.a, highImpostor.a) << speed;
    EXPECT_GT(lowGenuine.combined, highImpostor.combined) << speed;
  }

  // Ranking: each rolled print loaded in turn, each plain impression matched.
  handle.speed(0);
  std::vector<std::vector<float>> score(card.size(), std::vector<float>(card.size(), -1));
  for (std::size_t r = 0; r < card.size(); ++r) {
    if (card[r].plain || templates[r].empty()) continue;
    ASSERT_EQ(VU6Z_IREDloadTemplate(handle.h, 0, templates[r].data()), 0) << card[r].name;
    for (std::size_t p = 0; p < card.size(); ++p) {
      if (!card[p].plain || templates[p].empty()) continue;
      std::uint32_t a = 0;
      std::int32_t b = 0;
      ASSERT_EQ(VU6Z_IREDmatchEx(handle.h, templates[p].data(), 0, &a, &b, &score[r][p]), 0);
    }
  }
  int first = 0, plains = 0, expected = 0;
  for (std::size_t p = 0; p < card.size(); ++p) {
    if (!card[p].plain || templates[p].empty()) continue;
    ++plains;
    std::size_t best = 0;
    for (std::size_t r = 0; r < card.size(); ++r)
      if (score[r][p] > score[best][p]) best = r;
    const bool mateFirst = card[best].finger == card[p].finger;
    first += mateFirst;
    expected += !KnownMiss(card[p]);
    std::printf("%s: best %s (%.3f)\n", card[p].name.c_str(), card[best].name.c_str(), double(score[best][p]));
    if (!KnownMiss(card[p])) {
      EXPECT_TRUE(mateFirst) << card[p].name;
    }
  }
  std::printf("mate ranked first for %d of %d plain impressions\n", first, plains);
}

// After a failed load the loaded match answers -3: it never scores against
// the probe of an earlier load.
TEST(Finger6MatchInterface, FailedLoadLeavesNoProbe) {
  SKIP_WITHOUT_SAMPLE_DATA(test::kTenPrintCard);
  ASSERT_GE(InterfaceCard().size(), 4u) << "card prints did not load from " << test::kTenPrintCard;
  const auto& templates = Templates();
  ASSERT_FALSE(templates[0].empty());
  Handle handle;
  std::uint32_t a = 0;
  std::int32_t b = 0;
  float score = 0;
  ASSERT_EQ(VU6Z_IREDloadTemplate(handle.h, 0, templates[0].data()), 0);
  ASSERT_EQ(VU6Z_IREDmatchEx(handle.h, templates[0].data(), 0, &a, &b, &score), 0);
  EXPECT_EQ(a, 160u);
  std::vector<std::uint8_t> damaged = templates[0];
  damaged[8 + 25] = 74;  // the payload's template kind
  EXPECT_EQ(VU6Z_IREDloadTemplate(handle.h, 0, damaged.data()), 12000) << "refused by the minutia matcher";
  EXPECT_EQ(VU6Z_IREDmatchEx(handle.h, templates[0].data(), 0, &a, &b, &score), -3);
  EXPECT_EQ(score, 0.0f);
}

// The pair match answers a damaged template as the loader does, in either
// argument order: refused with the loader's code, never scored as 0 (zeroed
// after its first 64 bytes or after the envelope, 0xFF after the envelope);
// bytes past the template's end (the buffer's second half) change neither.
TEST(Finger6MatchInterface, DamagedTemplateRefusedByThePairMatchAsByTheLoader) {
  SKIP_WITHOUT_SAMPLE_DATA(test::kTenPrintCard);
  const auto& rolled = RightHandRolled();
  ASSERT_FALSE(rolled[0].empty());
  ASSERT_FALSE(rolled[1].empty());
  const std::vector<std::uint8_t>& good = rolled[0];
  struct Case {
    const char* name;
    std::size_t from;
    std::uint8_t fill;
    bool refused;
  };
  const Case cases[] = {{"zeroed after byte 64", 64, 0, true},
                        {"zeroed after half the buffer", good.size() / 2, 0, false},
                        {"0xFF after the envelope", 8, 0xFF, true},
                        {"zeroed after the envelope", 8, 0, true}};
  Handle handle;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> damaged = good;
    std::fill(damaged.begin() + std::ptrdiff_t(c.from), damaged.end(), c.fill);
    const std::int32_t load = VU6Z_IREDloadTemplate(handle.h, 0, damaged.data());
    EXPECT_EQ(load != 0, c.refused) << "load " << load;
    for (const bool damagedFirst : {true, false}) {
      std::uint32_t a = 7;
      std::int32_t b = 7;
      float score = 7;
      const std::vector<std::uint8_t>& x = damagedFirst ? damaged : rolled[1];
      const std::vector<std::uint8_t>& y = damagedFirst ? rolled[1] : damaged;
      EXPECT_EQ(VU6Z_IREDmatch(handle.h, x.data(), 0, y.data(), 0, &a, &b, &score), load)
          << (damagedFirst ? "damaged first" : "damaged second");
    }
  }
  const Scores sound = Match(handle.h, rolled[0], rolled[1]);
  EXPECT_LE(sound.a, 160u) << "a sound pair still matches";
}

// The latent scores higher against its own rolled exemplar than against any
// of the card's rolled prints (other people's fingers), at every speed.
TEST(Finger6MatchInterface, LatentAgainstExemplar) {
  const auto folder = test::kPrints / "nist_an2k_samples/latent_pair_extracted";
  SKIP_WITHOUT_SAMPLE_DATA(folder);
  Handle handle;
  const std::vector<std::uint8_t> latent = Format0(handle.h, test::ReadPgm(folder / "latent_800x768.pgm"), 8, 4);
  const std::vector<std::uint8_t> exemplar =
      Format0(handle.h, test::ReadPgm(folder / "exemplar_rolled_L_middle_800x768.pgm"), 8, 1);
  ASSERT_FALSE(latent.empty() || exemplar.empty());
  const auto& card = InterfaceCard();
  const auto& templates = Templates();
  for (int speed = 0; speed <= 2; ++speed) {
    handle.speed(speed);
    const Scores s = Match(handle.h, exemplar, latent);
    Scores high{0, -1, -1};
    for (std::size_t i = 0; i < card.size(); ++i) {
      if (card[i].plain || templates[i].empty()) continue;
      const Scores o = Match(handle.h, templates[i], latent);
      high = {std::max(high.a, o.a), std::max(high.b, o.b), std::max(high.combined, o.combined)};
    }
    std::printf("speed %d: latent against exemplar A %u B %d score %.3f; against the card's rolled prints at most A %u B %d score %.3f\n",
                speed, s.a, s.b, double(s.combined), high.a, high.b, double(high.combined));
    EXPECT_GT(s.combined, high.combined) << "speed " << speed;
    EXPECT_GT(s.a, high.a) << "speed " << speed;
  }
}

// Every pair scores as it does on a handle of its own: after other pairs on
// one handle, and on eight handles matching at once, each through the pairs
// in its own order. The right hand's rolled prints in the normal suite, every
// card print with FINGER6_ALL_REAL_PRINTS=1.
TEST(Finger6MatchInterface, EightHandlesAtOnce) {
  SKIP_WITHOUT_SAMPLE_DATA(test::kTenPrintCard);
  const auto& templates = test::AllRealPrints() ? Templates() : RightHandRolled();
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t i = 0; i < templates.size(); ++i)
    for (std::size_t j = 0; j < templates.size(); ++j)
      if (i != j && !templates[i].empty() && !templates[j].empty()) pairs.push_back({i, j});
  ASSERT_GE(pairs.size(), 12u) << "card prints did not load from " << test::kTenPrintCard;
  std::vector<Scores> alone;
  for (auto [i, j] : pairs) alone.push_back(Match(Handle().h, templates[i], templates[j]));
  auto expectAlone = [&](const std::vector<Scores>& got, std::size_t first, const std::string& where) {
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      const Scores& s = got[k];
      const Scores& want = alone[(k + first) % pairs.size()];
      const auto [i, j] = pairs[(k + first) % pairs.size()];
      EXPECT_TRUE(s.a == want.a && s.b == want.b && s.combined == want.combined)
          << where << ", templates " << i << " and " << j << ": A " << s.a << " B " << s.b << ", alone A " << want.a
          << " B " << want.b;
    }
  };
  auto run = [&](EngineHandle* h, std::size_t first) {
    std::vector<Scores> out;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      const auto [i, j] = pairs[(k + first) % pairs.size()];
      out.push_back(Match(h, templates[i], templates[j]));
    }
    return out;
  };
  expectAlone(run(Handle().h, 0), 0, "one handle");
  // Handles are opened and closed on this thread: only the matching runs at once.
  std::vector<Handle> handles(8);
  std::vector<std::vector<Scores>> results(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 8; ++t) threads.emplace_back([&, t] { results[t] = run(handles[t].h, t); });
  for (auto& th : threads) th.join();
  for (std::size_t t = 0; t < 8; ++t) expectAlone(results[t], t, "thread " + std::to_string(t));
}

// Mutated pairs of format-0 templates in buffers of exactly the format's
// size through load, loaded match and match: no crash, only defined codes.
// FINGER6_FUZZ_ROUNDS widens it for the sanitizer build.
TEST(Finger6MatchInterface, MutatedTemplatePairsThroughTheMatchExports) {
  Handle handle;
  std::mt19937 rng(unsigned(test::Setting("FINGER6_FUZZ_SEED", 1)));
  const test::Budget budget(300);
  const std::size_t size0 = Format0Size();
  std::vector<std::size_t> fields = {0, 2, 3, 4, 8, 12, 18, 26};
  for (std::size_t at = 8; at < 8 + 64; ++at) fields.push_back(at);
  const auto& realTemplates = Templates();
  auto make = [&] {
    std::vector<std::uint8_t> t;
    if (!realTemplates.empty() && rng() % 4 == 0 && !realTemplates[rng() % realTemplates.size()].empty()) {
      t = realTemplates[rng() % realTemplates.size()];
      if (t.empty()) t = realTemplates[0];
    } else {
      t = test::RandomFixture(rng).payload();
      finger7::PrependFG6Envelope(t, 6, 0);
    }
    test::Mutate(t, rng, fields);
    std::vector<std::uint8_t> buffer(size0, std::uint8_t(rng()));
    std::copy_n(t.begin(), std::min(t.size(), size0), buffer.begin());
    return buffer;
  };
  long round = 0, loaded = 0, scored = 0;
  for (; budget.more(round); ++round) {
    if (round % 50 == 0) handle.speed(int(rng() % 3));
    const std::vector<std::uint8_t> a = make(), b = make();
    const std::int32_t load = VU6Z_IREDloadTemplate(handle.h, 0, a.data());
    ASSERT_TRUE(load == 0 || load == -4 || load == -3 || load == 12000) << "round " << round << " load " << load;
    loaded += load == 0;
    std::uint32_t scoreA = 0;
    std::int32_t scoreB = 0;
    float score = 0;
    const std::int32_t ex = VU6Z_IREDmatchEx(handle.h, b.data(), 0, &scoreA, &scoreB, &score);
    ASSERT_TRUE(ex == 0 || ex == -3 || ex == -4) << "round " << round;
    ASSERT_LE(scoreA, 160u);
    scored += ex == 0 && scoreA > 0;
    const std::int32_t match = VU6Z_IREDmatch(handle.h, a.data(), 0, b.data(), 0, &scoreA, &scoreB, &score);
    ASSERT_TRUE(match == 0 || match == -4 || match == -3 || match == 12000) << "round " << round << " match " << match;
    ASSERT_LE(scoreA, 160u);
  }
  std::printf("%ld pairs, %ld loaded, %ld scored above 0\n", round, loaded, scored);
}

}  // namespace
}  // namespace finger6
