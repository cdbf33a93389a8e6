// Depth-first tracing of a one-pixel-wide ridge skeleton from a pixel along
// each of its branches: the step tests that mark, erase or record the
// pixels met, the position history, the branch records and the drivers the
// thinning and minutia stages use. The trace keeps its own stack, so depths
// of thousands of pixels do not use the call stack. One tracer per thread.
//
// Labels: 0 branch point, 1 ridge end, 3 stop, 4 start of a neighbouring
// ridge, 5 and 6 first pixels of the second and third branch, 7 plain ridge;
// label + 16 marks a pixel of the running trace; 128 erased; 255 background.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "finger6/extract/Walks.h"

namespace finger6 {

inline constexpr std::uint8_t kErasedLabel = 128, kBackgroundLabel = 255;

struct TracePosition {
  int x = 0, y = 0;
};

// A ring of positions: the head is the next entry to write, the tail the
// oldest; writing into a full ring moves the tail on.
template <int N>
class PositionRing {
 public:
  static constexpr int kSize = N;
  void Start(TracePosition p) {
    head_ = tail_ = count_ = 0;
    Push(p);
  }
  void Push(TracePosition p) {
    entries_[std::size_t(head_)] = p;
    if (++head_ == N) head_ = 0;
    if (count_ < N) ++count_;
    else if (++tail_ == N) tail_ = 0;
  }
  // The head moves back one entry (onto the newest), wrapping.
  void BackOne() { head_ = (head_ + N - 1) % N; }
  int head() const { return head_; }
  int tail() const { return tail_; }
  const TracePosition& at(int i) const { return entries_[std::size_t(i)]; }

 private:
  std::array<TracePosition, N> entries_{};
  int head_ = 0, tail_ = 0, count_ = 0;
};

struct TraceBranch {
  int x = 0, y = 0;
  int first = -1;  // pixel index of the branch's first pixel
  std::int32_t status = 0, index = -1, direction = 0, chord = 0;
};

class SkeletonTracer {
 public:
  enum class Test {
    MarkUnvisited, UnmarkVisited, EraseVisited, MarkAndPushLong, MarkAndPush,
    UnmarkLine, EraseLine, MarkLine, MarkAndPushStart, MarkBranchEnd,
  };

  // REQUIRES: image holds width x height labels and outlives the tracer;
  // `second`, when given, is an image of the same size that the second
  // trace pointer reads (a canvas of minutia numbers).
  SkeletonTracer(std::uint8_t* image, int width, int height, const std::uint8_t* second = nullptr);

  Cursor cursor;
  int direction = 0;
  std::int32_t status = 0, value = 0, removed = 0;
  std::int32_t reference = 0;  // ridge direction of the spur tests, degrees
  // Given the byte under the second pointer: non-zero when the trace should
  // ignore that end (for example it belongs to the current minutia).
  std::function<int(std::uint8_t)> accept;

  std::array<TraceBranch, 4> branches{};
  int branchCount = 0;
  PositionRing<16> shortRing;
  PositionRing<25> longRing;
  // True: a branch-end trace is always undone by tracing it again rather
  // than by taking back the marks it made.
  bool plain = false;

  // The step test at the cursor, then depth - 1 further steps in the eight
  // directions wherever it accepts; at depth 0 the branch-end callback.
  void Run(Test test, int depth);
  int Label() const { return image_[Index()]; }

  // Drivers from the pixel under the cursor.
  void PruneSpurs(int depth, std::int32_t ridgeDirection);
  void MarkLines(int depth);
  void UnmarkLines(int depth);
  void BranchDirectionsLong(int depth);
  void BranchDirections(int depth);
  void BranchEnds(int depth);
  // 1 when exactly four branches longer than depth leave the pixel; the
  // crossing is then erased.
  int CountBranches(int depth);

  void ClearBranches();
  std::int32_t ChordLength() const;  // short ring, head to tail
  std::size_t DeepestStack() const { return deepest_; }

 private:
  enum class Runner { Plain, SpurByChord, BranchDirectionLong, BranchDirection, BranchEnd };
  enum class OnEnd { None, RecordBranch };

  int Index() const { return cursor.y * width_ + cursor.x; }
  bool Interior() const { return cursor.x >= 1 && cursor.y >= 1 && cursor.x < width_ - 1 && cursor.y < height_ - 1; }
  void Step(int d);
  // The step test on the pixel under the cursor, the test a constant so that
  // each trace loop holds its own.
  template <Test T>
  int Apply(std::uint8_t& pixel);
  int BranchEndAt(std::uint8_t& pixel);  // MarkBranchEnd off the plain ridge
  template <Test T>
  void Continue(int depth);
  template <Test T>
  void RunTest(int depth);
  void AcceptStep();
  void PushShort();
  void PushLong();
  void Remember() { remembered_.push_back(Index()); }
  void TakeBackRemembered();
  void RecordDirection(bool longHistory);
  void RecordBranchEnd();
  void UnmarkBranchTrace(int depth);
  bool MarkBesideTrace() const;
  void AllBranches(Runner runner, Test plainTest, int depth, bool longHistory);
  void RunRunner(Runner runner, Test plainTest, int depth);

  std::uint8_t* image_;
  const std::uint8_t* second_;
  int width_, height_;
  OnEnd onEnd_ = OnEnd::None;
  Cursor saved_;  // slot 3
  std::vector<int> remembered_;
  std::vector<TracePosition> marked_;  // by the branch-end trace
  bool markBeside_ = false;  // it met a mark, not one step back, beside a pixel
  std::vector<std::uint8_t> stack_;  // the direction of each step down
  std::size_t deepest_ = 0;
};

// v tan(angle) from the 13-bit tables, rounded half away from zero; where
// the cosine is 0, v x 8192 sin.
std::int32_t ScaledTangent(std::int32_t angle, std::int32_t v);

}  // namespace finger6
