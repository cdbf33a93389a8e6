/*
 * Checks the minutiae matcher from whole match scores down to single steps. Score tests draw
 * synthetic records from seeded generators, set hull maps where needed, and compare match calls
 * with one another rather than with fixed numbers. Step tests use an accessor that loads records
 * or writes pairs straight into the matcher, runs one step such as clustering and reads the state
 * it leaves, so the order of those calls is part of the set-up. Others cover refused records and
 * maps, growth and mutated input; the last two tests need sample data and are skipped without it.
 */
#include "finger7/MinutiaMatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "SampleRecords.h"
#include "SyntheticSets.h"
#include "finger7/MatcherTables.h"
#include "finger7/MinutiaHullMask.h"
#include "platform/testsupport.h"

namespace finger7 {

// Reaches the matcher's steps and state for the cases that need them.
struct MinutiaMatcherTestAccess {
  // Held by reference: the matcher has to outlive the accessor, and what one step leaves in it is
  // what the next step starts from.
  CMinutiaMatcher& m;

  // A failed ASSERT returns from this helper only, not from the calling test, which would then go
  // on with a probe slot that was never filled.
  void Load(const std::vector<std::uint8_t>& gallery, const std::vector<std::uint8_t>& probe) {
    ASSERT_EQ(m.LoadGallery(gallery), kMatchOk);
    m.LoadSlot(probe, m.probeSlot_);
  }
  // Pass 1's candidate search as the match starts it.
  std::vector<MinutiaPair> PassOneCandidates() {
    m.NormaliseQualities(m.probeSlot_);
    m.ExpandProbe(true);
    m.selectionMode_ = m.params_.passOneSelection;
    // No alignment is known before pass 1, so the shift is cleared; a value left by an earlier
    // match would otherwise still be there when the search runs.
    m.align_.dx = m.align_.dy = 0;
    // The region marks have to be in place before the search, whose first argument tells it
    // whether a region is on.
    if (m.roiOn_) m.MarkRoiMinutiae();
    m.FindCandidatePairs(m.roiOn_, 0);
    auto pairs = m.Pairs();
    // Returns a copy, so the result stays valid when later steps rewrite the matcher's own pair
    // list.
    return {pairs.begin(), pairs.end()};
  }
  std::span<MinutiaPair> Pairs(int n) {
    // Clears n + 1 slots because pairs are numbered from 1. Element k of the returned span is pair
    // k + 1, which is the number that Rotation and Support take.
    std::fill_n(m.pairs_, n + 1, MinutiaPair{});
    return m.MutablePairs(n);
  }
  void Cluster(int pass) { m.ClusterPairs(pass); }
  void CheckProximity() { m.CheckProximityPairs(); }
  int Rotation(int pair) const { return m.rotations_[pair]; }
  int Support(int pair) const { return m.supports_[pair]; }
  Alignment& Aligned() { return m.align_; }
  int& SeedCount() { return m.seedCount_; }
  void QualitySum() { m.ComputeQualitySum(); }
  float QualitySumValue() const { return m.qualitySum_; }
};

namespace {

using testing::Minutia;
using testing::OtherImpression;
using testing::RandomMinutiae;
using testing::Record;

// One finger and a second impression of it. The rotation is the turn, in direction codes of 80 to
// a full circle, that was applied to make the second from the first.
struct Case {
  std::vector<std::uint8_t> gallery, genuine;
  int rotation;
};

// A fixed seed makes the cases repeatable within one standard library, but the distributions may
// draw other numbers in another. Tests built on these cases therefore compare scores with each
// other and do not expect particular score values.
std::vector<Case> GenuineCases(int count, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Case> out;
  std::uniform_int_distribution<int> size(20, 120), rotation(-40, 40), shift(-150, 150);
  for (int k = 0; k < count; ++k) {
    const std::vector<Minutia> base = RandomMinutiae(rng, size(rng));
    const int r = rotation(rng);
    out.push_back({Record(base), Record(OtherImpression(base, rng, r, shift(rng), shift(rng))), r});
  }
  return out;
}

void WideSearch(CMinutiaMatcher& m) {
  // 40 codes either way is half a turn, the largest distance two directions can have, so no
  // rotation drawn by GenuineCases falls outside the window.
  m.SetRotationWindow(40);
  m.SetTranslationLimit(492);
}

std::vector<SetEntry> Entries(const std::vector<std::uint8_t>& record) {
  MinutiaSet set;
  // EXPECT records a failed read but does not stop, so the caller then gets whatever entries the
  // set holds at that point.
  EXPECT_EQ(ReadMinutiaSet(record, set), 0);
  return set.entries;
}

// As the context matches a non-engine template: hull maps on both sides.
MatchResult MatchWithHulls(CMinutiaMatcher& m, const std::vector<std::uint8_t>& gallery,
                           const std::vector<std::uint8_t>& probe) {
  // Both maps are replaced before the match, so a map left from the previous pair of records
  // cannot influence this score.
  EXPECT_TRUE(m.SetHullMap(MapSide::kGallery, Entries(gallery)));
  EXPECT_TRUE(m.SetHullMap(MapSide::kProbe, Entries(probe)));
  return m.MatchPair(gallery, probe);
}

TEST(MinutiaMatcher, SyntheticGenuineAboveEveryImpostor) {
  const std::vector<Case> cases = GenuineCases(200, 75);
  CMinutiaMatcher m;
  ASSERT_TRUE(m.Initialised());
  WideSearch(m);
  float lowestGenuine[2] = {1e9f, 1e9f}, highestImpostor[2] = {0, 0};
  int rotationMisses = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    // The impostor is the next case's second impression; the modulo gives the last case the first
    // one, so case 199 is matched against case 0.
    const Case& other = cases[(k + 1) % cases.size()];
    const MatchResult genuine = MatchWithHulls(m, c.gallery, c.genuine);
    ASSERT_EQ(genuine.code, kMatchOk);
    const Alignment& a = m.Aligned();
    // The turns found in the two passes add up to the drawn rotation, give or take one code. The
    // wrap matters at the half turn: 40 found for -40 drawn differs by 80, which wraps to 0. The
    // alignment is a reference into the matcher and has to be read before the next match
    // overwrites it.
    rotationMisses += std::abs(WrapDirection(a.passOneRotation + a.passTwoRotation - c.rotation)) > 1;
    const MatchResult reversed = MatchWithHulls(m, c.genuine, c.gallery);
    const MatchResult impostor = MatchWithHulls(m, c.gallery, other.genuine);
    const MatchResult impostorReversed = MatchWithHulls(m, other.genuine, c.gallery);
    for (const MatchResult& r : {reversed, impostor, impostorReversed}) ASSERT_EQ(r.code, kMatchOk);
    // Index 0 holds the scores with the gallery record given first and index 1 those with the two
    // records exchanged, because a score need not be the same in both orders.
    lowestGenuine[0] = std::min(lowestGenuine[0], genuine.score);
    lowestGenuine[1] = std::min(lowestGenuine[1], reversed.score);
    highestImpostor[0] = std::max(highestImpostor[0], impostor.score);
    highestImpostor[1] = std::max(highestImpostor[1], impostorReversed.score);
  }
  std::printf("gallery first: lowest genuine %.2f, highest impostor %.2f; probe first: %.2f, %.2f\n",
              lowestGenuine[0], highestImpostor[0], lowestGenuine[1], highestImpostor[1]);
  // The worst genuine score of the whole run has to beat the best impostor score of the whole run,
  // which is stricter than comparing the two within each case.
  EXPECT_GT(lowestGenuine[0], highestImpostor[0]);
  EXPECT_GT(lowestGenuine[1], highestImpostor[1]);
  EXPECT_EQ(rotationMisses, 0);
}

TEST(MinutiaMatcher, LoadedAndGrownMatchesAgreeWithMatchPair) {
  const std::vector<Case> cases = GenuineCases(12, 7);
  CMinutiaMatcher pairwise;
  WideSearch(pairwise);
  for (const Case& c : cases) {
    const float expected = pairwise.MatchPair(c.gallery, c.genuine).score;
    // The second capacity, 16, is below the smallest synthetic record of 20 minutiae, so the work
    // block has to grow already when the gallery is loaded, and again for larger probes.
    for (int capacity : {kMatcherCapacity, 16}) {
      CMinutiaMatcher loaded(capacity);
      WideSearch(loaded);
      ASSERT_EQ(loaded.LoadGallery(c.gallery), kMatchOk);
      // The probe grows the block past the gallery's size; the gallery stays usable.
      const auto larger = Record(RandomMinutiae(*std::make_unique<std::mt19937>(3), 110));
      EXPECT_EQ(loaded.MatchLoaded(larger).code, kMatchOk);
      // Comes after a match with an unrelated probe of 110 minutiae, so an equal score also shows
      // that the earlier probe leaves nothing behind.
      const MatchResult again = loaded.MatchLoaded(c.genuine);
      EXPECT_EQ(again.code, kMatchOk);
      EXPECT_EQ(again.score, expected);
      // The pair list behind it: one gallery minutia per probe minutia and back.
      const auto clustered = loaded.ClusteredPairs();
      EXPECT_GT(clustered.size(), 10u);
      // A set drops repeats, so a set as large as the pair list means that no minutia was used
      // twice on that side.
      std::set<int> galleries, probes;
      for (auto [g, p] : clustered) galleries.insert(g), probes.insert(p);
      EXPECT_EQ(galleries.size(), clustered.size());
      EXPECT_EQ(probes.size(), clustered.size());
      if (capacity == 16) {
        EXPECT_GE(loaded.Capacity(), 110);
      }
    }
  }
}

// A reserved gallery loaded again with the same record after matches, a
// pairwise match in between (which loads its own gallery into the slot) or
// another record scores as a matcher that loaded it once.
TEST(MinutiaMatcher, ReservedGalleryLoadedAgainScoresAsLoadedOnce) {
  const std::vector<Case> cases = GenuineCases(6, 43);
  const std::vector<SeedPair> seeds = {{1, 1}, {2, 2}, {3, 3}};
  for (const Case& c : cases) {
    CMinutiaMatcher once;
    WideSearch(once);
    // Gets the minutia count from the record's length, since the reservation needs it before the
    // record itself is loaded.
    const auto count = [](const std::vector<std::uint8_t>& r) { return int((r.size() - kSetHeaderSize) / kSetEntrySize); };
    // The reservation comes first and is the step whose result is checked; the load after it is
    // called without looking at a result.
    ASSERT_EQ(once.ReserveGallery(count(c.gallery)), kMatchOk);
    once.LoadReservedGallery(c.gallery);
    const float loaded = once.MatchLoaded(c.genuine).score, seeded = once.MatchSeeded(c.genuine, seeds).score;
    CMinutiaMatcher again;
    WideSearch(again);
    auto reload = [&](const std::vector<std::uint8_t>& record) {
      ASSERT_EQ(again.ReserveGallery(count(record)), kMatchOk);
      again.LoadReservedGallery(record);
    };
    reload(c.gallery);
    EXPECT_EQ(again.MatchLoaded(c.genuine).score, loaded);
    reload(c.gallery);
    EXPECT_EQ(again.MatchLoaded(c.genuine).score, loaded);
    EXPECT_EQ(again.MatchSeeded(c.genuine, seeds).score, seeded);
    // The records are exchanged on purpose: this leaves the other impression in the gallery slot,
    // so the reload that follows has to replace all of it.
    ASSERT_EQ(again.MatchPair(c.genuine, c.gallery).code, kMatchOk);
    reload(c.gallery);
    EXPECT_EQ(again.MatchLoaded(c.genuine).score, loaded);
    // Loads a different record, usually with a different count, directly before the real gallery,
    // with no match in between.
    reload(cases[0].genuine);
    reload(c.gallery);
    EXPECT_EQ(again.MatchSeeded(c.genuine, seeds).score, seeded);
  }
}

// The context loads a gallery before it sets the match's window: a match
// searches with the window and limit in force when it starts, whatever the
// previous match left at the load.
TEST(MinutiaMatcher, LoadedMatchSearchesWithItsOwnWindow) {
  const std::vector<Case> cases = GenuineCases(12, 31);
  struct Window {
    int codes, pixels;
  };
  auto search = [](CMinutiaMatcher& m, Window w) {
    m.SetRotationWindow(w.codes);
    m.SetTranslationLimit(w.pixels);
  };
  const Window own{11, 492};
  // The earlier windows differ from the own one in different ways: more rotation, less shift, or
  // less rotation together with more shift. A stale value of either setting can therefore show up
  // as a changed score.
  for (const Window previous : {Window{40, 492}, Window{11, 60}, Window{3, 800}}) {
    int differentFromOwn = 0;
    for (const Case& c : cases) {
      CMinutiaMatcher fresh, reused;
      search(fresh, own);
      ASSERT_EQ(fresh.LoadGallery(c.gallery), kMatchOk);
      const MatchResult expected = fresh.MatchLoaded(c.genuine);
      // The reused matcher runs a complete match under the previous window and also loads the real
      // gallery under it. The own window is set only after that load, so a search range worked out
      // at load time and not renewed at the match would give a different score.
      search(reused, previous);
      ASSERT_EQ(reused.LoadGallery(cases[0].genuine), kMatchOk);
      ASSERT_EQ(reused.MatchLoaded(cases[0].gallery).code, kMatchOk);
      ASSERT_EQ(reused.LoadGallery(c.gallery), kMatchOk);
      search(reused, own);
      const MatchResult again = reused.MatchLoaded(c.genuine);
      ASSERT_EQ(again.code, kMatchOk);
      EXPECT_EQ(again.score, expected.score) << "after " << previous.codes << " codes, " << previous.pixels << " pixels";
      EXPECT_EQ(reused.ClusteredPairs(), fresh.ClusteredPairs());
      // The seeded match starts from the same window.
      const std::vector<SeedPair> seeds = {{1, 1}, {2, 2}, {3, 3}};
      EXPECT_EQ(reused.MatchSeeded(c.genuine, seeds).score, fresh.MatchSeeded(c.genuine, seeds).score);
      // A control that keeps the previous window for the whole match. If it never changed a score,
      // the equalities above would hold even for a matcher that ignored the new window.
      CMinutiaMatcher wide;
      search(wide, previous);
      ASSERT_EQ(wide.LoadGallery(c.gallery), kMatchOk);
      differentFromOwn += wide.MatchLoaded(c.genuine).score != expected.score;
    }
    // The previous window alone would give other scores.
    EXPECT_GT(differentFromOwn, 0) << previous.codes << " codes, " << previous.pixels << " pixels";
  }
}

TEST(MinutiaMatcher, SameScoresInTwoThreads) {
  const std::vector<Case> cases = GenuineCases(16, 99);
  // Each run builds its own matcher and only reads the shared cases. State shared between
  // matchers, such as a static work buffer, could then show up as scores that differ from the
  // serial run.
  auto run = [&](std::vector<float>& out) {
    CMinutiaMatcher m;
    WideSearch(m);
    for (std::size_t k = 0; k < cases.size(); ++k) {
      out.push_back(MatchWithHulls(m, cases[k].gallery, cases[k].genuine).score);
      out.push_back(MatchWithHulls(m, cases[k].gallery, cases[(k + 3) % cases.size()].genuine).score);
    }
  };
  std::vector<float> serial, a, b;
  run(serial);
  // Each thread writes to its own vector, and both are joined before the vectors are read, so the
  // test itself adds no data race.
  std::thread ta([&] { run(a); }), tb([&] { run(b); });
  ta.join();
  tb.join();
  EXPECT_EQ(a, serial);
  EXPECT_EQ(b, serial);
}

// Crafted neighbourhoods: minutia 0 at (200, 200) pointing along code
// `direction`, the others placed on a ring with no neighbours of their own.
struct Crafted {
  std::vector<int> directions;        // absolute code of each minutia
  // Sixteen sector words per minutia, counted from minutia 0; minutiae beyond the end of this list
  // get no neighbours.
  std::vector<std::array<std::uint32_t, 16>> words;
};

// Packs four values of 8 bits each: distance in the lowest byte, then ridge, delta and offset.
// Word(30, 2) is 0x02000F1E. A value above 255 or below 0 would spill into the other fields.
std::uint32_t Word(int distance, int offset, int ridge = 15, int delta = 0) {
  return std::uint32_t(distance) | std::uint32_t(ridge) << 8 | std::uint32_t(delta) << 16 | std::uint32_t(offset) << 24;
}

std::vector<std::uint8_t> CraftedRecord(const Crafted& c, int quality = 50) {
  MinutiaSet set;
  const std::size_t n = c.directions.size();
  for (std::size_t k = 0; k < n; ++k) {
    SetEntry e;
    // Spreads the minutiae evenly over the 80 codes of a turn: with 17 of them, minutia 1 lies at
    // 80 / 17, about 4.7 codes.
    const double a = testing::CodeRadians(double(k) * 80 / double(n));
    e.x = std::int16_t(k == 0 ? 200 : 200 + std::lround(60 * std::cos(a)));
    e.y = std::int16_t(k == 0 ? 200 : 200 + std::lround(60 * std::sin(a)));
    e.type = kRidgeEndingType;
    e.quality = std::uint8_t(quality);
    set.entries.push_back(e);
  }
  // The centre depends on the positions of all entries, so it is estimated after the first loop
  // has placed them, and only then can the second loop express each entry relative to it.
  const auto [cx, cy] = EstimateCentre(set.entries);
  set.centreX = cx, set.centreY = cy;
  for (std::size_t k = 0; k < n; ++k) {
    SetEntry& e = set.entries[k];
    PlaceRelativeToCentre(e, cx, cy, 0, c.directions[k]);
    e.indices.fill(-1);
    if (k < c.words.size())
      for (std::size_t s = 0; s < 16; ++s) {
        e.words[s] = c.words[k][s];
        // Only sectors with a non-zero word get an index; the others keep -1. For 17 minutiae and
        // k = 0, sectors 0 to 15 get the indices 1 to 16. The modulo needs at least two minutiae.
        if (e.words[s]) e.indices[s] = std::int16_t(1 + (s + k) % (n - 1));
      }
  }
  return WriteMinutiaSet(set);
}

// 17 minutiae: the subject and 16 others pointing the other way.
Crafted Subject(const std::array<std::uint32_t, 16>& words) {
  Crafted c;
  // Code 40 is half a turn from the subject's 0, so with any window narrower than that the other
  // minutiae cannot pair with the subject.
  c.directions.assign(17, 40);
  c.directions[0] = 0;
  c.words.push_back(words);
  return c;
}

// Takes a minutia number counted from 1, so the subject, entry 0, is number 1. The pointer leads
// into the vector passed in and is valid only while that vector lives unchanged.
const MinutiaPair* PairOfProbe(const std::vector<MinutiaPair>& pairs, int probe) {
  for (const MinutiaPair& p : pairs)
    if (p.probe == probe) return &p;
  return nullptr;
}

TEST(MinutiaMatcher, ExpectedButUnmatchedSectorsRejectWeakCandidates) {
  struct {
    // Four unmatched sectors reject a candidate with 3 or 5 matched ones but not one with 8, and
    // three unmatched sectors do not reject one with 5. With 8 matched, even 8 unmatched ones are
    // tolerated.
    int matched, unmatched;
    bool kept;
  } cases[] = {{5, 4, false}, {8, 4, true}, {5, 3, true}, {3, 4, false}, {8, 8, true}};
  for (const auto& t : cases) {
    std::array<std::uint32_t, 16> gallery{}, probe{};
    for (int s = 0; s < 16; ++s) probe[std::size_t(s)] = Word(30 + s, 2);
    for (int s = 0; s < t.matched; ++s) gallery[std::size_t(s)] = Word(30 + s, 2);
    // The probe has distances 30 to 45 in these sectors, at least 55 away from 100. The distance
    // tolerance never exceeds 40, so such a sector is occupied on both sides and still cannot
    // agree.
    for (int s = t.matched; s < t.matched + t.unmatched; ++s) gallery[std::size_t(s)] = Word(100, 2);
    CMinutiaMatcher m;
    MinutiaMatcherTestAccess access{m};
    access.Load(CraftedRecord(Subject(gallery)), CraftedRecord(Subject(probe)));
    const std::vector<MinutiaPair> pairs = access.PassOneCandidates();
    const MinutiaPair* p = PairOfProbe(pairs, 1);
    EXPECT_EQ(p != nullptr, t.kept) << t.matched << " matched, " << t.unmatched << " unmatched";
    if (p) {
      EXPECT_EQ(p->gallery, 1);
      EXPECT_EQ(p->matched, t.matched);
    }
  }
}

TEST(MinutiaMatcher, EqualCandidatesKeepTheFirstMet) {
  // Two gallery subjects with the probe subject's neighbourhood: buckets are
  // walked from the lower code up, a bucket from the higher index down.
  std::array<std::uint32_t, 16> words{};
  for (int s = 0; s < 16; s += 2) words[std::size_t(s)] = Word(30 + s, 2);
  struct {
    // The first two values are the codes of gallery minutiae 1 and 2. With 2 and 1, minutia 2 lies
    // in the lower bucket and is met first; with 0 and 0 both share a bucket and the higher index,
    // 2, comes first. As the neighbourhoods are equal, a later candidate must not replace an
    // earlier one on a tie.
    int first, second, expected;
  } cases[] = {{2, 1, 2}, {0, 0, 2}, {0, 1, 1}, {-1, 3, 1}};
  for (const auto& t : cases) {
    Crafted gallery = Subject(words);
    gallery.directions[0] = t.first;
    gallery.directions[1] = t.second;
    gallery.words.push_back(words);
    CMinutiaMatcher m;
    MinutiaMatcherTestAccess access{m};
    access.Load(CraftedRecord(gallery), CraftedRecord(Subject(words)));
    const std::vector<MinutiaPair> pairs = access.PassOneCandidates();
    const MinutiaPair* p = PairOfProbe(pairs, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->gallery, t.expected) << "codes " << t.first << ", " << t.second;
  }
}

TEST(MinutiaMatcher, DirectionWindowRunsAcrossTheTurn) {
  // Gallery subject at code 40, probe subject at 41 = -39.
  std::array<std::uint32_t, 16> words{};
  for (int s = 0; s < 16; s += 3) words[std::size_t(s)] = Word(30 + s, 2);
  Crafted gallery = Subject(words), probe = Subject(words);
  gallery.directions.assign(17, 0);
  probe.directions.assign(17, 0);
  gallery.directions[0] = 40;
  probe.directions[0] = 41;
  // Codes 40 and 41 are neighbours although 41 is stored as -39, which is 79 away as a plain
  // number. A window of 1 has to reach across that seam, and a window of 0 has to leave the pair
  // out.
  for (int window : {1, 0}) {
    CMinutiaMatcher m;
    m.SetRotationWindow(window);
    MinutiaMatcherTestAccess access{m};
    access.Load(CraftedRecord(gallery), CraftedRecord(probe));
    const std::vector<MinutiaPair> pairs = access.PassOneCandidates();
    const MinutiaPair* p = PairOfProbe(pairs, 1);
    EXPECT_EQ(p != nullptr, window == 1) << "window " << window;
    if (p) {
      EXPECT_EQ(p->directionDifference, -1);  // gallery 40 less probe -39, wrapped
    }
  }
}

TEST(MinutiaMatcher, WholeRegionKeepsEveryProbeMinutia) {
  const std::vector<Case> cases = GenuineCases(1, 11);
  CMinutiaMatcher plain, region;
  // The region is given in percent of the image size: 50 percent of a width of 500 is 250, the
  // bound that the half-width case checks at the end.
  region.SetRegion(true, 0, 0, 100, 100);
  region.SetImageSize(1000, 1000);
  MinutiaMatcherTestAccess a{plain}, b{region};
  // Every minutia of the probe lies inside the image.
  a.Load(cases[0].genuine, cases[0].gallery);
  b.Load(cases[0].genuine, cases[0].gallery);
  const auto all = a.PassOneCandidates();
  const auto inRegion = b.PassOneCandidates();
  ASSERT_FALSE(all.empty());
  ASSERT_EQ(all.size(), inRegion.size());
  for (std::size_t k = 0; k < all.size(); ++k) EXPECT_EQ(all[k].gallery, inRegion[k].gallery);
  // Half the width keeps only the probe minutiae of the left half.
  CMinutiaMatcher half;
  half.SetRegion(true, 0, 0, 50, 100);
  half.SetImageSize(500, 500);
  MinutiaMatcherTestAccess c{half};
  c.Load(cases[0].genuine, cases[0].gallery);
  const auto left = c.PassOneCandidates();
  // Without a strictly smaller list the loop below could pass with a region that happened to hold
  // all the candidates.
  EXPECT_LT(left.size(), all.size());
  for (const MinutiaPair& p : left) EXPECT_LE(p.px, 250);
}

TEST(MinutiaMatcher, NoCandidatePairScoresByProbeQuality) {
  // Gallery along code 0, probe along 40: no bucket within the window.
  const auto make = [](int direction, int quality) {
    std::vector<Minutia> ms;
    for (int k = 0; k < 4; ++k) ms.push_back({100.0 + 30 * k, 100.0 + 17 * k, direction, true, quality});
    return Record(ms);
  };
  struct {
    // The same quality, 0x80 | 0x10, scores 0 in mode 0 and 0.5 in mode 1, so the outcome depends
    // on quality and mode together. The match ends with kMatchOk in each case; finding no pair is
    // a result, not an error.
    int quality, mode;
    float score;
  } cases[] = {{50, 0, 0.5f}, {0x80 | 0x10, 0, 0.0f}, {0x80 | 0x10, 1, 0.5f}, {0x80 | 0x20, 0, 0.0f}};
  for (const auto& t : cases) {
    CMinutiaMatcher m;
    m.SetMode(t.mode);
    const MatchResult r = m.MatchPair(make(0, 50), make(40, t.quality));
    EXPECT_EQ(r.code, kMatchOk);
    EXPECT_EQ(r.score, t.score) << "quality " << t.quality << " mode " << t.mode;
    EXPECT_TRUE(m.Pairs().empty());
    EXPECT_TRUE(m.ClusteredPairs().empty());
  }
  // Fewer than two minutiae on a side: 0 whatever the quality.
  CMinutiaMatcher m;
  std::vector<Minutia> one{{100, 100, 0, true, 50}};
  EXPECT_EQ(m.MatchPair(make(0, 50), Record(one)).score, 0.0f);
  EXPECT_EQ(m.MatchPair(make(0, 50), Record({})).score, 0.0f);
}

// Pairs on a grid, gallery and probe alike: every pair supports every other
// with weight 10 x its score copy.
void GridPairs(MinutiaMatcherTestAccess& access, int n) {
  auto pairs = access.Pairs(n);
  for (int k = 0; k < n; ++k) {
    MinutiaPair& p = pairs[std::size_t(k)];
    p.gallery = p.probe = std::int16_t(k + 1);
    // The spacing of 20 in rows of ten puts 100 pairs on a square from 0 to 180. Gallery and probe
    // positions are equal, so the geometry of any two pairs agrees exactly and only the scores set
    // the weights apart.
    p.gx = p.px = std::int16_t(20 * (k % 10));
    p.gy = p.py = std::int16_t(20 * (k / 10));
    p.score = p.scoreCopy = std::int16_t(k + 1);
  }
}

TEST(MinutiaMatcher, SupportCountsTheStrongestSupporters) {
  CMinutiaMatcher m;
  MinutiaMatcherTestAccess access{m};
  // 8 pairs: K = 7, every supporter counts; norm 350.
  GridPairs(access, 8);
  access.Cluster(1);
  // The norm is 50 times the number of supporters counted: 7 x 50 = 350 here and 10 x 50 = 500
  // below. The scores 2 to 8 add up to 35, so pair 1 gets 10 x 35 / 350 = 1.
  EXPECT_EQ(access.Support(1), 1);  // 1 x 10 x (2 + ... + 8) / 350
  EXPECT_EQ(access.Support(8), 6);  // 8 x 10 x (1 + ... + 7) / 350 = 6.4
  // 100 pairs: the 10 largest of 99 weights count; norm 500.
  GridPairs(access, 100);
  access.Cluster(1);
  EXPECT_EQ(access.Support(1), 19);     // 10 x (91 + ... + 100) / 500 = 19.1
  // A pair does not support itself, so the strongest pair draws on the scores 90 to 99, which add
  // up to 945: 1000 x 945 / 500 = 1890.
  EXPECT_EQ(access.Support(100), 1890); // 100 x 10 x (90 + ... + 99) / 500
  EXPECT_GT(m.SeedCount(), 0);
  // One pair: the only seed.
  access.Pairs(1)[0].score = 7;
  access.Cluster(1);
  // A lone pair has no supporters, so its support cannot be what makes it a seed; it still has to
  // be chosen.
  EXPECT_EQ(m.SeedCount(), 1);
  EXPECT_EQ(m.Pairs()[0].label, 1);
}

// Pairs on a line, gallery and probe alike, with the given direction
// differences (gallery direction = difference, probe direction 0) and score copies.
std::span<MinutiaPair> LinePairs(MinutiaMatcherTestAccess& access, const std::vector<std::pair<int, int>>& differenceAndScore) {
  // The slots arrive cleared, which leaves the probe direction at 0, so the gallery direction
  // alone carries the difference. Positions are equal on both sides, and only direction can keep
  // two pairs apart.
  auto pairs = access.Pairs(int(differenceAndScore.size()));
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    MinutiaPair& p = pairs[k];
    p.gallery = p.probe = std::int16_t(k + 1);
    p.gx = p.px = std::int16_t(100 + 20 * k);
    p.gy = p.py = 100;
    p.directionDifference = p.galleryDirection = std::int8_t(differenceAndScore[k].first);
    p.score = p.scoreCopy = std::int16_t(differenceAndScore[k].second);
  }
  return pairs;
}

// A pair joins the cluster, and a proximity pair stays, only within 6 codes of
// direction difference of every seed (every cluster pair): the bound that keeps
// a print bent against its mate from clustering whole.
TEST(MinutiaMatcher, ClusterAndProximityPairsAllowSixCodesOfDirectionDifference) {
  for (const auto& [difference, kept] : {std::pair{6, true}, std::pair{7, false}}) {
    CMinutiaMatcher m;
    MinutiaMatcherTestAccess access{m};
    // The strongest pair (difference 0) seeds first, two pairs at 3 follow;
    // the last pair is supported by those two alone.
    LinePairs(access, {{0, 50}, {3, 10}, {3, 10}, {difference, 10}});
    access.Cluster(2);
    const auto clustered = m.ClusteredPairs();
    // ClusteredPairs counts minutiae from 0 while the pairs themselves count from 1, so the last
    // pair, 4 with 4, appears here as {3, 3}.
    EXPECT_EQ(std::ranges::count(clustered, std::pair{3, 3}) == 1, kept) << "cluster, difference " << difference;
    EXPECT_EQ(m.SeedCount(), kept ? 4 : 3) << difference;
    // A proximity pair against one cluster pair at 0.
    auto pairs = LinePairs(access, {{0, 10}, {difference, 6}});
    // No clustering runs before this step, so the seed count, the labels and the proximity marker
    // are set by hand. A pair that is refused loses its label 1.
    access.SeedCount() = 1;
    pairs[0].label = 101;
    pairs[1].label = 1;
    pairs[1].proximity = kProximityMarker;
    access.CheckProximity();
    EXPECT_EQ(m.Pairs()[1].label == 1, kept) << "proximity, difference " << difference;
  }
}

TEST(MinutiaMatcher, RotationVotePeakInBinZeroIsATurnOfMinus39) {
  CMinutiaMatcher m;
  MinutiaMatcherTestAccess access{m};
  auto pairs = access.Pairs(3);
  // The probe segment turned by 39 codes against the gallery's.
  pairs[0] = {};
  pairs[0].gx = 0, pairs[0].gy = 0, pairs[0].px = 0, pairs[0].py = 0;
  pairs[0].galleryDirection = 0, pairs[0].probeDirection = 39;
  pairs[1] = {};
  // The segment between the first two pairs runs along (10, 0) in the gallery and (-10, 1) in the
  // probe, about 174 degrees or 38.7 codes apart, which rounds to 39. The direction differences
  // agree with it: 0 - 39 is -39, and 40 - (-1) = 41 wraps to -39.
  pairs[1].gx = 10, pairs[1].gy = 0, pairs[1].px = -10, pairs[1].py = 1;
  pairs[1].galleryDirection = 40, pairs[1].probeDirection = -1;
  // Far from both in the gallery, near in the probe: no vote.
  pairs[2] = {};
  // About 707 pixels from the first pair in the gallery but only about 4 in the probe, so the
  // distances disagree far beyond the largest tolerance of 40.
  pairs[2].gx = 500, pairs[2].gy = 500, pairs[2].px = 3, pairs[2].py = 3;
  for (MinutiaPair& p : pairs) p.score = p.scoreCopy = 10;
  access.Cluster(1);
  EXPECT_EQ(access.Rotation(1), -39);
  EXPECT_EQ(access.Rotation(2), -39);
  EXPECT_EQ(access.Rotation(3), -78);  // an empty histogram
}

TEST(MinutiaMatcher, QualitySumHalvesProximityPairsAndSkipsRotatedOutGallery) {
  struct {
    int galleryX;
    bool proximity;
    float expected;
  } cases[] = {
      {150, false, 40 + 10 + 40 - 40},  // unpaired gallery minutia lands at x 50: penalised
      {300, false, 40 + 10 + 40},       // lands at x -100: no penalty
      {300, true, (40 + 10 + 40) * 0.5f},
  };
  for (const auto& t : cases) {
    std::vector<Minutia> gallery{{100, 100, 0, true, 40}, {double(t.galleryX), 100, 10, true, 40}};
    std::vector<Minutia> probe{{100, 100, 0, true, 40}, {20, 20, 10, true, 10}};
    CMinutiaMatcher m;
    // With the whole probe map good, only a landing point off the map can spare the unpaired
    // gallery minutia from the penalty.
    const std::vector<std::uint8_t> good(kMapCells, kGoodBlock);
    ASSERT_TRUE(m.SetMap(MapSide::kProbe, kMapSide, kMapSide, good));
    MinutiaMatcherTestAccess access{m};
    access.Load(Record(gallery), Record(probe));
    auto pairs = access.Pairs(1);
    pairs[0].gallery = pairs[0].probe = 1;
    pairs[0].score = 10;
    pairs[0].label = 1;
    pairs[0].proximity = t.proximity ? kProximityMarker : 0;
    access.SeedCount() = 1;
    Alignment& a = access.Aligned();
    a.galleryCentroidX = a.galleryCentroidY = 100;
    // Half a turn about the centroid at x 100 mirrors the position: 150 lands at 100 - 50 = 50,
    // inside the map, and 300 at 100 - 200 = -100, outside it.
    a.passOneRotation = -40;  // the gallery turned by 180 degrees
    a.dx = a.dy = 0;
    access.QualitySum();
    EXPECT_EQ(access.QualitySumValue(), t.expected) << t.galleryX << (t.proximity ? " proximity" : "");
  }
}

TEST(MinutiaMatcher, SeededPairOutsideTheWindowKeepsItsSeedValues) {
  std::mt19937 rng(5);
  std::vector<Minutia> base = RandomMinutiae(rng, 30);
  std::vector<Minutia> probe = base;
  // Seeds count from 1, so the seed {22, 21} below joins base[21] to probe[20], the two minutiae
  // whose directions are set apart here.
  probe[20].direction = (base[21].direction + 20) % 80;  // seeded against 21: 20 codes apart
  CMinutiaMatcher m;
  ASSERT_EQ(m.LoadGallery(Record(base)), kMatchOk);
  std::vector<SeedPair> seeds;
  for (int k = 1; k <= 10; ++k) seeds.push_back({k, k});
  seeds.push_back({22, 21});
  seeds.push_back({0, 3});   // outside the gallery: dropped
  seeds.push_back({3, 31});  // outside the probe: dropped
  const MatchResult r = m.MatchSeeded(Record(probe), seeds);
  ASSERT_EQ(r.code, kMatchOk);
  EXPECT_GT(r.score, 0);
  // Of the 13 seeds the two with a number out of range are dropped and the 11 others stay in the
  // order given, so the odd pair is the last one.
  ASSERT_EQ(m.Pairs().size(), 11u);
  const MinutiaPair& odd = m.Pairs()[10];
  EXPECT_EQ(odd.gallery, 22);
  EXPECT_EQ(odd.probe, 21);
  EXPECT_EQ(odd.proximity, 0);
  // The pair stays in the list but is not rated by its neighbourhood, so its matched count remains
  // 0, while the ten regular seeds below get a positive one.
  EXPECT_EQ(odd.matched, 0);
  EXPECT_EQ(odd.gx, std::int16_t(base[21].x));
  for (std::size_t k = 0; k < 10; ++k) EXPECT_GT(m.Pairs()[k].matched, 0) << k;
}

TEST(MinutiaMatcher, RefusesCountsAboveTheSetLimitBeforeGrowing) {
  const std::vector<Case> cases = GenuineCases(1, 21);
  CMinutiaMatcher m(16);
  ASSERT_EQ(m.LoadGallery(cases[0].gallery), kMatchOk);
  const int capacity = m.Capacity();
  const float before = m.MatchLoaded(cases[0].genuine).score;
  // The buffer is as long as 2551 entries need, so its length fits the count and the count alone
  // is the reason to refuse it. The count is stored low byte first: 0xF7 and 0x09 make 2551.
  std::vector<std::uint8_t> huge(kSetHeaderSize + kSetEntrySize * 2551, 0);
  huge[18] = std::uint8_t(2551 & 0xFF), huge[19] = std::uint8_t(2551 >> 8);
  std::vector<std::uint8_t> negative(kSetHeaderSize, 0);
  // Both bytes 0xFF read as -1 in a signed 16-bit count, a value that would pass a check against
  // the upper limit alone.
  negative[18] = negative[19] = 0xFF;
  std::vector<std::uint8_t> shortRecord = cases[0].genuine;
  // One byte is missing from the last entry, while the count still claims the whole of it.
  shortRecord.resize(shortRecord.size() - 1);
  for (const auto* bad : {&huge, &negative, &shortRecord}) {
    EXPECT_EQ(m.LoadGallery(*bad), kMatchBadRecord);
    EXPECT_EQ(m.MatchLoaded(*bad).code, kMatchBadRecord);
    EXPECT_EQ(m.MatchPair(*bad, cases[0].genuine).code, kMatchBadRecord);
    // The first record is good here and only the probe is bad. MatchPair uses the same gallery
    // slot as LoadGallery, so both records have to be checked before either is loaded, or the last
    // check of this test would find another gallery.
    EXPECT_EQ(m.MatchPair(cases[0].genuine, *bad).code, kMatchBadRecord);
    EXPECT_EQ(m.MatchSeeded(*bad, {}).code, kMatchBadRecord);
    EXPECT_EQ(m.Capacity(), capacity);
  }
  EXPECT_EQ(m.MatchLoaded(cases[0].genuine).score, before);  // the gallery is untouched
}

TEST(MinutiaMatcher, MapsAboveTheirSizeAreRefused) {
  CMinutiaMatcher m;
  // More cells than the largest accepted map needs, so the refusals of 376 columns or rows come
  // from the side limit and not from a short buffer.
  const std::vector<std::uint8_t> cells(400 * 400, kGoodBlock);
  EXPECT_TRUE(m.SetMap(MapSide::kGallery, kMapSide, kMapSide, cells));
  EXPECT_EQ(m.Map(MapSide::kGallery).columns, kMapSide);
  EXPECT_FALSE(m.SetMap(MapSide::kGallery, 376, 10, cells));
  EXPECT_FALSE(m.SetMap(MapSide::kProbe, 10, 376, cells));
  EXPECT_FALSE(m.SetMap(MapSide::kProbe, 10, 10, std::span(cells).first(99)));
  // A refused map also drops the one set before it: the gallery had kMapSide columns and now has
  // 0, so a caller cannot go on with an old map by mistake.
  EXPECT_EQ(m.Map(MapSide::kGallery).columns, 0);
  EXPECT_EQ(m.Map(MapSide::kProbe).rows, 0);
  std::vector<SetEntry> wide(3);
  // At 8 pixels to a block, x 3010 needs 377 columns, more than the map can hold.
  wide[1].x = 3010, wide[2].y = 40;
  EXPECT_FALSE(m.SetHullMap(MapSide::kProbe, wide));
  EXPECT_EQ(m.Map(MapSide::kProbe).columns, 0);
  // Lookups stay inside the recorded columns: the next row's first block is not beside the last.
  ASSERT_TRUE(m.SetMap(MapSide::kGallery, 10, 2, cells));
  const BlockMapView map = m.Map(MapSide::kGallery);
  EXPECT_TRUE(map.Good(9, 0));
  EXPECT_FALSE(map.Good(10, 0));
  EXPECT_FALSE(map.Good(0, 2));
  EXPECT_FALSE(map.Good(-1, 0));
  // Exchanging swaps cells and sizes.
  const std::vector<std::uint8_t> unset(16, kUnsetBlock);
  ASSERT_TRUE(m.SetMap(MapSide::kProbe, 4, 4, unset));
  m.ExchangeMaps();
  EXPECT_EQ(m.Map(MapSide::kProbe).columns, 10);
  EXPECT_TRUE(m.Map(MapSide::kProbe).Good(9, 1));
  EXPECT_EQ(m.Map(MapSide::kGallery).columns, 4);
  EXPECT_FALSE(m.Map(MapSide::kGallery).Good(0, 0));
  // Maps survive growth of the work block.
  CMinutiaMatcher small(8);
  ASSERT_TRUE(small.SetMap(MapSide::kGallery, 10, 2, cells));
  ASSERT_EQ(small.EnsureCapacity(100, false), kMatchOk);
  EXPECT_TRUE(small.Map(MapSide::kGallery).Good(9, 1));
}

// Mutated records through load and the three match calls; time-bounded.
TEST(MinutiaMatcher, MutatedRecordsNeitherFaultNorHang) {
  const std::vector<Case> cases = GenuineCases(8, 33);
  // The fixed seed repeats the same sequence of rounds, but the time budget decides how many of
  // them are run.
  std::mt19937 rng(1234);
  CMinutiaMatcher m(64);
  WideSearch(m);
  // FINGER7_MATCH_FUZZ_SECONDS lengthens the run for a sanitizer build.
  const char* seconds = std::getenv("FINGER7_MATCH_FUZZ_SECONDS");
  const auto budget = std::chrono::milliseconds(seconds ? std::atoi(seconds) * 1000 : 1500);
  const auto start = std::chrono::steady_clock::now();
  int rounds = 0;
  // Runs until the budget is spent and at least 50 rounds are done, so a slow build still covers a
  // minimum.
  while (std::chrono::steady_clock::now() - start < budget || rounds < 50) {
    std::vector<std::uint8_t> a = cases[rng() % cases.size()].gallery, b = cases[rng() % cases.size()].genuine;
    for (auto* r : {&a, &b}) {
      const int count = (int(r->size()) - 20) / 108;
      for (int n = int(rng() % 12); n > 0; --n) {
        const std::size_t entry = 20 + 108 * (rng() % std::uint32_t(std::max(count, 1)));
        switch (rng() % 6) {
          // The high byte of the count is 0 at least two times in three, which keeps many counts
          // below 256 instead of having nearly all of them refused for their size.
          case 0: (*r)[18] = std::uint8_t(rng()), (*r)[19] = std::uint8_t(rng() % 3 == 0 ? rng() : 0); break;
          case 1: if (entry + 76 <= r->size()) (*r)[entry + 12 + rng() % 64] = std::uint8_t(rng()); break;
          case 2: if (entry + 108 <= r->size()) (*r)[entry + 76 + rng() % 32] = std::uint8_t(rng()); break;
          case 3: if (entry + 12 <= r->size()) (*r)[entry + rng() % 12] = std::uint8_t(rng()); break;
          case 4: (*r)[rng() % 20] = std::uint8_t(rng()); break;
          default: r->resize(r->size() - std::min<std::size_t>(r->size(), rng() % 200)); break;
        }
      }
    }
    std::vector<std::uint8_t> map(kMapCells);
    for (auto& c : map) c = rng() % 3 ? kGoodBlock : kUnsetBlock;
    // The sizes run from 0 to 399, so some calls exceed the side limit and are refused, which
    // leaves that side without a map for the matches below.
    m.SetMap(MapSide::kGallery, int(rng() % 400), int(rng() % 400), map);
    m.SetMap(MapSide::kProbe, int(rng() % 400), int(rng() % 400), map);
    m.MatchPair(a, b);
    m.LoadGallery(a);
    m.MatchLoaded(b);
    std::vector<SeedPair> seeds;
    // Seed numbers run from -5 to 134, so they fall below 1 as well as past the end of either
    // record.
    for (int k = int(rng() % 20); k > 0; --k) seeds.push_back({int(rng() % 140) - 5, int(rng() % 140) - 5});
    m.MatchSeeded(b, seeds);
    ++rounds;
  }
  std::printf("%d mutated rounds\n", rounds);
  // The return codes are not compared, since a mutated record may be accepted or refused; reaching
  // this point without a crash or a hang is what passes.
  SUCCEED();
}

}  // namespace
}  // namespace finger7

namespace finger7 {
namespace {

const std::string kSampleData = platform::testsupport::sampleData().string();

// Real minutiae: the sample record's fingers against moved copies of
// themselves and of each other, with hull maps as the context gives them.
TEST(MinutiaMatcherRealRecords, MovedCopiesScoreAboveOtherFingers) {
  SKIP_WITHOUT_SAMPLE_DATA(testing::SampleRecordPath(kSampleData));
  const std::vector<MinutiaSet> fingers = testing::SampleFingers(kSampleData);
  ASSERT_FALSE(fingers.empty()) << testing::SampleRecordPath(kSampleData);
  // With a single finger there would be no impostor scores, and the comparison at the end would
  // only be against 0.
  ASSERT_GE(fingers.size(), 2u);
  CMinutiaMatcher m;
  // 11 codes are 49.5 degrees, so the turns of 20 and -30 degrees below, 4.4 and 6.7 codes, lie
  // within the window.
  m.SetRotationWindow(11);
  m.SetTranslationLimit(492);
  for (std::size_t f = 0; f < fingers.size(); ++f) {
    const auto gallery = WriteMinutiaSet(fingers[f]);
    float lowestGenuine = 1e9f, highestImpostor = 0;
    // Each gallery finger meets the moved copies of all the fingers: copies of itself feed the
    // lowest genuine score and those of the others the highest impostor score.
    for (std::size_t g = 0; g < fingers.size(); ++g)
      for (auto [degrees, shift] : {std::pair(20.0, 15), std::pair(-30.0, -20)}) {
        const float score = MatchWithHulls(m, gallery, WriteMinutiaSet(testing::Moved(fingers[g], degrees, shift))).score;
        (g == f ? lowestGenuine : highestImpostor) = g == f ? std::min(lowestGenuine, score) : std::max(highestImpostor, score);
      }
    std::printf("finger %zu (%zu minutiae): lowest moved copy %.2f, highest other finger %.2f\n", f,
                fingers[f].entries.size(), lowestGenuine, highestImpostor);
    EXPECT_GT(lowestGenuine, highestImpostor) << "finger " << f;
  }
}

}  // namespace
}  // namespace finger7

namespace finger7 {
namespace {

TEST(MinutiaMatcherRealRecords, LatentScoresHighestAgainstItsExemplar) {
  const std::string transaction =
      platform::testsupport::sampleData("fingerprint/nist_an2k_samples/type-9-13-9-14-m1.an2").string();
  SKIP_WITHOUT_SAMPLE_DATA(transaction);
  SKIP_WITHOUT_SAMPLE_DATA(testing::SampleRecordPath(kSampleData));
  // Records 0 and 1 of the same transaction are the latent and its exemplar, so their match is the
  // mated one.
  const auto latent = testing::ExaminerRecord(transaction, 0), exemplar = testing::ExaminerRecord(transaction, 1);
  ASSERT_FALSE(latent.empty());
  ASSERT_FALSE(exemplar.empty());
  std::vector<std::vector<std::uint8_t>> others;
  for (const MinutiaSet& f : testing::SampleFingers(kSampleData)) others.push_back(WriteMinutiaSet(f));
  ASSERT_FALSE(others.empty()) << testing::SampleRecordPath(kSampleData);
  CMinutiaMatcher m;
  m.SetRotationWindow(11);
  m.SetTranslationLimit(492);
  // The latent is the probe in this match and in those against the other fingers, so the scores
  // compared differ only in the gallery.
  const float mated = MatchWithHulls(m, exemplar, latent).score;
  float highestOther = 0;
  for (const auto& other : others) highestOther = std::max(highestOther, MatchWithHulls(m, other, latent).score);
  std::printf("latent against its exemplar %.2f, against the sample's fingers at most %.2f\n", mated, highestOther);
  EXPECT_GT(mated, highestOther);
}

}  // namespace
}  // namespace finger7
