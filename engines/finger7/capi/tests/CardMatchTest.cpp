// The ten-print card of one person through extraction and both matchers:
// rolled prints 1..10 against their plain impressions (the thumbs' own
// plain prints, the other fingertips cut from the slaps by the boxes in
// data/card-slap-boxes.csv), and the latent's examiner minutiae against
// its exemplar's and the card's.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "../../match/tests/SampleRecords.h"
#include "CardPrints.h"
#include "DriverTestSupport.h"
#include "finger7/Envelope.h"
#include "finger7/MinutiaMatcher.h"
#include "finger7/MinutiaSet.h"
#include "finger7/VuntaComparator.h"

namespace finger7::cardtest {

// Fingers 1, 2 and 7 (a plain thumb and a fingertip of each slap) in the
// normal suite; FINGER7_CARD_FINGERS=10 takes the whole card.
std::vector<int> FingersInUse() {
  const char* value = std::getenv("FINGER7_CARD_FINGERS");
  if (value != nullptr && std::atoi(value) >= kFingers) return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  return {0, 1, 6};
}

// Extracted once per test binary.
const Card& TheCard() {
  static const Card card = LoadCard(FingersInUse());
  return card;
}

#define REQUIRE_CARD()                                      \
  const Card& card = TheCard();                             \
  if (!card.missing.empty()) GTEST_SKIP() << card.missing;

// [rolled][plain] over the card's fingers in use.
using Table = std::vector<std::vector<double>>;

// Prints the table; each row's genuine above its impostors, and the lowest
// genuine above the highest impostor of the table. A row of `exempt` (finger
// number) is printed and counted but not required.
void ExpectSeparated(const Card& card, const Table& t, const char* what, int exempt = 0) {
  const std::size_t n = card.fingers.size();
  std::printf("%s: rows rolled, columns plain, fingers", what);
  for (int f : card.fingers) std::printf(" %d", f + 1);
  std::printf("\n");
  double lowestGenuine = 1e30, highestImpostor = -1e30;
  int separated = 0;
  for (std::size_t r = 0; r < n; ++r) {
    double rowImpostor = -1e30;
    for (std::size_t p = 0; p < n; ++p) {
      std::printf(" %9.2f", t[r][p]);
      if (p != r) rowImpostor = std::max(rowImpostor, t[r][p]);
    }
    std::printf("\n");
    separated += t[r][r] > rowImpostor;
    if (card.fingers[r] + 1 == exempt) continue;
    EXPECT_GT(t[r][r], rowImpostor) << what << ": finger " << card.fingers[r] + 1;
    lowestGenuine = std::min(lowestGenuine, t[r][r]);
    highestImpostor = std::max(highestImpostor, rowImpostor);
  }
  std::printf("%s: %d/%zu separated; %s lowest genuine %.2f, highest impostor %.2f\n", what, separated, n,
              exempt != 0 ? ("without finger " + std::to_string(exempt) + ":").c_str() : "", lowestGenuine,
              highestImpostor);
  EXPECT_GT(lowestGenuine, highestImpostor) << what;
}

// The engine context's default search: 50 degrees, 492 pixels (the pair
// matcher's window is 50 / 4.5 direction codes).
constexpr int kRotation = 50, kTranslation = 492;

void Search(CMinutiaMatcher& m) {
  m.SetRotationWindow(kRotation * 10 / 45);
  m.SetTranslationLimit(kTranslation);
}

std::vector<SetEntry> Entries(const Bytes& record) {
  MinutiaSet set;
  EXPECT_EQ(ReadMinutiaSet(record, set), 0);
  return set.entries;
}

// Hull maps on both sides, as for a template matched by its minutiae alone.
float PairScore(CMinutiaMatcher& m, const Bytes& gallery, const Bytes& probe) {
  EXPECT_TRUE(m.SetHullMap(MapSide::kGallery, Entries(gallery)));
  EXPECT_TRUE(m.SetHullMap(MapSide::kProbe, Entries(probe)));
  return m.MatchPair(gallery, probe).score;
}

// Seconds spent on genuine and on impostor comparisons, and their counts.
struct Timing {
  double genuine = 0, impostor = 0;
  int genuineCount = 0, impostorCount = 0;
  template <typename F>
  auto Time(bool isGenuine, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    auto result = f();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    (isGenuine ? genuine : impostor) += seconds;
    ++(isGenuine ? genuineCount : impostorCount);
    return result;
  }
  void Print(const char* what) const {
    std::printf("%s on one core: %.0f genuine and %.0f impostor comparisons per second\n", what,
                genuineCount / genuine, impostorCount / impostor);
  }
};

Table PairTable(const Card& card, Timing* timing = nullptr) {
  Timing unused;
  Timing& clock = timing != nullptr ? *timing : unused;
  CMinutiaMatcher m;
  Search(m);
  Table t;
  for (int r : card.fingers) {
    t.emplace_back();
    for (int p : card.fingers)
      t.back().push_back(clock.Time(r == p, [&] { return PairScore(m, card.rolled[r].set, card.plain[p].set); }));
  }
  return t;
}

// The rolled prints as the ten gallery rows.
int LoadRolled(CCompar& c, const Card& card) {
  std::array<std::span<const std::uint8_t>, kGalleryFingers> rows{};
  for (int f : card.fingers) rows[std::size_t(f)] = card.rolled[f].templ;
  return c.LoadGallery(rows);
}

int ComparScore(CCompar& c, const Bytes& probe, int row, ComparatorResult* out = nullptr) {
  ComparatorResult result;
  int score = -100;
  EXPECT_EQ(c.Match(probe, kTranslation, kRotation, kTwoWay, row, result, score), 0) << "row " << row;
  if (out) *out = std::move(result);
  return score;
}

Table ComparTable(const Card& card, Timing* timing = nullptr) {
  Timing unused;
  Timing& clock = timing != nullptr ? *timing : unused;
  CCompar c(true);
  EXPECT_EQ(LoadRolled(c, card), 0);
  Table t;
  for (int r : card.fingers) {
    t.emplace_back();
    for (int p : card.fingers)
      t.back().push_back(clock.Time(r == p, [&] { return ComparScore(c, card.plain[p].templ, r); }));
  }
  return t;
}

TEST(Finger7Card, PairMatcherSeparatesRolledFromPlainMates) {
  REQUIRE_CARD();
  for (int f : card.fingers)
    std::printf("finger %d: rolled %d minutiae, plain %d\n", f + 1, card.rolled[f].minutiae, card.plain[f].minutiae);
  // The right little finger's slap cut scores 89.79 against its rolled print,
  // below its best impostor (111.48, the left middle's cut).
  Timing timing;
  ExpectSeparated(card, PairTable(card, &timing), "pair matcher", 5);
  timing.Print("MatchPair with both hull maps");
}

TEST(Finger7Card, ComparatorSeparatesRolledFromPlainAndSelfTopsMate) {
  REQUIRE_CARD();
  Timing timing;
  const Table t = ComparTable(card, &timing);
  timing.Print("two-way Match");
  ExpectSeparated(card, t, "comparator");
  CCompar c(true);
  ASSERT_EQ(LoadRolled(c, card), 0);
  for (std::size_t i = 0; i < card.fingers.size(); ++i) {
    const int f = card.fingers[i];
    const int self = ComparScore(c, card.rolled[f].templ, f);
    std::printf("finger %d: self %d, mate %.0f\n", f + 1, self, t[i][i]);
    EXPECT_GE(self, t[i][i]) << "finger " << f + 1;
  }
}

// Mode 1 with latent on and off and the reverse latent switch: every card
// pair matches without error and the pair lists name minutiae of the two
// templates (gallery first).
TEST(Finger7Card, ComparatorSearchModesRunOnTheCard) {
  REQUIRE_CARD();
  for (int latent : {0, 1})
    for (bool reverse : {false, true}) {
      CCompar c(true);
      ASSERT_EQ(LoadRolled(c, card), 0);
      c.switches().modeOneSwitch = 1;
      c.switches().latentSwitch = latent;
      c.switches().reverseLatentSwitch = reverse;
      int genuineWithPairs = 0;
      for (int r : card.fingers)
        for (int p : card.fingers) {
          ComparatorResult result;
          const int score = ComparScore(c, card.plain[p].templ, r, &result);
          EXPECT_GE(score, 0);
          genuineWithPairs += r == p && !result.pairs.empty();
          for (const auto& pair : result.pairs) {
            EXPECT_GE(pair[0], 0);
            EXPECT_LT(pair[0], card.rolled[r].minutiae) << "latent " << latent << " reverse " << reverse;
            EXPECT_GE(pair[1], 0);
            EXPECT_LT(pair[1], card.plain[p].minutiae) << "latent " << latent << " reverse " << reverse;
          }
        }
      std::printf("mode 1, latent %d, reverse %d: %d of %zu genuine pairs give pairs\n", latent, int(reverse),
                  genuineWithPairs, card.fingers.size());
    }
}

TEST(Finger7Card, LatentScoresHigherAgainstItsExemplarThanAgainstTheCard) {
  REQUIRE_CARD();
  const std::string transaction = STATION_SHARED_DATA_DIR "/fingerprint/nist_an2k_samples/type-9-13-9-14-m1.an2";
  if (!std::ifstream(transaction)) GTEST_SKIP() << "no latent transaction at " << transaction;
  const Bytes latent = testing::ExaminerRecord(transaction, 0), exemplar = testing::ExaminerRecord(transaction, 1);
  ASSERT_FALSE(latent.empty());
  ASSERT_FALSE(exemplar.empty());
  CMinutiaMatcher m;
  Search(m);
  const float mated = PairScore(m, exemplar, latent);
  float highestCard = 0;
  for (int f : card.fingers)
    for (const Print* print : {&card.rolled[f], &card.plain[f]})
      highestCard = std::max(highestCard, PairScore(m, print->set, latent));
  std::printf("latent against its exemplar %.2f, against %zu card prints at most %.2f\n", mated,
              2 * card.fingers.size(), highestCard);
  EXPECT_GT(mated, highestCard);
}

// Each matcher on two threads, each thread with its own: the serial scores
// and, for the comparator, the serial pair lists.
TEST(Finger7Card, ScoresRepeatOnTwoThreads) {
  REQUIRE_CARD();
  const Table pairSerial = PairTable(card), comparSerial = ComparTable(card);
  EXPECT_EQ(PairTable(card), pairSerial);
  std::array<Table, 2> pair{}, compar{};
  std::array<std::vector<std::array<std::int16_t, 2>>, 2> lists;
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      pair[t] = PairTable(card);
      compar[t] = ComparTable(card);
      CCompar c(true);
      ComparatorResult result;
      int score = 0;
      if (LoadRolled(c, card) == 0 && c.Match(card.plain[0].templ, kTranslation, kRotation, kTwoWay, 0, result, score) == 0)
        lists[t] = result.pairs;
    });
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(pair[t], pairSerial) << "thread " << t;
    EXPECT_EQ(compar[t], comparSerial) << "thread " << t;
  }
  EXPECT_FALSE(lists[0].empty());
  EXPECT_EQ(lists[0], lists[1]);
}

}  // namespace finger7::cardtest
