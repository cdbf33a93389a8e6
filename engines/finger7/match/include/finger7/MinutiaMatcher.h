// The minutia pair matcher: compares two minutia set records (20-byte header,
// 108-byte entries) and gives a similarity score and the list of minutia
// pairs behind it. One matcher per engine context; it serves one thread at a
// time. All per-match arrays live in one work block that only grows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "finger7/MinutiaSet.h"

namespace finger7 {

inline constexpr int kMatcherCapacity = 2551;
inline constexpr int kMapSide = 375;  // blocks per side of a quality map
inline constexpr std::size_t kMapCells = std::size_t(kMapSide) * kMapSide;
inline constexpr std::uint8_t kGoodBlock = 32;
inline constexpr std::uint8_t kUnsetBlock = 64;

// Result codes of the match and load operations.
inline constexpr std::int16_t kMatchOk = 0;
inline constexpr std::int16_t kMatchNoMemory = 2;
inline constexpr std::int16_t kMatchBadRecord = 14;

struct MatcherParameters {
  int bucketWindow = 12, maxDx = 500, maxDy = 500, maxManhattan = 705, minNeighbourMatches = 1;
  int sameTypeBonus = 5, scoreFloor = 3, maxRidgeCountDiff = 1;
  int passOneSelection = 2, passTwoSelection = 3;
  int passTwoBucketWindow = 5, passTwoMaxShift = 38, passTwoMaxManhattan = 54, passTwoMinNeighbourMatches = 1;
  int neighbourDirectionTol = 6, neighbourAngleTol = 4;
  int clusterDirectionTol = 7, rotationVoteTol = 7, supportAngleTol = 4;
  int seedDirectionTol = 6, seedAngleTol = 5;
  int supporterCount = -10, seedThresholdPassOne = 3, seedThresholdPassTwo = 4, maxSeeds = 8;
};

// One neighbour sector of an expanded minutia; index -1 for an empty sector.
struct SectorEntry {
  std::int16_t index = -1;
  std::int16_t distance = 0;
  std::uint8_t direction = 0;
  std::int8_t offset = 0;
  std::int16_t ridge = 0;  // 0 empty, 15 unknown
};

struct ProbeMinutia {
  SetEntry record;
  std::array<SectorEntry, kNeighbourSlots> neighbours;
};

struct GalleryMinutia {
  SetEntry record;
  std::int16_t index = 0;  // 1-based
  std::int32_t next = -1;  // next minutia of the same direction bucket
  std::array<std::uint16_t, kNeighbourSlots> adjacency{};
  std::array<SectorEntry, kNeighbourSlots> neighbours;
};

// Neighbour indices are 0-based; -1 and deviation 0xFF when unused.
struct Correspondence {
  std::int16_t gallery = -1;
  std::int16_t probe = -1;
  std::uint8_t deviation = 0xFF;
};
using CorrespondenceList = std::array<Correspondence, kNeighbourSlots>;

inline constexpr int kUndefinedDirection = 81;
inline constexpr int kLowestBucketCode = -80;  // bucket heads cover codes -80..81
inline constexpr std::int16_t kProximityMarker = 100;

struct MinutiaPair {
  std::int16_t gallery = 0, probe = 0;  // 1-based
  std::int8_t directionDifference = 0;  // 81 when undefined
  std::int16_t proximity = 0;
  std::int16_t gx = 0, gy = 0, px = 0, py = 0;
  std::int8_t galleryDirection = 0, probeDirection = 0;
  std::uint8_t label = 0;
  std::int16_t scoreCopy = 0;
  std::int16_t matched = 0;
  std::int16_t score = 0;
  CorrespondenceList correspondences;
};

struct SeedPair {
  int gallery, probe;  // 1-based
};

struct MatchResult {
  std::int16_t code = kMatchOk;
  float score = 0;
};

struct Alignment {
  int passOneShift = 0, passOneRotation = 0, passTwoShift = 0, passTwoRotation = 0;
  int dx = 0, dy = 0;
  int galleryCentroidX = 0, galleryCentroidY = 0, probeCentroidX = 0, probeCentroidY = 0;
  int galleryCentreX = 0, galleryCentreY = 0, probeCentreX = 0, probeCentreY = 0;
};

// A block map: one byte per 8 x 8 pixel block, row by row, at most 375 x 375.
struct BlockMapView {
  std::uint8_t* cells = nullptr;
  int columns = 0, rows = 0;
  bool Good(int c, int r) const {
    return c >= 0 && r >= 0 && c < columns && r < rows && cells[std::size_t(r) * std::size_t(columns) + std::size_t(c)] == kGoodBlock;
  }
};

enum class MapSide { kProbe, kGallery };

class CMinutiaMatcher {
 public:
  // The work block for `capacity` minutiae; it grows with larger records.
  explicit CMinutiaMatcher(int capacity = kMatcherCapacity);
  ~CMinutiaMatcher();
  CMinutiaMatcher(const CMinutiaMatcher&) = delete;
  CMinutiaMatcher& operator=(const CMinutiaMatcher&) = delete;

  // False when the first work block could not be allocated.
  bool Initialised() const { return block_ != nullptr; }

  // Records are minutia set records as bytes; a count outside 0..2,550 or a
  // record shorter than its count is refused with 14 before anything changes.
  MatchResult MatchPair(std::span<const std::uint8_t> gallery, std::span<const std::uint8_t> probe);
  std::int16_t LoadGallery(std::span<const std::uint8_t> gallery);
  MatchResult MatchLoaded(std::span<const std::uint8_t> probe);
  // Against the loaded gallery, from pairs found elsewhere; pairs naming a
  // minutia outside either record are dropped.
  MatchResult MatchSeeded(std::span<const std::uint8_t> probe, std::span<const SeedPair> seeds);
  // 0, or 2 when the larger block cannot be allocated (the old one stays).
  std::int16_t EnsureCapacity(int count, bool keepGallery);
  // LoadGallery in two steps, for a record written later: ReserveGallery
  // answers what LoadGallery answers for a record of `count` minutiae and
  // grows the block as it does; LoadReservedGallery then loads the record
  // (REQUIRES: at most `count` minutiae) as LoadGallery would have. The
  // record the gallery was last prepared from is kept as it was prepared.
  std::int16_t ReserveGallery(int count);
  void LoadReservedGallery(std::span<const std::uint8_t> gallery);

  void SetMode(int mode) { mode_ = mode; }
  // Every match searches with the window and limit set when it starts, also
  // against a gallery loaded earlier.
  void SetRotationWindow(int codes) { rotationWindow_ = codes; }
  void SetTranslationLimit(int pixels) { translationLimit_ = pixels; }
  // Inactive: the region becomes 0, 0, 100, 100.
  void SetRegion(bool on, int left, int top, int right, int bottom);
  void SetImageSize(int width, int height);
  // Copies a map of columns x rows blocks; false (and no map) above 375 blocks
  // a side or for fewer cells than columns x rows.
  bool SetMap(MapSide side, int columns, int rows, std::span<const std::uint8_t> cells);
  // The minutiae's hull as the map (filled with 64 first); false above 375 blocks a side.
  bool SetHullMap(MapSide side, std::span<const SetEntry> minutiae);
  void ExchangeMaps();
  BlockMapView Map(MapSide side) const { return side == MapSide::kProbe ? probeMap_ : galleryMap_; }
  void SetEngineMap(bool fromEngine) { engineMap_ = fromEngine; }

  MatcherParameters& Parameters() { return params_; }
  int Capacity() const { return capacity_; }
  float Score() const { return score_; }
  float QualitySum() const { return qualitySum_; }
  int ConsolidatedCount() const { return consolidatedCount_; }
  int SeedCount() const { return seedCount_; }
  const Alignment& Aligned() const { return align_; }
  std::span<const MinutiaPair> Pairs() const;
  // Pairs of the cluster (label at least the seed count), 0-based indices;
  // empty when there was no seed.
  std::vector<std::pair<int, int>> ClusteredPairs() const;

 private:
  struct Slot {
    std::array<std::uint8_t, 16> header{};
    int count = 0;
    SetEntry* minutiae = nullptr;
    int CentreDirection() const { return std::int16_t(header[4] | header[5] << 8); }
  };
  struct SupportEntry {
    std::int32_t pair;
    std::int32_t weight;
  };
  struct ProximityCandidate {
    std::int16_t gallery, probe;
    std::uint16_t weight;
  };

  bool Allocate(int capacity, bool keepGallery);
  void ClusterPairs(int pass);
  // Steps of ClusterPairs.
  void VoteRotations();
  int SupportPairs();
  int HeaviestSupportTotal(int supporters, int K, int total);
  int TakeSeeds(int pass, int candidate);
  // The pair list with `count` entries (clamped to the list's size).
  std::span<MinutiaPair> MutablePairs(int count);
  void LoadSlot(std::span<const std::uint8_t> record, Slot& slot);
  void PrepareGallery();
  // The rotation window and translation limit into the pass-1 parameters.
  void ApplySearchWindow();
  void UndoGalleryShift();
  void BuildDirectionIndex();
  void RunMatch();
  void RunSeededMatch(std::span<const SeedPair> seeds);
  void TwoPassMatch();
  // Sets the pass-2 parameters; returns those of pass 1 to restore.
  MatcherParameters EnterPassTwo();
  void SeededMatch(std::span<const SeedPair> seeds);
  void NormaliseQualities(Slot& slot);
  void ExpandProbe(bool withNeighbours);
  void MarkRoiMinutiae();
  int ProbeDirection(const SetEntry& e, int shift) const;
  void FindCandidatePairs(bool roiOnly, int shift);
  void VerifySeededPairs(int shift);
  void SeedPairs(std::span<const SeedPair> seeds);
  void EstimateAlignment(int minLabel, bool passTwo);
  void ExtendPairsByNeighbours();
  void Consolidate();
  void AddProximityPairs();
  void RefreshPairDirections();
  void CheckProximityPairs();
  void ComputeQualitySum();
  void ComputeScore();
  void PairCentroids(int minLabel);
  void RotateProbe(int rotation);
  void MarkUsed(bool clusterOnly);
  friend struct MinutiaMatcherTestAccess;
  bool IsClusterPair(const MinutiaPair& p) const { return p.label >= seedCount_; }
  int GalleryDirection(const SetEntry& e) const { return e.relative; }

  int mode_ = 0;
  int capacity_ = 0;
  int pairLimit_ = 0;
  void* block_ = nullptr;
  std::size_t blockSize_ = 0;
  // Carved from the block.
  std::int32_t* bucketHeads_ = nullptr;  // codes -80..81
  std::int16_t* nextNonEmpty_ = nullptr;
  GalleryMinutia* gallery_ = nullptr;
  SetEntry* galleryRecords_ = nullptr;
  SetEntry* probeRecords_ = nullptr;
  MinutiaPair* pairs_ = nullptr;  // entry 0 unused
  ProbeMinutia* probe_ = nullptr;
  SupportEntry* supportList_ = nullptr;
  std::int32_t* supports_ = nullptr;
  std::int16_t* rotations_ = nullptr;
  std::int16_t* galleryUsed_ = nullptr;
  std::int16_t* probeUsed_ = nullptr;
  std::uint8_t* roiMarks_ = nullptr;
  ProximityCandidate* proximity_ = nullptr;
  BlockMapView probeMap_, galleryMap_;

  bool roiOn_ = false;
  int roiLeft_ = 0, roiTop_ = 0, roiRight_ = 100, roiBottom_ = 100;
  int imageWidth_ = 0, imageHeight_ = 0;
  int rotationWindow_ = 12, translationLimit_ = 500;
  bool engineMap_ = true;
  MatcherParameters params_;
  Slot probeSlot_, gallerySlot_;
  // The record LoadReservedGallery prepared the gallery slot from, while no
  // other load or undo has touched the slot since; else empty.
  std::vector<std::uint8_t> preparedRecord_;
  float score_ = 0, qualitySum_ = 0;
  int pairCount_ = 0, consolidatedCount_ = 0, seedCount_ = 0;
  Alignment align_;
  int selectionMode_ = 2;
  bool passTwo_ = false;
};

}  // namespace finger7
