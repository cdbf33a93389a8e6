#include "finger7/MinutiaMatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "SyntheticSets.h"
#include "finger7/MatcherTables.h"
#include "finger7/MinutiaHullMask.h"

namespace finger7 {

// Reaches the matcher's steps and state for the cases that need them.
struct MinutiaMatcherTestAccess {
  CMinutiaMatcher& m;

  void Load(const std::vector<std::uint8_t>& gallery, const std::vector<std::uint8_t>& probe) {
    ASSERT_EQ(m.LoadGallery(gallery), kMatchOk);
    m.LoadSlot(probe, m.probeSlot_);
  }
  // Pass 1's candidate search as the match starts it.
  std::vector<MinutiaPair> PassOneCandidates() {
    m.NormaliseQualities(m.probeSlot_);
    m.ExpandProbe(true);
    m.selectionMode_ = m.params_.passOneSelection;
    m.align_.dx = m.align_.dy = 0;
    if (m.roiOn_) m.MarkRoiMinutiae();
    m.FindCandidatePairs(m.roiOn_, 0);
    auto pairs = m.Pairs();
    return {pairs.begin(), pairs.end()};
  }
  std::span<MinutiaPair> Pairs(int n) {
    std::fill_n(m.pairs_, n + 1, MinutiaPair{});
    return m.MutablePairs(n);
  }
  void Cluster(int pass) { m.ClusterPairs(pass); }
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

struct Case {
  std::vector<std::uint8_t> gallery, genuine;
  int rotation;
};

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
  m.SetRotationWindow(40);
  m.SetTranslationLimit(492);
}

TEST(MinutiaMatcher, SyntheticGenuineAboveEveryImpostor) {
  const std::vector<Case> cases = GenuineCases(200, 75);
  CMinutiaMatcher m;
  ASSERT_TRUE(m.Initialised());
  WideSearch(m);
  float lowestGenuine = 1e9f, highestImpostor = 0;
  int rotationMisses = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const MatchResult genuine = m.MatchPair(cases[k].gallery, cases[k].genuine);
    ASSERT_EQ(genuine.code, kMatchOk);
    const Alignment& a = m.Aligned();
    rotationMisses += std::abs(WrapDirection(a.passOneRotation + a.passTwoRotation - cases[k].rotation)) > 1;
    lowestGenuine = std::min(lowestGenuine, genuine.score);
    if (getenv("MATCH_DEBUG")) std::printf("case %zu rot %d n %zu: genuine %.1f rot %d+%d shift %d+%d seeds %d cons %d\n", k, cases[k].rotation, (cases[k].gallery.size()-20)/108, genuine.score, a.passOneRotation, a.passTwoRotation, a.passOneShift, a.passTwoShift, m.SeedCount(), m.ConsolidatedCount());
    const MatchResult impostor = m.MatchPair(cases[k].gallery, cases[(k + 1) % cases.size()].genuine);
    ASSERT_EQ(impostor.code, kMatchOk);
    highestImpostor = std::max(highestImpostor, impostor.score);
    if (getenv("MATCH_DEBUG")) std::printf("   impostor %.1f seeds %d cons %d\n", impostor.score, m.SeedCount(), m.ConsolidatedCount());
  }
  std::printf("lowest genuine %.2f, highest impostor %.2f, rotation misses %d\n", lowestGenuine, highestImpostor,
              rotationMisses);
  EXPECT_GT(lowestGenuine, highestImpostor);
  EXPECT_EQ(rotationMisses, 0);
}

}  // namespace
}  // namespace finger7
