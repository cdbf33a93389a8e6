/*
 * Owns the matcher's memory and the state around a match: loading gallery and probe records,
 * preparing the gallery, and keeping the region and the block maps. The working arrays are carved
 * from a single zeroed block, which is replaced by a larger one when a record needs more room. A
 * gallery is loaded, shifted, normalised and indexed by direction before a probe can be matched
 * against it. It can then serve many probes, while the probe slot is loaded afresh for each match.
 * Entry points check the record and the capacity first and report failures as status codes.
 */
#include "finger7/MinutiaMatcher.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "finger7/ByteFields.h"
#include "finger7/MatcherTables.h"
#include "finger7/MinutiaHullMask.h"

namespace finger7 {

namespace {

// Codes up to 80 are real directions or their mirrored copies; 81 is the stop mark that
// BuildDirectionIndex sets.
constexpr int kBucketCodes = 162;  // -80..81


// Offsets of the arrays carved from one work block, each aligned for its type.
struct BlockLayout {
  std::size_t heads, next, gallery, galleryRecords, probeRecords, pairs, probe, supportList, supports, rotations,
      galleryUsed, probeUsed, roiMarks, proximity, probeMap, galleryMap, size;

  explicit BlockLayout(std::size_t n) {
    std::size_t at = 0;
    auto place = [&](std::size_t count, std::size_t unit, std::size_t align) {
      // Rounds the offset up to the alignment: at = 10 with align 4 becomes 12. The order of the
      // place calls below fixes the order in the block.
      at = (at + align - 1) / align * align;
      const std::size_t start = at;
      at += count * unit;
      return start;
    };
    heads = place(kBucketCodes, sizeof(std::int32_t), alignof(std::int32_t));
    next = place(kBucketCodes, sizeof(std::int16_t), alignof(std::int16_t));
    gallery = place(n, sizeof(GalleryMinutia), alignof(GalleryMinutia));
    galleryRecords = place(n, sizeof(SetEntry), alignof(SetEntry));
    probeRecords = place(n, sizeof(SetEntry), alignof(SetEntry));
    // Pairs are numbered from 1 and the writers here stop at pairLimit_ - 1, which is n + 49. The
    // extra room also covers unused slot 0 and the clearing of pairLimit_ + 1 entries.
    pairs = place(n + 52, sizeof(MinutiaPair), alignof(MinutiaPair));
    probe = place(n, sizeof(ProbeMinutia), alignof(ProbeMinutia));
    supportList = place(n + 50, 2 * sizeof(std::int32_t), alignof(std::int32_t));
    supports = place(n + 50, sizeof(std::int32_t), alignof(std::int32_t));
    rotations = place(n + 52, sizeof(std::int16_t), alignof(std::int16_t));
    galleryUsed = place(n + 1, sizeof(std::int16_t), alignof(std::int16_t));
    probeUsed = place(n + 1, sizeof(std::int16_t), alignof(std::int16_t));
    roiMarks = place(n + 1, 1, 1);
    proximity = place(n + 1, 3 * sizeof(std::int16_t), alignof(std::int16_t));
    probeMap = place(kMapCells, 1, 1);
    galleryMap = place(kMapCells, 1, 1);
    // Places nothing; it only rounds the total up to a multiple of 64.
    size = place(0, 1, 64);
  }
};

template <typename T>
T* At(void* block, std::size_t offset) {
  return reinterpret_cast<T*>(static_cast<std::uint8_t*>(block) + offset);
}

// The count of a record, or -1 when it is refused.
int RecordCount(std::span<const std::uint8_t> record) {
  // The header length is tested before the count is read from it, and the count before it enters
  // the size product. Bytes after the last entry are accepted.
  if (record.size() < kSetHeaderSize) return -1;
  const int count = ReadI16(record.data() + 18);
  if (count < 0 || count > kMaxSetMinutiae) return -1;
  if (record.size() < kSetHeaderSize + kSetEntrySize * std::size_t(count)) return -1;
  return count;
}

void FillNeighbours(const SetEntry& e, int count, std::array<SectorEntry, kNeighbourSlots>& out) {
  for (std::size_t s = 0; s < kNeighbourSlots; ++s) {
    // The word packs distance, ridge count, direction and signed offset from the low byte up:
    // 0xFF28030C gives distance 12, ridge 3, direction 40 and offset -1. A ridge of 0 or an index
    // outside the record makes the sector empty.
    const std::uint32_t word = e.words[s];
    SectorEntry n;
    n.ridge = std::int16_t((word >> 8) & 0xFF);
    if (n.ridge != 0 && e.indices[s] >= 0 && e.indices[s] < count) {
      n.index = e.indices[s];
      n.distance = std::int16_t(word & 0xFF);
      n.direction = std::uint8_t(word >> 16);
      n.offset = std::int8_t(word >> 24);
    } else {
      n = SectorEntry{};
    }
    out[s] = n;
  }
}

}  // namespace

CMinutiaMatcher::CMinutiaMatcher(int capacity) {
  // A failed allocation is not reported here; the loading and matching calls that test block_
  // answer kMatchNoMemory instead.
  if (!Allocate(std::max(capacity, 1), false)) return;
  gallerySlot_ = Slot{};
  gallerySlot_.minutiae = galleryRecords_;
  PrepareGallery();
}

CMinutiaMatcher::~CMinutiaMatcher() { std::free(block_); }

// Builds the new block completely before the old one is freed, so on failure the old arrays stay
// in use. With keepGallery the records and their index move along, which needs capacity to be at
// least the gallery count; EnsureCapacity only grows, so that holds. Pairs and probe are dropped
// either way.
bool CMinutiaMatcher::Allocate(int capacity, bool keepGallery) {
  if (!keepGallery) preparedRecord_.clear();
  const BlockLayout layout{std::size_t(capacity)};
  void* block = std::calloc(1, layout.size);
  if (!block) return false;
  // After ExchangeMaps the two views may point into each other's area. Copying through these
  // pointers keeps each view's content with its view, whichever area it lay in.
  const std::uint8_t* oldProbeMap = probeMap_.cells;
  const std::uint8_t* oldGalleryMap = galleryMap_.cells;
  auto* heads = At<std::int32_t>(block, layout.heads);
  auto* next = At<std::int16_t>(block, layout.next);
  auto* gallery = At<GalleryMinutia>(block, layout.gallery);
  auto* galleryRecords = At<SetEntry>(block, layout.galleryRecords);
  if (keepGallery && block_) {
    std::copy_n(bucketHeads_, kBucketCodes, heads);
    std::copy_n(nextNonEmpty_, kBucketCodes, next);
    std::copy_n(gallery_, gallerySlot_.count, gallery);
    std::copy_n(galleryRecords_, gallerySlot_.count, galleryRecords);
  } else {
    gallerySlot_.count = 0;
  }
  // The maps belong to the callers that set them: they move with the block.
  auto* probeMap = At<std::uint8_t>(block, layout.probeMap);
  auto* galleryMap = At<std::uint8_t>(block, layout.galleryMap);
  if (oldProbeMap) std::memcpy(probeMap, oldProbeMap, kMapCells);
  if (oldGalleryMap) std::memcpy(galleryMap, oldGalleryMap, kMapCells);
  // Comes after the last copy, since the gallery arrays and both maps are read from this block
  // above.
  std::free(block_);
  block_ = block;
  blockSize_ = layout.size;
  capacity_ = capacity;
  pairLimit_ = capacity + 50;
  bucketHeads_ = heads;
  nextNonEmpty_ = next;
  gallery_ = gallery;
  galleryRecords_ = galleryRecords;
  probeRecords_ = At<SetEntry>(block, layout.probeRecords);
  pairs_ = At<MinutiaPair>(block, layout.pairs);
  probe_ = At<ProbeMinutia>(block, layout.probe);
  supportList_ = At<SupportEntry>(block, layout.supportList);
  supports_ = At<std::int32_t>(block, layout.supports);
  rotations_ = At<std::int16_t>(block, layout.rotations);
  galleryUsed_ = At<std::int16_t>(block, layout.galleryUsed);
  probeUsed_ = At<std::int16_t>(block, layout.probeUsed);
  roiMarks_ = At<std::uint8_t>(block, layout.roiMarks);
  proximity_ = At<ProximityCandidate>(block, layout.proximity);
  probeMap_.cells = probeMap;
  galleryMap_.cells = galleryMap;
  gallerySlot_.minutiae = galleryRecords_;
  probeSlot_.minutiae = probeRecords_;
  probeSlot_.count = 0;
  pairCount_ = 0;
  // The zeroed heads would read as minutia 0 in each bucket, so an empty gallery still needs its
  // index written.
  if (!keepGallery) BuildDirectionIndex();
  return true;
}

std::int16_t CMinutiaMatcher::EnsureCapacity(int count, bool keepGallery) {
  // The block never shrinks. When it grows, spans handed out earlier by Pairs or MutablePairs
  // point into freed memory.
  if (count <= capacity_) return kMatchOk;
  return Allocate(count, keepGallery) ? kMatchOk : kMatchNoMemory;
}

void CMinutiaMatcher::LoadSlot(std::span<const std::uint8_t> record, Slot& slot) {
  // The slot is about to change, so the remembered record no longer describes it. The record must
  // already have passed RecordCount, as the lengths are not tested again here.
  if (&slot == &gallerySlot_) preparedRecord_.clear();
  std::copy_n(record.begin(), slot.header.size(), slot.header.begin());
  slot.count = ReadI16(record.data() + 18);
  for (int k = 0; k < slot.count; ++k)
    slot.minutiae[k] = ReadSetEntry(record.data() + kSetHeaderSize + kSetEntrySize * std::size_t(k));
}

void CMinutiaMatcher::NormaliseQualities(Slot& slot) {
  for (int k = 0; k < slot.count; ++k) {
    SetEntry& e = slot.minutiae[k];
    const int q = e.quality;
    // With bit 0x80 set the quality ends at 15 or less: 0x94 gives 20 / 2 = 10. Otherwise it is
    // raised to at least 25: 0x0A gives 25 and 0x32 stays 50. The flag bits are lost, so a second
    // run would turn that 10 into 25; call this once per load.
    e.quality = std::uint8_t((q & 0x80) ? ((q & 0x20) ? 15 : (q & 0x3F) / 2) : std::max(q & 0x3F, 25));
    // Byte 8 now carries the uncertain-direction flag.
    e.halfDistance = (q & 0x40) ? 1 : 0;
  }
}

void CMinutiaMatcher::ApplySearchWindow() {
  params_.bucketWindow = rotationWindow_;
  params_.maxDx = params_.maxDy = translationLimit_;
  // 141 / 100 stands in for the square root of 2, rounded to nearest: a limit of 50 gives 7100 /
  // 100 = 71.
  params_.maxManhattan = (translationLimit_ * 141 + 50) / 100;
  params_.passTwoMaxManhattan = (params_.passTwoMaxShift * 141 + 50) / 100;
}

// The shift and the quality change must come before BuildDirectionIndex, because the index keeps
// copies of the records.
void CMinutiaMatcher::PrepareGallery() {
  ApplySearchWindow();
  const int cd = gallerySlot_.CentreDirection();
  for (int k = 0; k < gallerySlot_.count; ++k) {
    SetEntry& e = gallerySlot_.minutiae[k];
    // Folds radial and centre direction into relative, so later code need not add them: 30 + 20 -
    // 5 = 45 wraps to -35.
    e.relative = std::int8_t(WrapDirection(int(e.radial) + e.relative - cd));
  }
  NormaliseQualities(gallerySlot_);
  passTwo_ = false;
  const auto [cx, cy] = EstimateCentre(std::span(gallerySlot_.minutiae, std::size_t(gallerySlot_.count)));
  align_.galleryCentreX = cx, align_.galleryCentreY = cy;
  BuildDirectionIndex();
}

void CMinutiaMatcher::UndoGalleryShift() {
  preparedRecord_.clear();
  const int cd = gallerySlot_.CentreDirection();
  for (int k = 0; k < gallerySlot_.count; ++k) {
    SetEntry& e = gallerySlot_.minutiae[k];
    // The inverse of the shift in PrepareGallery: -35 + 5 - 30 = -60 wraps back to 20. Qualities
    // stay normalised, and the copies in the index keep the shifted value.
    e.relative = std::int8_t(WrapDirection(e.relative + cd - int(e.radial)));
  }
}

void CMinutiaMatcher::BuildDirectionIndex() {
  // Moves the base so that negative codes can be used as subscripts directly.
  std::int32_t* head = bucketHeads_ - kLowestBucketCode;  // head[code]
  std::fill_n(bucketHeads_, kBucketCodes, -1);
  for (int i = 0; i < gallerySlot_.count; ++i) {
    GalleryMinutia& g = gallery_[i];
    g.record = gallerySlot_.minutiae[i];
    g.index = std::int16_t(i + 1);
    const int code = GalleryDirection(g.record);
    // Pushes onto the front of the bucket's list, so a bucket is walked from the highest minutia
    // to the lowest. Links and heads count from 0, while g.index counts from 1.
    g.next = head[code];
    head[code] = i;
    FillNeighbours(g.record, gallerySlot_.count, g.neighbours);
    // Without branches: whether a sector is held follows no pattern.
    for (int j = 0; j < kNeighbourSlots; ++j) {
      const SectorEntry& n = g.neighbours[std::size_t(j)];
      const std::uint32_t held = n.index >= 0, after = held & (n.offset >= 1), before = held & (n.offset <= 3);
      // Bit j says the sector is held; the next bit is added for offsets of 1 and up, the previous
      // one for offsets up to 3. Sector 0 with offset 2 sets bits 0, 1 and 15, and with offset 0
      // it sets bits 0 and 15.
      g.adjacency[std::size_t(j)] = std::uint16_t(held << j | after << ((j + 1) % 16) | before << ((j + 15) % 16));
    }
  }
  // A full turn is 80 codes, so code and code + 80 name one direction. The copies let a search
  // window run past -39 or 40 without wrapping.
  for (int code = -39; code <= 0; ++code) head[code + 80] = head[code];
  for (int code = 1; code <= 40; ++code) head[code - 80] = head[code];
  // Any value but -1 makes 81 look occupied, which ends a walk along nextNonEmpty_. A walk has to
  // stop there before it follows the list.
  head[81] = 0;
  std::int16_t* next = nextNonEmpty_ - kLowestBucketCode;
  int following = 81;
  // Runs downwards so that each code gets the nearest occupied one above it: with minutiae at 5
  // and 12 only, next[4] is 5, next[5] is 12 and next[12] is 81.
  for (int code = 80; code >= -80; --code) {
    next[code] = std::int16_t(following);
    if (head[code] != -1) following = code;
  }
}

MatchResult CMinutiaMatcher::MatchPair(std::span<const std::uint8_t> gallery, std::span<const std::uint8_t> probe) {
  // Both records are checked before either slot changes. The capacity has to fit the larger one,
  // since gallery and probe arrays share one size.
  const int galleryCount = RecordCount(gallery), probeCount = RecordCount(probe);
  if (galleryCount < 0 || probeCount < 0) return {kMatchBadRecord, 0};
  if (!block_ || EnsureCapacity(std::max(galleryCount, probeCount), false) != kMatchOk) return {kMatchNoMemory, 0};
  LoadSlot(gallery, gallerySlot_);
  LoadSlot(probe, probeSlot_);
  PrepareGallery();
  RunMatch();
  UndoGalleryShift();
  return {kMatchOk, score_};
}

std::int16_t CMinutiaMatcher::LoadGallery(std::span<const std::uint8_t> gallery) {
  const int count = RecordCount(gallery);
  if (count < 0) return kMatchBadRecord;
  // Keeping the gallery here means that a failed allocation leaves the previous one loaded and
  // usable.
  if (!block_ || EnsureCapacity(count, true) != kMatchOk) return kMatchNoMemory;
  LoadSlot(gallery, gallerySlot_);
  PrepareGallery();
  return kMatchOk;
}

// Makes room and validates the count without loading, so that LoadReservedGallery need not grow
// the block. That call does no checks of its own and relies on this one.
std::int16_t CMinutiaMatcher::ReserveGallery(int count) {
  if (count < 0 || count > kMaxSetMinutiae) return kMatchBadRecord;
  if (!block_ || EnsureCapacity(count, true) != kMatchOk) return kMatchNoMemory;
  return kMatchOk;
}

void CMinutiaMatcher::LoadReservedGallery(std::span<const std::uint8_t> gallery) {
  // Matches leave the prepared gallery as it was: the same record again
  // needs only what PrepareGallery sets beside the slot and its index.
  if (!preparedRecord_.empty() && std::ranges::equal(gallery, preparedRecord_)) {
    ApplySearchWindow();
    passTwo_ = false;
    return;
  }
  LoadSlot(gallery, gallerySlot_);
  PrepareGallery();
  // Stored last, because LoadSlot clears it. The comparison above covers the whole span, trailing
  // bytes included.
  preparedRecord_.assign(gallery.begin(), gallery.end());
}

MatchResult CMinutiaMatcher::MatchLoaded(std::span<const std::uint8_t> probe) {
  const int count = RecordCount(probe);
  if (count < 0) return {kMatchBadRecord, 0};
  // The gallery must survive a larger probe, so growth keeps it. With no gallery loaded its count
  // is 0 and the score comes out as 0.
  if (!block_ || EnsureCapacity(count, true) != kMatchOk) return {kMatchNoMemory, 0};
  LoadSlot(probe, probeSlot_);
  RunMatch();
  return {kMatchOk, score_};
}

// Works like MatchLoaded, but the first pairs come from the caller; seeds number minutiae from 1.
MatchResult CMinutiaMatcher::MatchSeeded(std::span<const std::uint8_t> probe, std::span<const SeedPair> seeds) {
  const int count = RecordCount(probe);
  if (count < 0) return {kMatchBadRecord, 0};
  if (!block_ || EnsureCapacity(count, true) != kMatchOk) return {kMatchNoMemory, 0};
  LoadSlot(probe, probeSlot_);
  RunSeededMatch(seeds);
  return {kMatchOk, score_};
}

void CMinutiaMatcher::SetRegion(bool on, int left, int top, int right, int bottom) {
  roiOn_ = on;
  if (on) {
    roiLeft_ = left, roiTop_ = top, roiRight_ = right, roiBottom_ = bottom;
  } else {
    // Bounds are percentages of the image size, so this is the whole image.
    roiLeft_ = 0, roiTop_ = 0, roiRight_ = 100, roiBottom_ = 100;
  }
}

void CMinutiaMatcher::SetImageSize(int width, int height) {
  imageWidth_ = std::uint16_t(width);
  imageHeight_ = std::uint16_t(height);
}

bool CMinutiaMatcher::SetMap(MapSide side, int columns, int rows, std::span<const std::uint8_t> cells) {
  BlockMapView& map = side == MapSide::kProbe ? probeMap_ : galleryMap_;
  // The size is cleared before the checks, so a refused map counts as empty instead of leaving the
  // previous one in force.
  map.columns = map.rows = 0;
  if (!map.cells || columns < 0 || rows < 0 || columns > kMapSide || rows > kMapSide) return false;
  const std::size_t n = std::size_t(columns) * std::size_t(rows);
  if (cells.size() < n) return false;
  std::copy_n(cells.begin(), n, map.cells);
  map.columns = columns, map.rows = rows;
  return true;
}

bool CMinutiaMatcher::SetHullMap(MapSide side, std::span<const SetEntry> minutiae) {
  BlockMapView& map = side == MapSide::kProbe ? probeMap_ : galleryMap_;
  map.columns = map.rows = 0;
  if (!map.cells) return false;
  // MinutiaHullMask writes good blocks only and would otherwise leave marks of an earlier map
  // standing.
  std::fill_n(map.cells, kMapCells, kUnsetBlock);
  int across = 0, down = 0;
  if (!MinutiaHullMask(minutiae, across, down, std::span(map.cells, kMapCells), kMapSide)) return false;
  map.columns = across, map.rows = down;
  return true;
}

void CMinutiaMatcher::ExchangeMaps() { std::swap(probeMap_, galleryMap_); }

std::span<const MinutiaPair> CMinutiaMatcher::Pairs() const {
  // Slot 0 is unused, hence the + 1; before any block exists the result is empty.
  return pairs_ ? std::span<const MinutiaPair>(pairs_ + 1, std::size_t(pairCount_)) : std::span<const MinutiaPair>{};
}

std::span<MinutiaPair> CMinutiaMatcher::MutablePairs(int count) {
  // Sets the pair count to what the caller is going to fill in, cut to the room there is.
  pairCount_ = std::clamp(count, 0, pairLimit_ - 1);
  return std::span(pairs_ + 1, std::size_t(pairCount_));
}

std::vector<std::pair<int, int>> CMinutiaMatcher::ClusteredPairs() const {
  std::vector<std::pair<int, int>> out;
  if (seedCount_ <= 0) return out;
  for (const MinutiaPair& p : Pairs())
    if (IsClusterPair(p)) out.emplace_back(p.gallery - 1, p.probe - 1);
  return out;
}

int CMinutiaMatcher::ProbeDirection(const SetEntry& e, int shift) const {
  // The probe's relative field is not folded in place like the gallery's, so radial and centre
  // direction enter at each call.
  return WrapDirection(int(e.radial) + e.relative + shift - probeSlot_.CentreDirection());
}

void CMinutiaMatcher::ExpandProbe(bool withNeighbours) {
  for (int k = 0; k < probeSlot_.count; ++k) {
    probe_[k].record = probeSlot_.minutiae[k];
    // Neighbours depend on the record words and the count, which rotating the probe does not
    // change; later calls therefore refresh the records alone.
    if (withNeighbours) FillNeighbours(probe_[k].record, probeSlot_.count, probe_[k].neighbours);
  }
}

void CMinutiaMatcher::MarkRoiMinutiae() {
  // Percent to pixels: 25 of a width of 300 gives 75. Both bounds count as inside, and roiMarks_
  // is numbered from 1.
  const int left = std::int16_t(roiLeft_ * imageWidth_ / 100), right = std::int16_t(roiRight_ * imageWidth_ / 100);
  const int top = std::int16_t(roiTop_ * imageHeight_ / 100), bottom = std::int16_t(roiBottom_ * imageHeight_ / 100);
  for (int k = 0; k < probeSlot_.count; ++k) {
    const SetEntry& e = probeSlot_.minutiae[k];
    roiMarks_[k + 1] = e.x >= left && e.x <= right && e.y >= top && e.y <= bottom;
  }
}

}  // namespace finger7
