// Walks over the labelled one-pixel skeleton (level 0): one trace per free
// neighbour of the cursor, depth-limited depth-first walks driven by a pixel
// test, a ring of the last 16 positions and branch records.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "wizard77/CWork.h"

namespace wizard77 {

struct BranchRecord {
  std::int32_t endX = 0, endY = 0;
  std::uint8_t* endPixel = nullptr;
  std::uint8_t* firstPixel = nullptr;
  std::int32_t endCode = 0, tag = 0, angle = 0, straightLength = 0, positions = 0;
};

enum class PixelTest { MarkSpread = 1, UnmarkSpread, EraseMarked, BranchTrace, UnmarkLine, EraseSpur, MarkLine, TraceToEnd,
                       TraceToMinutia };

// Threads: one thread at a time per tracer and per Codex (it moves the Codex's cursor).
class SkeletonTracer {
 public:
  using BranchOperation = std::function<void(std::int32_t depth)>;
  static constexpr int kRingSize = 16;
  static constexpr int kMaxBranches = 4;

  explicit SkeletonTracer(CWork& codex) : codex_(codex) {}

  // Runs operation once per neighbour of the cursor whose label has bit 7
  // clear, with the cursor on that neighbour; the cursor pixel reads 128
  // meanwhile.
  void VisitNeighbours(std::int32_t depth, const BranchOperation& operation);
  void WalkSkeleton(std::int32_t depth);
  // Applies test to the cursor pixel and walks on from it when accepted.
  void Spread(PixelTest test, std::int32_t depth);
  void TraceBranch(std::int32_t depth);
  // Traces a ridge from the cursor to the minutia or junction it ends in and
  // records the branch when the end code is non-zero, then gives back the
  // labels it marked (and only those). The image-240 value is read through
  // cursor companion 0.
  void TraceRidgeToMinutia(std::int32_t depth);
  void ResetBranches();
  void StartRing();
  void RecordPosition();
  void BranchAngle();
  // Stage 19's clean-up at a minutia candidate and at a crossing.
  std::int32_t PruneSpursAt(std::int32_t depth, std::int32_t reference);
  std::int32_t EraseCrossingAt(std::int32_t depth);

  std::int32_t branchCount = 0;
  std::array<BranchRecord, kMaxBranches> branches{};
  std::vector<std::uint8_t*> visited;
  std::vector<std::pair<std::int32_t, std::int32_t>> ends;  // filled by EraseCrossingAt
  std::function<void()> onDepthEnd;  // end-of-depth callback; none by default
  // Whether the minutia tagged by an image-240 value is the one being processed.
  std::function<bool(std::uint8_t)> isNearestMinutia;
  std::int32_t endCode = 0, tag = 0;
  PixelCursor endPoint;
  bool endReached = false;

 private:
  // The walk and its pixel test for one test, chosen once per Spread.
  template <PixelTest kTest>
  bool Accept(std::uint8_t* p);
  template <PixelTest kTest>
  void Walk(std::int32_t depth);
  template <PixelTest kTest>
  void SpreadAs(std::int32_t depth);
  bool AcceptTowardMinutia(std::uint8_t* p);
  // Newest minus oldest ring entry.
  std::pair<std::int32_t, std::int32_t> RingVector() const;

  CWork& codex_;
  PixelTest test_ = PixelTest::MarkSpread;
  struct RingEntry {
    std::int32_t x = 0, y = 0;
    std::uint8_t* pointer = nullptr;
  };
  std::array<RingEntry, kRingSize> ring_{};
  int write_ = 0, oldest_ = 0, count_ = 0;
};

}  // namespace wizard77
