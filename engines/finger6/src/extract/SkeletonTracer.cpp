/*
 * Walks labelled skeleton lines in an 8-bit image, pixel by pixel, to mark, unmark or erase them
 * and to measure the branches around a pixel. A public operation sets counters and calls
 * AllBranches, which steps from the start pixel into its eight neighbours in turn; RunRunner then
 * chooses the traces for that branch and Run starts them. Apply reads and rewrites one label and
 * says whether to go on, and Continue does the depth-first walk. A mark is the label plus 16, so
 * marking tests do not enter a pixel twice, and marks must be taken back or erased before the next
 * operation. The cursor, rings, status and branch list are shared by these steps.
 */
#include "finger6/extract/SkeletonTracer.h"

#include <cstdlib>

#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/ReliabilityStage.h"

namespace finger6 {
namespace {

constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};

bool Between(int v, int lo, int hi) { return v >= lo && v <= hi; }
// The marks the tests set: 0, 1 and 3 to 7 plus 16. 18 is left out because no test here marks a 2.
bool Visited(int v) { return v == 16 || v == 17 || Between(v, 19, 23); }
// The labels from which on a step test does nothing: the marking tests act
// on unmarked labels only, the others on marked ones too; none on erased or
// background pixels.
constexpr int InertFrom(SkeletonTracer::Test t) {
  using T = SkeletonTracer::Test;
  // 7 is the highest plain label and 23 its mark, so the limits are 8 and 24. Continue uses them
  // to pass over a neighbour without calling Apply.
  return t == T::UnmarkVisited || t == T::EraseVisited || t == T::UnmarkLine || t == T::EraseLine ? 24 : 8;
}

}  // namespace

// v times the tangent of the angle, rounded to nearest with halves away from zero: a product of -7
// over a cosine of 2 gives (14 + 2) / 4 = 4, returned as -4.
std::int32_t ScaledTangent(std::int32_t angle, std::int32_t v) {
  const std::int64_t s = Sin8192(angle), c = Cos8192(angle);
  const std::int64_t num = std::int64_t(v) * s;
  // With no cosine to divide by, the undivided product stands in for an unbounded tangent.
  if (c == 0) return std::int32_t(num);
  const std::int64_t q = (2 * std::llabs(num) + std::llabs(c)) / (2 * std::llabs(c));
  return std::int32_t((num < 0) != (c < 0) ? -q : q);
}

SkeletonTracer::SkeletonTracer(std::uint8_t* image, int width, int height, const std::uint8_t* second)
    : image_(image), second_(second), width_(width), height_(height) {}

// Does not check the image bounds; AllBranches tests Interior before it calls this.
void SkeletonTracer::Step(int d) {
  cursor.x += kDx[d];
  cursor.y += kDy[d];
}

// The rings hold the latest positions of a trace. After a push the head stands one past the newest
// entry, so readers call BackOne first.
void SkeletonTracer::PushShort() { shortRing.Push({cursor.x, cursor.y}); }
void SkeletonTracer::PushLong() { longRing.Push({cursor.x, cursor.y}); }

// Checks a branch end against the second image. A refusal clears the status that the caller has
// just set, so RunRunner counts the branch without recording it; otherwise the byte is kept for
// the branch's index.
void SkeletonTracer::AcceptStep() {
  const std::uint8_t byte = second_ == nullptr ? kBackgroundLabel : second_[Index()];
  if ((accept && accept(byte) != 0) || byte >= 128) {
    status = 0;
  } else {
    value = byte;
  }
}

template <SkeletonTracer::Test T>
int SkeletonTracer::Apply(std::uint8_t& p) {
  const int v = p;
  switch (T) {
    case Test::MarkUnvisited:
      if (v == 0 || v == 1 || v == 7) return p = std::uint8_t(v + 16), 1;
      if (v == 3) return p = 19, 0;
      return 0;
    case Test::UnmarkVisited:
      if (Visited(v)) return p = std::uint8_t(v - 16), 1;
      return 0;
    case Test::EraseVisited:
      if (Visited(v)) return p = kErasedLabel, 1;
      return 0;
    // Labels 0, 1 and 3 end the line: their position is pushed for the direction but they stay
    // unmarked, so undoing has nothing to do there.
    case Test::MarkAndPushLong:
      if (v == 0 || v == 1 || v == 3) return PushLong(), 0;
      if (Between(v, 4, 7)) return p = std::uint8_t(v + 16), PushLong(), 1;
      return 0;
    case Test::MarkAndPush:
      if (v == 0 || v == 1 || v == 3) return PushShort(), 0;
      // Remember notes the pixel so that TakeBackRemembered can restore it without a second trace.
      if (Between(v, 4, 7)) return p = std::uint8_t(v + 16), PushShort(), Remember(), 1;
      return 0;
    case Test::UnmarkLine:
      if (Between(v, 20, 23)) return p = std::uint8_t(v - 16), 1;
      return 0;
    // Erasing a line also corrects the label it runs into: a 0 loses one branch and becomes 7, and
    // a 1 goes with the line.
    case Test::EraseLine:
      if (v == 0) return p = 7, 0;
      if (v == 1) return p = kErasedLabel, 0;
      if (Between(v, 20, 23)) return p = kErasedLabel, 1;
      return 0;
    case Test::MarkLine:
      if (Between(v, 4, 7)) return p = std::uint8_t(v + 16), 1;
      return 0;
    case Test::MarkAndPushStart:
      // Status 1 tells RunRunner that the line met a 0 or 1 within the depth.
      if (v == 0 || v == 1) return PushShort(), status = 1, 0;
      if (Between(v, 4, 7)) return p = std::uint8_t(v + 16), PushShort(), Remember(), 1;
      return 0;
    case Test::MarkBranchEnd:
      // A plain ridge pixel is marked here; ends and starts go the long way.
      if (Between(v, 5, 7)) return p = std::uint8_t(v + 16), PushShort(), marked_.push_back({cursor.x, cursor.y}), 1;
      return BranchEndAt(p);
  }
  return 0;
}

// MarkBranchEnd on any label but 5..7.
int SkeletonTracer::BranchEndAt(std::uint8_t& p) {
  const int v = p;
  // The status is set before AcceptStep because that call may clear it. The walk can still try
  // other directions afterwards, and a later end then replaces this one.
  auto end = [&](std::int32_t s) {
    status = s;
    saved_ = cursor;
    AcceptStep();
    PushShort();
    return 0;
  };
  if (v == 0) {
    // Adding 15 modulo 16 steps back one slot to the last pushed pixel. Its mark tells by which
    // label the trace arrived, for example 22 for a 6; with another label there the status stays
    // as it was.
    const TracePosition& before = shortRing.at((shortRing.head() + 15) % 16);
    const int label = image_[before.y * width_ + before.x];
    return end(label == 21 ? 7 : label == 22 ? 11 : label == 23 ? 3 : status);
  }
  if (v == 1) return end(15);
  // Clears even a status that an earlier end of the same trace has set.
  if (v == 3) return status = 0, 0;
  if (v == 4) {
    const std::uint8_t byte = second_ == nullptr ? kBackgroundLabel : second_[Index()];
    // A 4 is an end unless the accept function refuses its byte; a refused 4 is marked below and
    // traced through like 5 to 7.
    if (!accept || accept(byte) == 0) return end(1);
  }
  if (Between(v, 4, 7)) return p = std::uint8_t(v + 16), PushShort(), marked_.push_back({cursor.x, cursor.y}), 1;
  return 0;
}

template <SkeletonTracer::Test T>
void SkeletonTracer::RunTest(int depth) {
  if (Apply<T>(image_[Index()]) != 0) Continue<T>(depth - 1);
}

// Turns the run-time test into a template argument once, so that the inner loop of Continue has no
// switch to go through per pixel.
void SkeletonTracer::Run(Test test, int depth) {
  switch (test) {
    case Test::MarkUnvisited: return RunTest<Test::MarkUnvisited>(depth);
    case Test::UnmarkVisited: return RunTest<Test::UnmarkVisited>(depth);
    case Test::EraseVisited: return RunTest<Test::EraseVisited>(depth);
    case Test::MarkAndPushLong: return RunTest<Test::MarkAndPushLong>(depth);
    case Test::MarkAndPush: return RunTest<Test::MarkAndPush>(depth);
    case Test::UnmarkLine: return RunTest<Test::UnmarkLine>(depth);
    case Test::EraseLine: return RunTest<Test::EraseLine>(depth);
    case Test::MarkLine: return RunTest<Test::MarkLine>(depth);
    case Test::MarkAndPushStart: return RunTest<Test::MarkAndPushStart>(depth);
    case Test::MarkBranchEnd: return RunTest<Test::MarkBranchEnd>(depth);
  }
}

// Depth first from the cursor, trying the eight directions in order at each
// pixel; the stack holds the step taken down to each pixel of the path. The
// position lives in locals (image writes could alias the members); the
// cursor is set for the step test and is back at the start at the end.
template <SkeletonTracer::Test T>
void SkeletonTracer::Continue(int depth) {
  stack_.clear();
  const int w = width_, h = height_;
  std::uint8_t* const image = image_;
  std::array<int, 8> offset{};
  for (int d = 0; d < 8; ++d) offset[std::size_t(d)] = kDy[d] * w + kDx[d];
  const Cursor start = cursor;
  int x = start.x, y = start.y, i = y * w + x;
  // When no neighbour is tried, direction keeps the value it came in with.
  int next = 0, lastTried = direction;
  for (;;) {
    bool down = false;
    // The path has its full length. Branches past the fourth are still counted, though not stored,
    // so that CountBranches can tell five from four.
    if (depth <= 0) {
      if (onEnd_ == OnEnd::RecordBranch) {
        if (branchCount < 4) {
          branches[std::size_t(branchCount)].x = x;
          branches[std::size_t(branchCount)].y = y;
        }
        ++branchCount;
      }
    } else if (x >= 1 && y >= 1 && x < w - 1 && y < h - 1) {
      for (int d = next; d < 8; ++d) {
        lastTried = d;
        const int n = i + offset[std::size_t(d)];
        if constexpr (T == Test::MarkBranchEnd) {
          // Labels from 24 on first: most pixels passed over are background.
          if (image[n] >= 24) continue;
          if (image[n] >= InertFrom(T)) {
            // A mark beside other than the step back: maybe an earlier trace's.
            if (image[n] >= 20 && (stack_.empty() || n != i - offset[stack_.back()])) markBeside_ = true;
            continue;
          }
        } else if (image[n] >= InertFrom(T)) {
          continue;
        }
        // The tests push the cursor and look up the second image through it, so it has to stand on
        // the neighbour before Apply runs.
        cursor = {x + kDx[d], y + kDy[d]};
        if (Apply<T>(image[n]) != 0) {
          stack_.push_back(std::uint8_t(d));
          // The stack holds steps, so the pixel the walk began on is added.
          deepest_ = std::max(deepest_, stack_.size() + 1);
          x = cursor.x, y = cursor.y, i = n;
          --depth;
          next = 0;
          down = true;
          break;
        }
      }
    }
    if (down) continue;
    if (stack_.empty()) break;
    // Dead end: go back one step, return its unit of depth and resume with the direction after the
    // one taken down.
    const int d = stack_.back();
    stack_.pop_back();
    x -= kDx[d], y -= kDy[d], i -= offset[std::size_t(d)];
    ++depth;
    next = d + 1;
  }
  // RunRunner starts its second trace from the same pixel and relies on this.
  cursor = start;
  direction = lastTried;
}

void SkeletonTracer::ClearBranches() {
  branchCount = 0;
  branches.fill(TraceBranch{});
}

// Distance between the oldest and newest entries of the short ring. BackOne must have been called,
// or the head is not on the newest entry.
std::int32_t SkeletonTracer::ChordLength() const {
  const TracePosition& a = shortRing.at(shortRing.head());
  const TracePosition& b = shortRing.at(shortRing.tail());
  return IntegerSqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// Restores the labels of exactly the pixels remembered, 23 to 7 for example, so marks left by
// other traces are not touched.
void SkeletonTracer::TakeBackRemembered() {
  for (int i : remembered_) image_[i] = std::uint8_t(image_[i] - 16);
  remembered_.clear();
}

void SkeletonTracer::RecordDirection(bool longHistory) {
  const int n = branchCount++;
  // The count goes on past four, but only four slots exist.
  if (n >= 4) return;
  TracePosition newest, oldest;
  if (longHistory) {
    longRing.BackOne();
    newest = longRing.at(longRing.head());
    oldest = longRing.at(longRing.tail());
  } else {
    shortRing.BackOne();
    newest = shortRing.at(shortRing.head());
    oldest = shortRing.at(shortRing.tail());
  }
  // Points from the oldest entry to the newest, that is outwards, since AllBranches puts the
  // centre pixel into the ring first.
  branches[std::size_t(n)].direction = VectorDirection(newest.x - oldest.x, newest.y - oldest.y);
}

void SkeletonTracer::RecordBranchEnd() {
  const int n = branchCount++;
  if (n >= 4) return;
  shortRing.BackOne();
  TraceBranch& b = branches[std::size_t(n)];
  b.chord = ChordLength();
  // The end position comes from saved_, since Continue has already put the cursor back at the
  // start of the branch.
  b.x = saved_.x;
  b.y = saved_.y;
  b.status = status;
  b.index = value;
  const TracePosition& newest = shortRing.at(shortRing.head());
  const TracePosition& oldest = shortRing.at(shortRing.tail());
  b.direction = VectorDirection(newest.x - oldest.x, newest.y - oldest.y);
}

void SkeletonTracer::RunRunner(Runner runner, Test plainTest, int depth) {
  switch (runner) {
    case Runner::Plain:
      Run(plainTest, depth);
      return;
    case Runner::SpurByChord: {
      status = 0;
      remembered_.clear();
      Run(Test::MarkAndPushStart, depth);
      // No 0 or 1 was met within the depth, so the line is no spur and its marks are taken back.
      if (status != 1) {
        TakeBackRemembered();
        return;
      }
      shortRing.BackOne();
      const TracePosition& newest = shortRing.at(shortRing.head());
      const TracePosition& oldest = shortRing.at(shortRing.tail());
      const std::int32_t chordDirection = VectorDirection(newest.x - oldest.x, newest.y - oldest.y);
      // The limit is depth times the tangent of the angle between chord and ridge: 0 for a chord
      // along the ridge, depth itself at 45 degrees, and very large across it. Lines crossing the
      // ridge are therefore removed at greater lengths than lines following it.
      const bool isShort = ChordLength() <= ScaledTangent(AcuteAngleBetween(chordDirection, reference), depth);
      // The list is dropped but the marks stay, because the second trace finds its way by them,
      // either erasing the line or unmarking it.
      remembered_.clear();
      if (isShort) {
        Run(Test::EraseLine, depth);
        ++removed;
      } else {
        Run(Test::UnmarkLine, depth);
      }
      return;
    }
    case Runner::BranchDirectionLong:
      Run(Test::MarkAndPushLong, depth);
      RecordDirection(true);
      Run(Test::UnmarkLine, depth);
      return;
    case Runner::BranchDirection:
      remembered_.clear();
      Run(Test::MarkAndPush, depth);
      RecordDirection(false);
      TakeBackRemembered();
      return;
    case Runner::BranchEnd:
      status = 0;
      marked_.clear();
      markBeside_ = false;
      Run(Test::MarkBranchEnd, depth);
      if (status != 0) {
        RecordBranchEnd();
      } else {
        // A branch without an accepted end still takes its slot, which keeps first and the cleared
        // values.
        ++branchCount;
      }
      UnmarkBranchTrace(depth);
      return;
  }
}

// Undoes the branch-end trace from the cursor as tracing it again with
// UnmarkLine does: that trace clears exactly the pixels marked unless a
// label marked earlier (20..23) lies beside one it goes on from, or the
// depth could cut it short; then it runs as it is. When the depth did not
// cut it short, the trace looked at every neighbour of each pixel it went
// on from, and a mark it met only one step back is its own.
void SkeletonTracer::UnmarkBranchTrace(int depth) {
  auto add = [&](int delta) {
    for (const TracePosition& m : marked_) image_[m.y * width_ + m.x] = std::uint8_t(image_[m.y * width_ + m.x] + delta);
  };
  if (!plain && !marked_.empty() && marked_.size() < std::size_t(depth)) {
    // The trace's own marks come off first, so that a mark MarkBesideTrace then finds belongs to
    // another trace. If it finds one, the marks go back on for UnmarkLine to follow.
    add(-16);
    if (!markBeside_ || !MarkBesideTrace()) {
      marked_.clear();
      return;
    }
    add(16);
  }
  Run(Test::UnmarkLine, depth);
  marked_.clear();
}

// A label 20..23 beside an interior pixel of the trace (the pixels a trace
// goes on from).
bool SkeletonTracer::MarkBesideTrace() const {
  for (const TracePosition& m : marked_) {
    // Continue does not go on from border pixels, so marks beside them could not lead the second
    // trace astray.
    if (m.x < 1 || m.y < 1 || m.x >= width_ - 1 || m.y >= height_ - 1) continue;
    const int i = m.y * width_ + m.x;
    for (int d = 0; d < 8; ++d)
      if (Between(image_[i + kDy[d] * width_ + kDx[d]], 20, 23)) return true;
  }
  return false;
}

// Runs the runner on each neighbour of the cursor pixel labelled below 128. The caller resets
// branchCount where it needs to; only removed is reset here.
void SkeletonTracer::AllBranches(Runner runner, Test plainTest, int depth, bool longHistory) {
  removed = 0;
  const Cursor start = cursor;
  std::uint8_t& pixel = image_[Index()];
  const std::uint8_t label = pixel;
  if (label >= 128) return;
  // Erased for the duration, so that a trace cannot run back through the centre into another
  // branch. The saved label is put back at the end.
  pixel = kErasedLabel;
  for (int d = 0; d < 8; ++d) {
    cursor = start;
    if (!Interior()) break;
    if (longHistory) {
      longRing.Start({cursor.x, cursor.y});
    } else {
      shortRing.Start({cursor.x, cursor.y});
    }
    direction = d;
    Step(d);
    if (Label() < 128) {
      // Stored before the run, because the runner moves branchCount on.
      if (branchCount >= 0 && branchCount < 4) branches[std::size_t(branchCount)].first = Index();
      RunRunner(runner, plainTest, depth);
    }
  }
  cursor = start;
  pixel = label;
}

void SkeletonTracer::PruneSpurs(int depth, std::int32_t ridgeDirection) {
  reference = ridgeDirection;
  AllBranches(Runner::SpurByChord, Test::MarkUnvisited, depth, false);
  std::uint8_t& p = image_[Index()];
  // An end whose one line was removed has nothing left to belong to.
  if (p == 1 && removed == 1) p = kErasedLabel;
  // The centre 0 is treated as a meeting of three lines: with three removed it goes, with two it
  // becomes the end of the last one, and with one it is a plain ridge pixel.
  if (p == 0) p = removed == 3 ? kErasedLabel : removed == 2 ? 1 : removed == 1 ? 7 : 0;
}

void SkeletonTracer::MarkLines(int depth) {
  std::uint8_t& p = image_[Index()];
  if (p != 0 && p != 1 && p != 7) return;
  // Must come before AllBranches, which saves the label and restores it at the end. A 0 or 1 stays
  // unmarked.
  if (p == 7) p = 23;
  AllBranches(Runner::Plain, Test::MarkLine, depth, false);
}

// Undoes MarkLines when called at the same pixel with the same depth.
void SkeletonTracer::UnmarkLines(int depth) {
  std::uint8_t& p = image_[Index()];
  if (p != 0 && p != 1 && p != 23) return;
  if (p == 23) p = 7;
  AllBranches(Runner::Plain, Test::UnmarkLine, depth, false);
}

void SkeletonTracer::BranchDirectionsLong(int depth) {
  // Only the count is reset; fields of branches other than first and direction may hold older
  // results.
  branchCount = 0;
  AllBranches(Runner::BranchDirectionLong, Test::MarkUnvisited, depth, true);
}

void SkeletonTracer::BranchDirections(int depth) {
  branchCount = 0;
  AllBranches(Runner::BranchDirection, Test::MarkUnvisited, depth, false);
}

void SkeletonTracer::BranchEnds(int depth) {
  ClearBranches();
  AllBranches(Runner::BranchEnd, Test::MarkUnvisited, depth, false);
}

// Returns 1 when exactly four branches reach the full depth, and then erases them together with
// the centre, leaving their end points in branches. Otherwise the marks are taken back and it
// returns 0. Marks left by one direction keep a neighbour on the same branch from being counted
// again.
int SkeletonTracer::CountBranches(int depth) {
  ClearBranches();
  onEnd_ = OnEnd::RecordBranch;
  AllBranches(Runner::Plain, Test::MarkUnvisited, depth, false);
  // Switched off before the second pass, which would otherwise count its own full-length paths.
  onEnd_ = OnEnd::None;
  if (branchCount != 4) {
    AllBranches(Runner::Plain, Test::UnmarkVisited, depth, false);
    return 0;
  }
  AllBranches(Runner::Plain, Test::EraseVisited, depth, false);
  image_[Index()] = kErasedLabel;
  return 1;
}

}  // namespace finger6
