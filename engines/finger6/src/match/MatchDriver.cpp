// Load and match entries of the minutia matcher: the per-finger table, the
// side choice, both passes and the refinement.
#include "finger6/match/CCompar.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace finger6 {

// Each payload is decoded and prepared in sideA, which serves as scratch space, and the finished
// table is then copied into the finger's heap block, so earlier contents of sideA are lost. The
// finger count is set only after the whole loop succeeds; a failing payload ends the load with its
// code. matchGalleryAgainstProbe refuses to run unless the count equals kProbeFingers.
int CCompar::loadProbeFingers(const std::array<std::span<const std::uint8_t>, kProbeFingers>& fingers) {
  releaseFingerBlocks();
  for (int k = 0; k < kProbeFingers; ++k) {
    const std::span<const std::uint8_t> payload = fingers[static_cast<std::size_t>(k)];
    // A finger without data is skipped, not treated as an error. It gets no block here, and
    // restore then gives an empty table for it.
    if (payload.data() == nullptr) continue;
    FingerEntry& entry = finger(k);
    if (int code = buildSingularRecord(payload, entry.record); code != 0) return code;
    if (int code = buildMinutiaTable(payload, entry.record, sideA.table, decoding_); code != 0) return code;
    sideA.record = entry.record;
    // Preparing before the copy below means the stored table already holds its masks and
    // statistics, so restoring a finger needs no recomputation.
    finger6::prepareSideA(sideA.record, sideA.table);
    entry.block.reset(new (std::nothrow) FingerBlock{});
    if (!entry.block) return kNoMemory;
    entry.block->side = sideA.table;
  }
  setFingerCount(kProbeFingers);
  return 0;
}

// Without a block only the count is cleared; the other arrays keep their old contents, so readers
// must stay below table.count.
void CCompar::restore(int k, ComparisonSide& side) {
  const FingerEntry& entry = finger(k);
  side.record = entry.record;
  if (entry.block) side.table = entry.block->side;
  else side.table.count = 0;
}

void CCompar::restoreFingerToSideA(int k) { restore(k, sideA); }

void CCompar::restoreFingerToSideB(int k) {
  // The table assignment inside restore overwrites f and g, hence they are held across it. The
  // density is not held and does come from the finger when it has a block.
  const float f = sideB.table.f, g = sideB.table.g;
  restore(k, sideB);
  sideB.table.f = f, sideB.table.g = g;  // only side A takes the finger's statistics
}

// The starting alignment is a plain shift that puts side A's centre on side B's, with no turn and
// scale 1. It reads both records and stage.D and stage.T, so it must run after the sides are
// placed and the tolerances set, and again after an exchange.
void CCompar::setUpHypothesis() {
  AlignmentHypothesis& h = hypotheses[0];
  h = AlignmentHypothesis{sideA.record[sr::kCentreX], sideA.record[sr::kCentreY], sideB.record[sr::kCentreX],
                          sideB.record[sr::kCentreY], 0, 1.0f, stage.D, stage.T};
  hypothesisCount = 1, currentHypothesis = 0;
  stage.scale = 1.0f, stage.R = 0;
  // A ridge period of 85 gives 425 / 8 = 53.
  stage.radialSlack = (5 * sideB.record[sr::kRidgePeriod]) / 8;
  stage.directionSlack = 35, stage.pairDirectionSlack = 38;
}

// Returns the better score of at most two passes, or a nonzero code when the finger table is not
// loaded or the gallery cannot be prepared. The outcome is emptied first, so early returns leave
// no old pairs in it.
int CCompar::matchGalleryAgainstProbe(std::span<const std::uint8_t> gallery, std::int32_t D, std::int32_t T,
                                      std::int32_t target, int k, MatchOutcome& outcome) {
  outcome.score = 0, outcome.pairCount = 0;
  if (fingerCount() != kProbeFingers || k < 0 || k >= kProbeFingers) return kNotLoaded;
  // The value 2 forces the fast pairing; with 1, runStages decides by quality and minutia count.
  stage.speedWord = speed_ == 2 ? 2 : 1;
  stage.stageMode = 5;
  stage.D = std::max(D, 30), stage.T = std::max(T, 30);

  // The template of more minutiae and higher quality goes to side B.
  if (int code = prepare(gallery, sideB); code != 0) return code;
  const FingerEntry& entry = finger(k);
  // The comparison is strict, so on a tie the gallery stays on side B. A gallery with 60 + 30 = 90
  // against a finger with 70 + 35 = 105 goes to side A.
  bool galleryOnA = sideB.record[sr::kQuality] + sideB.record[sr::kMinutiaCount] <
                    entry.record[sr::kQuality] + entry.record[sr::kMinutiaCount];
  auto placeGallery = [&](bool onA) {
    if (onA) {
      // The gallery was decoded into side B, so it has to be copied out before the finger
      // overwrites that side.
      sideA = sideB;
      restoreFingerToSideB(k);
    } else {
      restoreFingerToSideA(k);
    }
    // Only side B needs these lists, as collectNeighbourCorrespondences walks the occupied slots
    // of side B and looks up the matching slot on side A.
    buildOccupiedLists(sideB.table);
  };
  // The gallery is prepared while still in side B's storage but for the side it will take: side A
  // needs statistics as well as masks, side B only masks.
  if (galleryOnA) {
    finger6::prepareSideA(sideB.record, sideB.table);
  } else {
    finger6::prepareSideB(sideB.record, sideB.table);
  }
  placeGallery(galleryOnA);

  // Pairs are reported with the finger's minutia first and the gallery's second, whichever side
  // each is on. galleryOnA is captured by reference, so the flip before the second pass also turns
  // the order here.
  auto fillOutcome = [&] {
    outcome.score = stage.matchScore;
    outcome.pairCount = std::min(bestPairs.extended, MatchOutcome::kMaxPairs);
    for (int p = 0; p < outcome.pairCount; ++p) {
      const ScoredPair& pair = bestPairs.pairs[static_cast<std::size_t>(p)];
      outcome.pairs[static_cast<std::size_t>(p)] =
          galleryOnA ? std::array<std::uint8_t, 2>{pair.b, pair.a} : std::array<std::uint8_t, 2>{pair.a, pair.b};
    }
  };
  stage.matchScore = 0;
  setUpHypothesis();
  runStages();
  refineMatch();
  if (stage.matchScore > 0) fillOutcome();
  const std::int32_t first = stage.matchScore;
  // With a target of 100 a first score of 85 leads to a second pass. Without a target, one pass is
  // enough for a score of 0 or of 180 and more.
  if (target > 0 ? first >= target : (first < 1 || first >= 180)) return first;

  // Second pass with the sides exchanged; only a higher score replaces the first.
  if (galleryOnA) {
    // The gallery moves to side B first, because the restore on the next line overwrites side A.
    sideB = sideA;
    restoreFingerToSideA(k);
  } else {
    sideA = sideB;
    restoreFingerToSideB(k);
    // Prepared for side B, the gallery has no statistics of its own: without
    // these side A would read whatever an earlier match left in side B.
    setSideStatistics(sideA.table);
  }
  galleryOnA = !galleryOnA;
  buildOccupiedLists(sideB.table);
  setUpHypothesis();
  runStages();
  refineMatch();
  // The score is not cleared between the passes, and growPairings replaces it only with a higher
  // one. It therefore exceeds the first just when the second pass improved on it, and the value
  // returned is the higher of the two.
  if (stage.matchScore > first) fillOutcome();
  return stage.matchScore;
}

// Carries side A into side B's frame, resets the stage settings from the current hypothesis and
// then picks the fast or the slow pairing. Results are left in stage.matchScore and bestPairs; a
// negative code ends the slow path before any growth.
int CCompar::runStages() {
  const AlignmentHypothesis& h = hypotheses[static_cast<std::size_t>(currentHypothesis)];
  const MinutiaTable &A = sideA.table, &B = sideB.table;
  // Without a turn and with a scale near 1 a shift is enough, which avoids the rounding of the
  // polar route in transformSideA. A scale such as 1.05 is then ignored.
  if (h.rotation == 0 && h.scale > 0.9f && h.scale < 1.1f) {
    const std::int32_t dx = h.centreBX - h.centreAX, dy = h.centreBY - h.centreAY;
    for (int i = 0; i < A.count; ++i) {
      alignedA.x[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(A.x[i] + dx);
      alignedA.y[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(A.y[i] + dy);
      alignedA.direction[static_cast<std::size_t>(i)] = A.direction[i];
    }
  } else {
    transformSideA(h, A, alignedA);
  }
  stage.radialSlack = (5 * sideB.record[sr::kRidgePeriod]) / 8;
  stage.R = 0;
  stage.D = h.distanceTolerance, stage.T = h.directionTolerance;
  stage.keep = stage.maskFlag = true;
  stage.stageKind = sideA.record[sr::kKind] == 72 || sideB.record[sr::kKind] == 72 ? 72 : 73;

  const std::int32_t qA = sideA.record[sr::kQuality], qB = sideB.record[sr::kQuality];
  const std::int32_t nA = A.count, nB = B.count;
  auto both = [&](std::int32_t n, std::int32_t q, bool inclusive) {
    return inclusive ? (nA >= n && nB >= n && qA >= q && qB >= q) : (nA > n && nB > n && qA > q && qB > q);
  };
  // The fewer the minutiae, the higher the quality asked for. With 25 and 27 minutiae, qualities
  // of 66 and 68 pass the first count test; with 24 on one side they do not. The last test is
  // inclusive, so 29 minutiae at quality 59 pass.
  const bool fast = stage.speedWord == 2 ||
                    (stage.speedWord == 1 && ((qA > 70 && qB > 70) || both(24, 65, false) || both(26, 62, false) ||
                                              both(29, 59, true)));
  if (fast) return fastPairings();
  stage.seedLimit = 6;
  if (int code = collectWindowCandidates(); code < 0) return code;
  if (int code = scoreAlignedCandidates(sides(), stageContext(), h, false, candidates, evidence); code < 0) return code;
  return growPairings();
}

int CCompar::collectWindowCandidates() {
  const AlignmentHypothesis& h = hypotheses[static_cast<std::size_t>(currentHypothesis)];
  const MinutiaTable &A = sideA.table, &B = sideB.table;
  // The window is at least 40 wide to each side, even when the hypothesis has a smaller tolerance.
  const std::int32_t W = std::max(h.distanceTolerance, 40);
  candidates.clear();
  evidence.clear();
  for (auto& row : matrix) row.fill(0);
  std::array<CoverageEntry, kMaxSideMinutiae> coverage{};
  for (int i = 0; i < A.count; ++i) {
    candidates.begin(i);
    for (int j = 0; j < B.count; ++j) {
      const std::int32_t dx = B.x[j] - alignedA.x[static_cast<std::size_t>(i)], dy = B.y[j] - alignedA.y[static_cast<std::size_t>(i)];
      // Folds the difference to 0..180, so directions 350 and 10 are 20 apart, not 340.
      std::int32_t d = std::abs(B.direction[j] - alignedA.direction[static_cast<std::size_t>(i)]) % 360;
      if (d > 180) d = 360 - d;
      if (std::abs(dx) > W || std::abs(dy) > W || d > h.directionTolerance) continue;
      // Closer pairs are stronger while W is below 100: with W = 40 a distance of 25 gives 80 - 25
      // = 55. From W = 100 up, every pair in the window gets 100.
      candidates.append(i, j, static_cast<std::int16_t>(2 * W < 200 ? 2 * W - approxDistance(dx, dy) : 100));
      // addEvidenceSupport later drops evidence whose own pair is not marked here.
      matrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 1;
    }
    coverage[static_cast<std::size_t>(i)] = CoverageEntry{candidates.count(i), A.weight[i], alignedA.x[static_cast<std::size_t>(i)],
                                                          alignedA.y[static_cast<std::size_t>(i)]};
  }
  const PrintMask maskB{B.mask, B.maskWidth * 8, B.maskHeight * 8};
  return checkCoverage(W, std::span<const CoverageEntry>(coverage.data(), static_cast<std::size_t>(A.count)), maskB);
}

// Refits the hypothesis to the best pairs and grows once more by the slow path, for scores of 50
// to 159. Since growPairings only replaces a lower score, this cannot reduce the result. It
// overwrites hypotheses[0], so a further pass needs setUpHypothesis first.
void CCompar::refineMatch() {
  if (stage.matchScore < 50 || stage.matchScore >= 160) return;
  stage.maskFlag = false;
  std::array<MinutiaPair, kMaxSideMinutiae> pairs{};
  const int n = bestPairs.extended;
  for (int k = 0; k < n; ++k) pairs[static_cast<std::size_t>(k)] = {bestPairs.pairs[static_cast<std::size_t>(k)].a, bestPairs.pairs[static_cast<std::size_t>(k)].b};
  if (n == 0) return;
  estimateAlignmentFromPairs(std::span<const MinutiaPair>(pairs.data(), static_cast<std::size_t>(n)), sideA.table, sideB.table,
                             sideA.record[sr::kRidgePeriod], sideB.record[sr::kRidgePeriod], hypotheses[0]);
  currentHypothesis = 0;
  transformSideA(hypotheses[0], sideA.table, alignedA);
  stage.relax = false;
  stage.seedLimit = 6;
  const AlignmentHypothesis& h = hypotheses[0];
  evidence.clear();
  if (collectAlignedCandidates(h, sideA.table, alignedA, sideB.table, sideB.record[sr::kRidgePeriod], candidates, matrix) < 0) return;
  if (scoreAlignedCandidates(sides(), stageContext(), h, false, candidates, evidence) < 0) return;
  growPairings();
}

}  // namespace finger6
