// The matcher's building blocks on templates extracted from the card's real
// prints: a template against itself, and against the template of its print
// turned and moved. One print in the normal suite; all of the card with
// FINGER6_ALL_REAL_PRINTS=1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Extraction.h"
#include "RealPrints.h"
#include "finger6/match/CCompar.h"

namespace finger6 {
namespace {

namespace fs = std::filesystem;

const fs::path kCard = test::kPrints / "nist_an2k_samples/tpcard_extracted";

std::vector<std::string> CardPrints() {
  if (!test::AllRealPrints()) return {"fgp07_L_index_rolled"};
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(kCard))
    if (e.path().extension() == ".wsq") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The print's template, or nothing when extraction fails (the slap is too large).
std::vector<std::uint8_t> Payload(const test::Grey& g) {
  const test::ExtractionResult r = test::ExtractBody(test::GreyDib(g.width, g.height, g.pixels));
  return r.code == 0 ? r.payload : std::vector<std::uint8_t>{};
}

// The card print's template, extracted once for both tests.
const std::vector<std::uint8_t>& CardPayload(const std::string& name) {
  static std::map<std::string, std::vector<std::uint8_t>> extracted;
  auto it = extracted.find(name);
  if (it == extracted.end()) it = extracted.emplace(name, Payload(test::ReadWsq(kCard / (name + ".wsq")))).first;
  return it->second;
}

// The stage values of a kind-73 comparison on these sides.
PairContext Stage(const CCompar& c) {
  PairContext p;
  p.tol = c.sideB.record[sr::kRidgePeriod] * 5 / 8;
  p.ta = 35;
  p.stageKind = (c.sideA.record[sr::kKind] == 72 || c.sideB.record[sr::kKind] == 72) ? 72 : 73;
  p.maskFlag = true;
  return p;
}

int Median(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The agreement ratio of `pairs` as an assignment, each pair compared in the
// identity order or the rows its kinds call for.
AgreementSummary AgreementOf(CCompar& c, const std::vector<MinutiaPair>& pairs) {
  c.assignment.clear();
  for (const auto& [i, j] : pairs) c.assignment.partnerOfA[i] = j, c.assignment.partnerOfB[j] = i;
  c.agreementCount = 0;
  for (const auto& [i, j] : pairs) {
    PairContext p = Stage(c);
    p.i = i, p.j = j;
    const bool kindA = c.sideA.table.kind[i] != 0, kindB = c.sideB.table.kind[j] != 0;
    const int row = kindA == kindB ? kIdentityOrder : (kindA ? 0 : 2);
    const AssignedResult r = compareNeighboursAssigned(c.sides(), p, c.assignment, row);
    for (int e = 0; e < r.entryCount && c.agreementCount < CCompar::kMaxAgreementEntries; ++e)
      c.agreements[std::size_t(c.agreementCount++)] = r.entries[std::size_t(e)];
  }
  return summariseAgreements(std::span<AgreementEntry>(c.agreements.data(), std::size_t(c.agreementCount)),
                             c.pairingLabels, c.sideA.table.count);
}

TEST(Finger6MatcherRealPrints, TemplateAgainstItself) {
  SKIP_WITHOUT_SAMPLE_DATA(kCard);
  for (const std::string& name : CardPrints()) {
    const std::vector<std::uint8_t>& payload = CardPayload(name);
    if (payload.empty()) {
      std::printf("%s: not extracted\n", name.c_str());
      continue;
    }
    auto c = std::make_unique<CCompar>();
    ASSERT_EQ(c->prepareSideA(payload), 0) << name;
    ASSERT_EQ(c->prepareSideB(payload), 0) << name;
    const MinutiaTable &A = c->sideA.table, &B = c->sideB.table;
    ASSERT_EQ(A.count, B.count);
    ASSERT_GE(A.count, 20) << name;
    std::vector<MinutiaPair> self;
    for (int i = 0; i < A.count; ++i) self.push_back({std::uint8_t(i), std::uint8_t(i)});
    estimateAlignmentFromPairs(self, A, B, c->sideA.record[sr::kRidgePeriod], c->sideB.record[sr::kRidgePeriod],
                               c->hypotheses[0]);
    const AlignmentHypothesis& h = c->hypotheses[0];
    EXPECT_EQ(h.rotation, 0) << name;
    EXPECT_EQ(h.scale, 1.0f) << name;
    transformSideA(h, A, c->alignedA);

    // A pair of weighted minutiae with weighted neighbours meets no miss, and
    // finds itself when it passes the mask test. (A neighbour pair whose four
    // weights are all 0 has weight 0: a miss.)
    const PairContext stage = Stage(*c);
    EXPECT_EQ(scoreAllCandidates(c->sides(), c->matrix, stage, c->candidates, c->evidence), 0) << name;
    int weighted = 0, passing = 0, own = 0, misses = 0;
    for (int i = 0; i < A.count; ++i) {
      bool allWeighted = A.weight[i] > 0;
      for (int k = 0; k < A.slotCount[i]; ++k)
        allWeighted &= A.slotType[i][k] == 0 || A.slotIndex[i][k] >= A.count || A.weight[A.slotIndex[i][k]] > 0;
      if (!allWeighted) continue;
      ++weighted;
      PairContext p = stage;
      p.i = p.j = i;
      int row = 0;
      misses += compareUnderBestOrder(c->sides(), p, SlotWalk::AllSlots, row).misses;
      if (!passesMaskAgreement(c->sides(), i, i)) continue;
      ++passing;
      own += c->matrix[std::size_t(i)][std::size_t(i)];
    }
    EXPECT_EQ(misses, 0) << name;
    EXPECT_EQ(own, passing) << name;
    EXPECT_GE(passing * 10, A.count * 8) << name;

    // Itself is the best possible assignment.
    const AgreementSummary s = AgreementOf(*c, self);
    EXPECT_EQ(s.negatives, 0) << name;
    EXPECT_EQ(s.ridgeDifference, 0) << name;
    std::printf("%s against itself: %d minutiae, %d weighted with weighted neighbours, %d of them pass the mask "
                "test, %d their own candidate; %d evidence entries; agreement ratio %.3f\n",
                name.c_str(), A.count, weighted, passing, own, c->evidence.size(), s.ratio);
  }
}

TEST(Finger6MatcherRealPrints, TemplateAgainstItsPrintTurnedAndMoved) {
  SKIP_WITHOUT_SAMPLE_DATA(kCard);
  const double degrees = 20;
  const int shift = 30;
  for (const std::string& name : CardPrints()) {
    const std::vector<std::uint8_t>& payload = CardPayload(name);
    if (payload.empty()) {
      std::printf("%s: not extracted\n", name.c_str());
      continue;
    }
    auto c = std::make_unique<CCompar>();
    ASSERT_EQ(c->prepareSideA(payload), 0) << name;
    const test::Grey print = test::ReadWsq(kCard / (name + ".wsq"));
    ASSERT_EQ(c->prepareSideB(Payload(test::Moved(print, degrees, shift))), 0) << name;
    const MinutiaTable &A = c->sideA.table, &B = c->sideB.table;

    // The true pairs: a minutia of B within 8 px of where the turn puts one of A.
    std::vector<MinutiaPair> truth;
    const double cs = std::cos(degrees * M_PI / 180), sn = std::sin(degrees * M_PI / 180);
    const double cx = print.width / 2.0, cy = print.height / 2.0;
    for (int i = 0; i < A.count; ++i) {
      const double ux = A.x[i] - cx, uy = A.y[i] - cy;
      const double px = cx + shift + cs * ux - sn * uy, py = cy + shift + sn * ux + cs * uy;
      int best = -1;
      double bestDistance = 8;
      for (int j = 0; j < B.count; ++j)
        if (std::hypot(B.x[j] - px, B.y[j] - py) <= bestDistance) best = j, bestDistance = std::hypot(B.x[j] - px, B.y[j] - py);
      if (best >= 0) truth.push_back({std::uint8_t(i), std::uint8_t(best)});
    }
    ASSERT_GE(truth.size() * 2, std::size_t(A.count)) << name;

    // The estimate from the true pairs.
    AlignmentHypothesis& h = c->hypotheses[0];
    estimateAlignmentFromPairs(truth, A, B, c->sideA.record[sr::kRidgePeriod], c->sideB.record[sr::kRidgePeriod], h);
    EXPECT_NEAR(h.rotation, degrees, 2) << name;
    EXPECT_NEAR(h.scale, 1.0, 0.03) << name;
    transformSideA(h, A, c->alignedA);

    // Candidates by place under the estimate, and by neighbour structure alone.
    EXPECT_EQ(collectAlignedCandidates(h, A, c->alignedA, B, c->sideB.record[sr::kRidgePeriod], c->candidates,
                                       c->matrix),
              0)
        << name;
    int byPlace = 0, rescored = 0, byNeighbours = 0;
    for (const auto& [i, j] : truth) byPlace += c->matrix[i][j];
    // Re-scored by their neighbours, the true pairs mostly stay.
    c->evidence.clear();
    EXPECT_EQ(scoreAlignedCandidates(c->sides(), Stage(*c), h, true, c->candidates, c->evidence), 0) << name;
    for (const auto& [i, j] : truth)
      for (int k = 0; k < c->candidates.count(i); ++k) rescored += c->candidates.at(i, k).index == j;
    EXPECT_EQ(scoreAllCandidates(c->sides(), c->matrix, Stage(*c), c->candidates, c->evidence), 0) << name;
    for (const auto& [i, j] : truth) byNeighbours += c->matrix[i][j];
    EXPECT_GE(byPlace * 100, int(truth.size()) * 90) << name;
    EXPECT_GE(byNeighbours * 100, int(truth.size()) * 80) << name;
    EXPECT_GE(rescored * 100, int(truth.size()) * 80) << name;

    // Evidence of the true pairs points at true pairs.
    int supportTrue = 0;
    for (const auto& [i, j] : truth) pairEvidence(c->sides(), Stage(*c), i, j, c->evidence, c->running, c->support);
    for (int k = 0; k < c->support.count; ++k)
      supportTrue += std::find(truth.begin(), truth.end(), MinutiaPair{c->support.entries[std::size_t(k)].a,
                                                                       c->support.entries[std::size_t(k)].b}) != truth.end();
    EXPECT_GE(supportTrue * 10, c->support.count * 7) << name;

    // The true assignment agrees better than the same partners shifted by one.
    const AgreementSummary right = AgreementOf(*c, truth);
    std::vector<MinutiaPair> wrong = truth;
    for (std::size_t k = 0; k < wrong.size(); ++k) wrong[k].second = truth[(k + 1) % truth.size()].second;
    const AgreementSummary shifted = AgreementOf(*c, wrong);
    EXPECT_GT(right.ratio, shifted.ratio + 0.5f) << name;

    // The running alignment of the true pairs: side A carried into B, and B's points carried back.
    for (const auto& [i, j] : truth) c->running.acceptPair(i, j, c->alignedA, B);
    const float scale = c->running.refineAlignment(true, true, c->alignedA, A.count, B, c->refinedA);
    std::vector<int> forward, back;
    for (const auto& [i, j] : truth) {
      forward.push_back(int(std::hypot(c->refinedA.x[i] - B.x[j], c->refinedA.y[i] - B.y[j])));
      const PlanePoint p = transformPoint(c->running, h, B.x[j], B.y[j]);
      back.push_back(int(std::hypot(p.x - A.x[i], p.y - A.y[i])));
    }
    EXPECT_NEAR(scale, 1.0, 0.03) << name;
    EXPECT_LE(Median(forward), 6) << name;
    EXPECT_LE(Median(back), 8) << name;
    std::printf("%s turned %g and moved %d px: A %d, B %d, %zu true pairs; rotation %d, scale %.3f; true pairs among "
                "candidates by place %d, kept when re-scored %d, by neighbours %d; support %d of %d true; agreement %.3f against %.3f "
                "shifted; refined error median %d px, back %d px\n",
                name.c_str(), degrees, shift, A.count, B.count, truth.size(), h.rotation, h.scale, byPlace,
                rescored, byNeighbours, supportTrue, c->support.count, right.ratio, shifted.ratio, Median(forward),
                Median(back));
  }
}

}  // namespace
}  // namespace finger6
