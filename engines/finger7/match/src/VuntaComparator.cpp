/*
 * Compares one probe template with up to kGalleryFingers stored gallery templates and reports a
 * score, index pairs and an alignment. LoadGallery decodes the gallery sides; each Match then
 * decodes the probe, picks which side acts as reference and runs the comparison in one or two
 * directions. Raw bytes are kept beside the decoded sides, so a repeated input skips decoding.
 * Loading and matching share decoded_ and work_ and change members, so calls on one object must
 * not overlap.
 */
#include "finger7/VuntaComparator.h"

#include <algorithm>
#include <new>

#include "ComparatorWork.h"
#include "finger7/VuntaBody.h"

namespace finger7 {

namespace {

constexpr int kSmallCapacity = 256;
constexpr int kFullCapacity = 2551;
constexpr int kLeastLimit = 30;

}  // namespace

std::uint8_t FingerSlotWeight(int quality, int count, int good) {
  // Avoids dividing by zero in the share of good items below.
  if (count == 0) return 0;
  // Fewer than 32 good items scale the weight down further: quality 60, count 40 and good 16 give
  // 0.5 * 60 * 16 / 40 = 12.
  const double g = good < 32 ? double(good) / 32 : 1.0;
  return std::uint8_t(static_cast<long long>(g * quality * good / count) & 0xFF);
}

CCompar::CCompar(bool smallStart)
    : decoded_(std::make_unique<DecodedTemplate>()),
      work_(std::make_unique<ComparatorWork>(smallStart ? kSmallCapacity : kFullCapacity)) {}

CCompar::~CCompar() = default;

int CCompar::capacity() const { return work_->capacity(); }

bool CCompar::hasFinger(int row) const { return row >= 0 && row < kGalleryFingers && gallery_[std::size_t(row)]; }

const FingerDescriptor& CCompar::descriptor(int row) const {
  // Static, so the reference returned for an unloaded or out-of-range row stays valid.
  static const FingerDescriptor kEmpty{};
  return hasFinger(row) ? gallery_[std::size_t(row)]->descriptor : kEmpty;
}

void CCompar::FreeGallery() {
  for (int row = kGalleryFingers - 1; row >= 0; --row) {
    gallery_[std::size_t(row)].reset();
    galleryBytes_[std::size_t(row)].clear();
  }
}

bool CCompar::SameGallery(std::span<const std::span<const std::uint8_t>> fingers) const {
  for (std::size_t row = 0; row < std::size_t(kGalleryFingers); ++row) {
    // Rows beyond the end of the input count as empty, so a shorter list matches only if the
    // remaining rows are unloaded.
    const std::span<const std::uint8_t> given = row < fingers.size() ? fingers[row] : std::span<const std::uint8_t>{};
    if (given.empty() ? gallery_[row] != nullptr : !gallery_[row] || !std::ranges::equal(given, galleryBytes_[row]))
      return false;
  }
  return true;
}

// A gallery loaded again with the same bytes keeps its decoded sides; other
// bytes are decoded into the sides of the last gallery, for their buffers.
int CCompar::LoadGallery(std::span<const std::span<const std::uint8_t>> fingers) {
  if (SameGallery(fingers)) return 0;
  std::array<std::unique_ptr<ComparisonSide>, kGalleryFingers> reused;
  // The old sides move out before FreeGallery runs, which then has only the byte copies left to
  // clear.
  std::swap(reused, gallery_);
  FreeGallery();
  try {
    for (std::size_t row = 0; row < fingers.size() && row < std::size_t(kGalleryFingers); ++row) {
      if (fingers[row].empty()) continue;
      auto side = reused[row] ? std::move(reused[row]) : std::make_unique<ComparisonSide>();
      // On failure the earlier rows stay loaded, while this row and the later ones stay empty. The
      // same input then fails SameGallery and is decoded again.
      if (const int rc = LoadSide(fingers[row], *side, *decoded_); rc != 0) return rc;
      work_->Grow(side->count());
      gallery_[row] = std::move(side);
      galleryBytes_[row].assign(fingers[row].begin(), fingers[row].end());
    }
  } catch (const std::bad_alloc&) {
    return kAllocationFailed;
  }
  return 0;
}

bool CCompar::SameProbe(std::span<const std::uint8_t> probe) const {
  // Empty probeBytes_ means that no decoded probe can be reused, so an empty probe goes through
  // LoadSide on every call.
  return probe_ && !probeBytes_.empty() && std::ranges::equal(probe, probeBytes_);
}

int CCompar::Match(std::span<const std::uint8_t> probe, int translationLimit, int rotationLimit, int twoWayFlag,
                   int fingerRow, ComparatorResult& result, int& score) {
  // A row without a finger becomes a null side. MatchSide still loads the probe and reports its
  // errors, then returns 0 with a zero score.
  const ComparisonSide* gallery = hasFinger(fingerRow) ? gallery_[std::size_t(fingerRow)].get() : nullptr;
  return MatchSide(probe, gallery, translationLimit, rotationLimit, twoWayFlag, result, score);
}

int CCompar::Match(std::span<const std::uint8_t> probe, const ComparisonSide& gallery, int translationLimit,
                   int rotationLimit, int twoWayFlag, ComparatorResult& result, int& score) {
  return MatchSide(probe, &gallery, translationLimit, rotationLimit, twoWayFlag, result, score);
}

int CCompar::MatchSide(std::span<const std::uint8_t> probe, const ComparisonSide* gallerySide, int translationLimit,
                       int rotationLimit, int twoWayFlag, ComparatorResult& result, int& score) {
  result.score = 0;
  result.pairs.clear();
  score = 0;
  // Smaller limits are raised, so a caller passing 10 gets 30.
  translationLimit = std::max(translationLimit, kLeastLimit);
  rotationLimit = std::max(rotationLimit, kLeastLimit);
  try {
    if (const int rc = LoadProbe(probe); rc != 0) return rc;
    work_->Grow(probe_->count());
    if (!gallerySide) return 0;
    // Needed even though LoadGallery does the same, because a side handed in by the caller never
    // passed through there.
    work_->Grow(gallerySide->count());
    const ComparisonSide& gallery = *gallerySide;
    const ComparatorSwitches& sw = switches_;
    bool probeIsReference = ProbeIsReference(gallery);
    // Done once for both directions, so the second one has to beat the score of the first.
    work_->ResetBest();
    MatchDirection(gallery, probeIsReference, translationLimit, rotationLimit, true, result);
    // With roiOn the probe must remain the reference, so the roles are not exchanged for a second
    // run.
    if (twoWayFlag == kTwoWay && !sw.roiOn && !sw.latentSwitch) {
      probeIsReference = !probeIsReference;
      work_->SwapBestRoles();
      MatchDirection(gallery, probeIsReference, translationLimit, rotationLimit, false, result);
    }
    score = work_->bestScore();
  } catch (const std::bad_alloc&) {
    return kAllocationFailed;
  }
  return 0;
}

int CCompar::LoadProbe(std::span<const std::uint8_t> probe) {
  if (SameProbe(probe)) return 0;
  if (!probe_) probe_ = std::make_unique<ComparisonSide>();
  // Cleared before decoding, which overwrites probe_; after a failure the old bytes can't vouch
  // for a half-changed side.
  probeBytes_.clear();
  if (const int rc = LoadSide(probe, *probe_, *decoded_); rc != 0) return rc;
  probeBytes_.assign(probe.begin(), probe.end());
  return 0;
}

bool CCompar::ProbeIsReference(const ComparisonSide& gallery) const {
  const ComparatorSwitches& sw = switches_;
  const int probeWeight = probe_->descriptor[descriptor::kQuality] + probe_->count();
  const int galleryWeight = gallery.descriptor[descriptor::kQuality] + gallery.count();
  // Equal weights favour the probe: quality 60 with count 40 ties with quality 70 with count 30.
  return sw.roiOn || probeWeight >= galleryWeight || (sw.modeOneSwitch && !sw.reverseLatentSwitch);
}

void CCompar::MatchDirection(const ComparisonSide& gallery, bool probeIsReference, int translationLimit,
                             int rotationLimit, bool first, ComparatorResult& result) {
  const ComparatorSwitches& sw = switches_;
  const ComparisonSide& moving = probeIsReference ? gallery : *probe_;
  const ComparisonSide& reference = probeIsReference ? *probe_ : gallery;
  const AlignmentHypothesis plain =
      ComparatorWork::PlainHypothesis(moving, reference, translationLimit, rotationLimit, sw.useAngleOffset != 0);
  const int before = work_->bestScore();
  work_->RunDirection(moving, reference, sw, plain, first);
  // Writes only a positive score that this run improved. If the first run reached 120 and the
  // second finds 110, the pairs and alignment of the first remain.
  if (work_->bestScore() > std::max(before, 0) && work_->bestScore() > result.score)
    WriteResult(probeIsReference, result);
}

void CCompar::WriteResult(bool probeIsReference, ComparatorResult& result) {
  result.score = work_->bestScore();
  result.pairs.clear();
  for (const BestPair& p : work_->bestPairs()) {
    if (int(result.pairs.size()) >= kMaxResultPairs) break;
    // Pairs are stored gallery index first, whichever side was moving.
    const int galleryIndex = probeIsReference ? p.moving : p.reference;
    const int probeIndex = probeIsReference ? p.reference : p.moving;
    result.pairs.push_back({std::int16_t(galleryIndex), std::int16_t(probeIndex)});
  }
  const CorrespondenceAlignment& a = work_->bestAlignment();
  if (!probeIsReference) {
    alignment_ = {a.rotation, int(a.movingX), int(a.movingY), int(a.referenceX), int(a.referenceY)};
  } else {
    // The alignment is kept with the probe as the moving side, so here it is inverted: the points
    // change places and a rotation of 30 becomes 330. Zero is handled apart to stay 0, not 360.
    alignment_ = {a.rotation == 0 ? 0 : 360 - a.rotation, int(a.referenceX), int(a.referenceY), int(a.movingX),
                  int(a.movingY)};
  }
}

}  // namespace finger7
