// The ten-print card of one person through extraction and both matchers:
// rolled prints 1..10 against their plain impressions (the thumbs' own
// plain prints, the other fingertips cut from the slaps by the boxes in
// data/card-slap-boxes.csv), and the latent's examiner minutiae against
// its exemplar's and the card's.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "../../match/tests/SampleRecords.h"
#include "CardPrints.h"
#include "DriverTestSupport.h"
#include "finger7/Envelope.h"
#include "finger7/MatcherTables.h"
#include "finger7/MinutiaMatcher.h"
#include "finger7/MinutiaSet.h"
#include "finger7/VuntaComparator.h"
#include "RqM.h"
#include "platform/testsupport.h"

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
  SKIP_WITHOUT_SAMPLE_DATA(CardFolder());                   \
  const Card& card = TheCard();                             \
  ASSERT_TRUE(card.missing.empty()) << card.missing;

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

// Largest less smallest direction difference (gallery less probe, in codes)
// over the minutia pairs the comparator finds between a rolled print and its
// plain mate.
int MateDirectionSpread(const Card& card, int finger) {
  CCompar c(true);
  if (LoadRolled(c, card) != 0) return -1;
  ComparatorResult result;
  ComparScore(c, card.plain[finger].templ, finger, &result);
  MinutiaSet rolled, plain;
  if (result.pairs.empty() || ReadMinutiaSet(card.rolled[finger].set, rolled) != 0 ||
      ReadMinutiaSet(card.plain[finger].set, plain) != 0)
    return -1;
  const auto direction = [](const MinutiaSet& set, int k) {
    const SetEntry& e = set.entries[std::size_t(k)];
    return WrapDirection(int(e.radial) + e.relative - set.centreDirection);
  };
  int low = 81, high = -81;
  for (const auto& [g, p] : result.pairs) {
    const int d = DirectionDiff(direction(rolled, g) - direction(plain, p));
    low = std::min(low, d), high = std::max(high, d);
  }
  return high - low;
}

TEST(Finger7Card, PairMatcherSeparatesRolledFromPlainMates) {
  REQUIRE_CARD();
  for (int f : card.fingers)
    std::printf("finger %d: rolled %d minutiae, plain %d\n", f + 1, card.rolled[f].minutiae, card.plain[f].minutiae);
  // The pair matcher alone, without the comparator's pairs to seed it, misses
  // the right little finger: its slap cut scores 89.79 against its rolled
  // print, below its best impostor (111.48, the left middle's cut). That
  // rolled print is bent against the slap: the ridge flow turns by about -5
  // codes at the finger's left edge and +5 at its right (measured on the
  // images), so its mates' direction differences spread over 7 codes. A
  // cluster pair must lie within 6 codes of every seed, and a proximity pair
  // within 6 of every cluster pair, so the pairs of one edge drop out and 5
  // of about 10 mates remain. The row is excused only while that spread
  // holds. The engine's match entry points seed the matcher with the
  // comparator's pairs and rank that mate first (ExportsRankEveryMateFirst).
  constexpr int kBentFinger = 5;
  int exempt = 0;
  if (std::ranges::count(card.fingers, kBentFinger - 1) > 0) {
    const int spread = MateDirectionSpread(card, kBentFinger - 1);
    std::printf("finger %d: mates' direction differences spread over %d codes\n", kBentFinger, spread);
    const int tolerance = CMinutiaMatcher().Parameters().seedDirectionTol;
    EXPECT_GT(spread, tolerance) << "finger " << kBentFinger << " is excused for a spread beyond " << tolerance;
    if (spread > tolerance) exempt = kBentFinger;
  }
  Timing timing;
  ExpectSeparated(card, PairTable(card, &timing), "pair matcher", exempt);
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
  const std::string transaction =
      platform::testsupport::sampleData("fingerprint/nist_an2k_samples/type-9-13-9-14-m1.an2").string();
  SKIP_WITHOUT_SAMPLE_DATA(transaction);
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

// The card's prints through the entry points: templates of types 0, 14 and 2
// made by RqMprocess, once per test binary.
constexpr std::array<unsigned, 3> kExportTypes{0, 14, 2};

struct ExportCard {
  // [type index][finger]
  std::array<std::array<Bytes, kFingers>, 3> rolled, plain;
  std::string missing;
};

const ExportCard& TheExportCard() {
  static const ExportCard card = [] {
    ExportCard c;
    const Card& source = TheCard();
    if (!source.missing.empty()) return c.missing = source.missing, c;
    RqMContext* ctx = nullptr;
    if (RqMinitSDKEx(&ctx, 0) != 0) return c.missing = "no context", c;
    for (std::size_t t = 0; t < kExportTypes.size(); ++t)
      for (int f : source.fingers) {
        c.rolled[t][f] = Processed(ctx, source.rolledImage[f], kExportTypes[t], f + 1);
        c.plain[t][f] = Processed(ctx, source.plainImage[f], kExportTypes[t], f + 1);
        if (c.rolled[t][f].empty() || c.plain[t][f].empty())
          c.missing = "finger " + std::to_string(f + 1) + " gave no type " + std::to_string(kExportTypes[t]);
      }
    RqMcloseSDK(&ctx);
    return c;
  }();
  return card;
}

struct ScoreTables {
  std::array<Table, 3> score;
  int failures = 0;
};

// Rolled prints loaded one by one, the plain prints matched against each.
ScoreTables ExportTables(const Card& card, const ExportCard& prints, std::size_t t, RqMContext* ctx) {
  ScoreTables out;
  for (auto& table : out.score) table.assign(card.fingers.size(), std::vector<double>(card.fingers.size(), 0));
  for (std::size_t r = 0; r < card.fingers.size(); ++r) {
    out.failures += RqMloadTemplate(ctx, kExportTypes[t], prints.rolled[t][card.fingers[r]].data()) != 0;
    for (std::size_t p = 0; p < card.fingers.size(); ++p) {
      float s[3] = {};
      out.failures += RqMmatchEx(ctx, prints.plain[t][card.fingers[p]].data(), int(kExportTypes[t]), &s[0], &s[1],
                                 &s[2]) != 0;
      for (int k = 0; k < 3; ++k) out.score[std::size_t(k)][r][p] = s[k];
    }
  }
  return out;
}

// Each row's mate above every impostor of the row; a row of `exempt` (finger
// number) is printed and counted but not required.
void ExpectMateFirst(const Card& card, const Table& t, const std::string& what, int exempt = 0) {
  int first = 0;
  std::printf("%s:\n", what.c_str());
  for (std::size_t r = 0; r < t.size(); ++r) {
    double impostor = -1e30;
    for (std::size_t p = 0; p < t.size(); ++p) {
      std::printf(" %9.3f", t[r][p]);
      if (p != r) impostor = std::max(impostor, t[r][p]);
    }
    std::printf("\n");
    first += t[r][r] > impostor;
    if (card.fingers[r] + 1 != exempt) {
      EXPECT_GT(t[r][r], impostor) << what << ": finger " << card.fingers[r] + 1;
    }
  }
  std::printf("%s: mate first for %d/%zu fingers\n", what.c_str(), first, t.size());
}

#define REQUIRE_EXPORT_CARD()                                       \
  REQUIRE_CARD();                                                   \
  const ExportCard& prints = TheExportCard();                       \
  ASSERT_TRUE(prints.missing.empty()) << prints.missing;

// Type 2 states the print's size; the engine's types state the size of the
// image they were extracted from (the print within the 800-pixel frame, in
// rows of 4 pixels) and type 0 carries the print's size in its trailer.
void ExpectEachPrintsSize(const Card& card, const ExportCard& prints) {
  for (int f : card.fingers)
    for (std::size_t t = 0; t < kExportTypes.size(); ++t)
      for (const auto& [bytes, grey] : {std::pair(&prints.rolled[t][f], &card.rolledImage[f]),
                                        std::pair(&prints.plain[t][f], &card.plainImage[f])}) {
        SCOPED_TRACE("finger " + std::to_string(f + 1) + " type " + std::to_string(kExportTypes[t]));
        int mask = 0, v[7] = {};
        char pattern = 0;
        EXPECT_EQ(RqMgetTemplateInfo(bytes->data(), kExportTypes[t], &mask, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                     &v[6], &pattern), 0);
        EXPECT_EQ(v[4], 500);
        if (kExportTypes[t] == 2) {
          EXPECT_EQ(v[2], grey->width);
          EXPECT_EQ(v[3], grey->height);
          EXPECT_EQ(v[0], f + 1);
          continue;
        }
        EXPECT_NEAR(v[2], std::min(grey->width, 800), 4);
        EXPECT_NEAR(v[3], std::min(grey->height, 800), 4);
        if (kExportTypes[t] == 14) continue;  // the neighbour block follows instead of a trailer
        TrailerFields trailer;
        EXPECT_TRUE(ReadFG63Trailer(*bytes, trailer));
        EXPECT_EQ(trailer.width, grey->width);
        EXPECT_EQ(trailer.height, grey->height);
        EXPECT_EQ(trailer.resolution, 500);
      }
}

// Also: the template information of every print (ExpectEachPrintsSize).
TEST(Finger7Card, ExportsRankEveryMateFirst) {
  REQUIRE_EXPORT_CARD();
  RqMContext* ctx = nullptr;
  ASSERT_EQ(RqMinitSDK(&ctx), 0);
  for (std::size_t t = 0; t < kExportTypes.size(); ++t) {
    const ScoreTables s = ExportTables(card, prints, t, ctx);
    EXPECT_EQ(s.failures, 0);
    const std::string type = "type " + std::to_string(kExportTypes[t]);
    // Type 0 probes get the second score from the pair matcher seeded with the
    // comparator's pairs. For other probe types it is the bare pair matcher's
    // two-way score, which misses the right little finger's mate (see
    // PairMatcherSeparatesRolledFromPlainMates); for type 2, with no
    // comparator score beside it, the fused score follows it.
    const int bare = kExportTypes[t] == 0 ? 0 : 5;
    if (kExportTypes[t] != 2) ExpectMateFirst(card, s.score[0], type + " score 1");
    ExpectMateFirst(card, s.score[1], type + " score 2", bare);
    ExpectMateFirst(card, s.score[2], type + " score 3", kExportTypes[t] == 2 ? bare : 0);
  }
  RqMcloseSDK(&ctx);
  ExpectEachPrintsSize(card, prints);
}

// The card's driver template of a print as a type-0 template.
Bytes TypeZero(const Print& print, const Grey& image) {
  Bytes t = print.templ;
  PrependFG6Envelope(t);
  AppendFG63Trailer(t, image.width, image.height, 500);
  return t;
}

// One context matching each plain print against every rolled print in turn
// (the probe's decoded forms kept from one gallery to the next, each gallery's
// record written only when the pair matcher needs it) gives every pair the
// scores a context that loads and matches that pair alone gives.
TEST(Finger7Card, ProbeAgainstManyGalleriesScoresAsSinglePairs) {
  REQUIRE_CARD();
  RqMContext* kept = nullptr;
  ASSERT_EQ(RqMinitSDK(&kept), 0);
  int seeded = 0;
  for (int p : card.fingers) {
    const Bytes probe = TypeZero(card.plain[std::size_t(p)], card.plainImage[std::size_t(p)]);
    for (int r : card.fingers) {
      const Bytes gallery = TypeZero(card.rolled[std::size_t(r)], card.rolledImage[std::size_t(r)]);
      RqMContext* single = nullptr;
      ASSERT_EQ(RqMinitSDK(&single), 0);
      std::array<float, 3> a{}, b{};
      const int keptCode = RqMmatch(kept, gallery.data(), 0, probe.data(), 0, &a[0], &a[1], &a[2]);
      const int singleCode = RqMmatch(single, gallery.data(), 0, probe.data(), 0, &b[0], &b[1], &b[2]);
      RqMcloseSDK(&single);
      EXPECT_EQ(keptCode, singleCode) << "plain " << p + 1 << " rolled " << r + 1;
      EXPECT_EQ(a, b) << "plain " << p + 1 << " rolled " << r + 1;
      seeded += b[0] > 0;
    }
  }
  RqMcloseSDK(&kept);
  EXPECT_GT(seeded, int(card.fingers.size()));  // mates and some impostors reach the pair matcher
}

// One context loading galleries again (the same bytes running, after another
// gallery, with one byte changed, under the other angle offset rule) gives
// every pair the scores a fresh context gives: nothing kept from an earlier
// load of other bytes or under another rule reaches a match.
TEST(Finger7Card, GalleryLoadedAgainScoresAsFreshPairs) {
  REQUIRE_CARD();
  ASSERT_GE(card.fingers.size(), 2u);
  const int f0 = card.fingers[0], f1 = card.fingers[1];
  const Bytes g0 = TypeZero(card.rolled[std::size_t(f0)], card.rolledImage[std::size_t(f0)]);
  Bytes changed = g0;
  changed[kEnvelopeSize + card.rolled[std::size_t(f0)].templ.size() / 2] ^= 0x10;
  const std::array<Bytes, 3> galleries{g0, TypeZero(card.rolled[std::size_t(f1)], card.rolledImage[std::size_t(f1)]),
                                       changed};
  const std::array<Bytes, 2> probes{TypeZero(card.plain[std::size_t(f0)], card.plainImage[std::size_t(f0)]),
                                    TypeZero(card.plain[std::size_t(f1)], card.plainImage[std::size_t(f1)])};
  struct Step {
    int gallery, probe, offsetRule;
  };
  constexpr std::array<Step, 10> kSteps{{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 1, 0}, {1, 0, 0},
                                         {0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
  RqMContext* kept = nullptr;
  ASSERT_EQ(RqMinitSDK(&kept), 0);
  int scored = 0;
  for (std::size_t k = 0; k < kSteps.size(); ++k) {
    const Step& step = kSteps[k];
    RqMContext* fresh = nullptr;
    ASSERT_EQ(RqMinitSDK(&fresh), 0);
    RqMuseAngleOfstAndTol(kept, step.offsetRule);
    RqMuseAngleOfstAndTol(fresh, step.offsetRule);
    const Bytes& gallery = galleries[std::size_t(step.gallery)];
    const Bytes& probe = probes[std::size_t(step.probe)];
    std::array<float, 3> a{}, b{};
    const int keptCode = RqMmatch(kept, gallery.data(), 0, probe.data(), 0, &a[0], &a[1], &a[2]);
    const int freshCode = RqMmatch(fresh, gallery.data(), 0, probe.data(), 0, &b[0], &b[1], &b[2]);
    RqMcloseSDK(&fresh);
    EXPECT_EQ(keptCode, freshCode) << "step " << k;
    EXPECT_EQ(a, b) << "step " << k;
    scored += b[1] > 0;
  }
  RqMcloseSDK(&kept);
  EXPECT_GT(scored, 2);  // the pair matcher's score is compared too
}

// A copy of the bytes that ends where an unreadable page begins: a read past
// the template's own bytes stops the process.
class GuardedCopy {
 public:
  explicit GuardedCopy(const Bytes& bytes) {
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    size_ = (bytes.size() + page - 1) / page * page + page;
    void* base = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::runtime_error("cannot map a guarded copy");
    base_ = static_cast<std::uint8_t*>(base);
    if (mprotect(base_ + size_ - page, page, PROT_NONE) != 0) throw std::runtime_error("cannot guard the copy");
    data_ = base_ + size_ - page - bytes.size();
    std::copy(bytes.begin(), bytes.end(), data_);
  }
  GuardedCopy(const GuardedCopy&) = delete;
  GuardedCopy& operator=(const GuardedCopy&) = delete;
  ~GuardedCopy() { munmap(base_, size_); }
  const std::uint8_t* data() const { return data_; }

 private:
  std::uint8_t* base_ = nullptr;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// A type-0 gallery in a buffer of its own length (as the finger module holds
// it, short of the type's buffer size) is read no further than its trailer,
// on its first load and when the same bytes come again.
TEST(Finger7Card, GalleryInABufferOfItsOwnLengthIsNotReadPast) {
  REQUIRE_CARD();
  const int f = card.fingers[0];
  const GuardedCopy gallery(TypeZero(card.rolled[std::size_t(f)], card.rolledImage[std::size_t(f)]));
  const Bytes probe = TypeZero(card.plain[std::size_t(f)], card.plainImage[std::size_t(f)]);
  RqMContext* ctx = nullptr;
  ASSERT_EQ(RqMinitSDK(&ctx), 0);
  std::array<float, 3> first{}, again{};
  EXPECT_EQ(RqMmatch(ctx, gallery.data(), 0, probe.data(), 0, &first[0], &first[1], &first[2]), 0);
  EXPECT_EQ(RqMmatch(ctx, gallery.data(), 0, probe.data(), 0, &again[0], &again[1], &again[2]), 0);
  RqMcloseSDK(&ctx);
  EXPECT_GT(first[2], 0.0f);  // the mate scores
  EXPECT_EQ(first, again);
}

// Without two-way matching a type 7 probe is matched against the loaded
// gallery, which the load prepares before the match sets its own window: a
// pair scores as in a fresh context even after a match whose gallery stored
// a wide tolerance (150 degrees, a 38-code window) and whose probe was
// turned.
TEST(Finger7Card, LoadedMatchSearchesWithItsOwnWindow) {
  REQUIRE_CARD();
  const RqMSearchParams oneWay{25, 1, 25, 0, 0};
  const auto context = [&] {
    RqMContext* ctx = nullptr;
    EXPECT_EQ(RqMinitSDK(&ctx), 0);
    EXPECT_EQ(RqMsetSearchParams(ctx, &oneWay), 0);
    return ctx;
  };
  const auto match = [](RqMContext* ctx, const Bytes& gallery, const Bytes& probe) {
    std::array<float, 3> s{-1, -1, -1};
    EXPECT_EQ(RqMmatch(ctx, gallery.data(), 7, probe.data(), 7, &s[0], &s[1], &s[2]), 0);
    return s;
  };
  const auto wideTolerance = [](Bytes record) {
    record[16] = 0x80 | 25;
    return record;
  };
  const int first = card.fingers.back();
  MinutiaSet plain;
  ASSERT_EQ(ReadMinutiaSet(card.plain[std::size_t(first)].set, plain), 0);
  const Bytes widePrevious = wideTolerance(card.rolled[std::size_t(first)].set);
  const Bytes turnedPrevious = WriteMinutiaSet(testing::Moved(plain, 60, 30));
  int windowMatters = 0;
  for (int r : card.fingers)
    for (int p : card.fingers) {
      const Bytes& gallery = card.rolled[std::size_t(r)].set;
      const Bytes& probe = card.plain[std::size_t(p)].set;
      RqMContext* fresh = context();
      RqMContext* kept = context();
      const auto expected = match(fresh, gallery, probe);
      match(kept, widePrevious, turnedPrevious);
      EXPECT_EQ(match(kept, gallery, probe), expected) << "rolled " << r + 1 << " plain " << p + 1;
      // The gallery's own wide tolerance widens its own search.
      windowMatters += match(fresh, wideTolerance(gallery), probe) != expected;
      RqMcloseSDK(&fresh);
      RqMcloseSDK(&kept);
    }
  EXPECT_GT(windowMatters, 0);
}

// Eight contexts on eight threads each extract the plain prints in use
// (type 0; only the first finger's unless FINGER7_CARD_FINGERS=10) and match
// them against the rolled prints: the scores of one thread.
TEST(Finger7Card, EightContextsOnEightThreads) {
  REQUIRE_CARD();
  std::vector<int> fingers = card.fingers;
  if (fingers.size() < kFingers) fingers.resize(1);
  std::vector<Bytes> rolled;
  for (int r : card.fingers) rolled.push_back(TypeZero(card.rolled[r], card.rolledImage[r]));
  using Scores = std::vector<std::array<float, 3>>;
  const auto run = [&](Scores& out) {
    RqMContext* ctx = nullptr;
    if (RqMinitSDK(&ctx) != 0) return;
    std::vector<Bytes> plain;
    for (int f : fingers) plain.push_back(Processed(ctx, card.plainImage[f], 0, f + 1));
    for (const Bytes& gallery : rolled) {
      if (RqMloadTemplate(ctx, 0, gallery.data()) != 0) continue;
      for (const Bytes& probe : plain) {
        std::array<float, 3> s{-1, -1, -1};
        if (!probe.empty() && RqMmatchEx(ctx, probe.data(), 0, &s[0], &s[1], &s[2]) == 0) out.push_back(s);
      }
    }
    RqMcloseSDK(&ctx);
  };
  Scores serial;
  run(serial);
  ASSERT_EQ(serial.size(), fingers.size() * card.fingers.size());
  EXPECT_GT(serial[0][2], 0);
  std::array<Scores, 8> threaded;
  std::vector<std::thread> threads;
  for (auto& out : threaded) threads.emplace_back(run, std::ref(out));
  for (auto& thread : threads) thread.join();
  for (std::size_t t = 0; t < threaded.size(); ++t) EXPECT_EQ(threaded[t], serial) << "thread " << t;
}

// FNV-1a of every byte RqMprocess hands back for the card's prints (type 0),
// [finger][rolled, plain]: a change to the extraction that moves any template
// byte shows here. All twenty with FINGER7_CARD_FINGERS=10.
TEST(Finger7Card, TypeZeroTemplatesKeepEveryByte) {
  REQUIRE_CARD();
  constexpr std::array<std::array<std::uint32_t, 2>, kFingers> kDigests{{
      {0x17d4bff4, 0x284453e0}, {0x4a484d1b, 0x7b5a8269}, {0x69032612, 0xfecb621e}, {0x8176ed43, 0xc89976ff},
      {0x5217f28d, 0x588fc088}, {0xe1065374, 0x4cb05899}, {0x6db65347, 0x64763805}, {0x371179cf, 0x580143d6},
      {0xf52b68c3, 0xc3e1e678}, {0x3c34d962, 0x0da90d02}}};
  RqMContext* ctx = nullptr;
  ASSERT_EQ(RqMinitSDK(&ctx), 0);
  for (int f : card.fingers)
    for (std::size_t kind = 0; kind < 2; ++kind) {
      const Grey& image = kind == 0 ? card.rolledImage[std::size_t(f)] : card.plainImage[std::size_t(f)];
      const Bytes out = Processed(ctx, image, 0, f + 1);
      ASSERT_FALSE(out.empty()) << "finger " << f + 1;
      std::uint32_t h = 2166136261u;
      for (std::uint8_t b : out) h = (h ^ b) * 16777619u;
      EXPECT_EQ(h, kDigests[std::size_t(f)][kind]) << "finger " << f + 1 << (kind == 0 ? " rolled" : " plain");
    }
  RqMcloseSDK(&ctx);
}

}  // namespace finger7::cardtest
