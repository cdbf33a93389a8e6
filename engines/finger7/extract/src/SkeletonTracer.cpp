/*
 * Walks the labelled lines of level 0 depth-first from one shared cursor, codex_.ring, and
 * measures, marks or erases what it meets. VisitNeighbours starts an operation on the neighbours
 * of a centre pixel, Spread picks a pixel test, and Walk recurses wherever Accept takes a pixel.
 * Tracing marks a pixel by adding 16 to its label, which keeps the recursion from entering it
 * again, so the marks have to be removed or erased afterwards. The position ring supplies
 * direction and length. Walk undoes its cursor moves, so callers find the cursor where they left
 * it.
 */
#include "wizard77/SkeletonTracer.h"

#include <bit>
#include <type_traits>

#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"
#include "wizard77/NeighbourBytes.h"

namespace wizard77 {

namespace {

constexpr std::uint8_t kPassingBits = 0xE8;  // a label with any of them passes every test

// PixelCursor::Move for a bound cursor whose companions past the first are
// not bound (those the walks place).
void MoveLean(PixelCursor& cursor, std::int32_t dx, std::int32_t dy, std::ptrdiff_t offset) {
  cursor.x += dx;
  cursor.y += dy;
  cursor.pointer += offset;
  // The companion moves by the same offset, so it must have the same row width as the labels;
  // AcceptTowardMinutia reads it at the current pixel.
  if (cursor.companions[0] != nullptr) cursor.companions[0] += offset;
}

}  // namespace

void SkeletonTracer::StartRing() {
  // The pixel under the cursor becomes the first entry, so vectors start there until the ring
  // overflows.
  write_ = oldest_ = count_ = 0;
  RecordPosition();
}

void SkeletonTracer::RecordPosition() {
  const PixelCursor& cursor = codex_.ring;
  ring_[write_] = {cursor.x, cursor.y, cursor.pointer};
  write_ = (write_ + 1) % kRingSize;
  // In a full ring the slot just written held the oldest entry, so the oldest index moves on too.
  // With a size of 4, the fifth position replaces slot 0 and slot 1 becomes the oldest.
  if (count_ == kRingSize) oldest_ = (oldest_ + 1) % kRingSize;
  else ++count_;
}

// On a long trace this spans the last kRingSize positions, not the whole path. A single entry
// gives {0, 0}.
std::pair<std::int32_t, std::int32_t> SkeletonTracer::RingVector() const {
  if (count_ == 0) return {0, 0};
  // write_ is the next slot to fill; adding kRingSize before the subtraction keeps the index from
  // going negative at slot 0.
  const RingEntry& newest = ring_[(write_ + kRingSize - 1) % kRingSize];
  const RingEntry& oldest = ring_[oldest_];
  return {newest.x - oldest.x, newest.y - oldest.y};
}

void SkeletonTracer::ResetBranches() {
  branchCount = 0;
  branches = {};
  visited.clear();
}

void SkeletonTracer::BranchAngle() {
  // The count goes on past kMaxBranches while the records stop, so it can exceed the number of
  // filled entries.
  const std::int32_t index = branchCount++;
  if (index >= kMaxBranches) return;
  const auto [dx, dy] = RingVector();
  branches[index].angle = finger7::AngleOfVector(dx, dy);
  branches[index].positions = count_;
}

// Returns true when the walk should go on from this pixel. A false return may still have changed
// the label or recorded a position. RecordPosition reads the cursor, so p must be the cursor's own
// pointer.
template <PixelTest kTest>
[[gnu::always_inline]] inline bool SkeletonTracer::Accept(std::uint8_t* p) {
  const std::uint8_t label = *p;
  if constexpr (kTest == PixelTest::MarkSpread) {
    if (label == 0 || label == 1 || label == 7) return *p = static_cast<std::uint8_t>(label + 16), true;
    // A 3 is marked for the second pass, but the walk stops at it.
    if (label == 3) *p = 19;
  } else if constexpr (kTest == PixelTest::UnmarkSpread) {
    // MarkSpread leaves a 2 alone, so 18 is not one of its marks. A 19 does let the walk continue
    // here, unlike the 3 it came from.
    if (label >= 16 && label <= 23 && label != 18) return *p = static_cast<std::uint8_t>(label - 16), true;
  } else if constexpr (kTest == PixelTest::EraseMarked) {
    if (label >= 16 && label <= 23 && label != 18) return *p = 128, true;
  } else if constexpr (kTest == PixelTest::BranchTrace) {
    if (label >= 4 && label <= 7) {
      *p = static_cast<std::uint8_t>(label + 16);
      RecordPosition();
      visited.push_back(p);
      return true;
    }
    // These labels close the branch yet count as its last position, so the vector reaches them.
    // They stay unmarked and need no restoring.
    if (label == 0 || label == 1 || label == 3) RecordPosition();
  } else if constexpr (kTest == PixelTest::UnmarkLine) {
    if (label >= 20 && label <= 23) return *p = static_cast<std::uint8_t>(label - 16), true;
  } else if constexpr (kTest == PixelTest::EraseSpur) {
    // The far end is settled along with the spur: a 0 loses this line and becomes 7, a 1
    // disappears. Erasing stops at both.
    if (label == 0) *p = 7;
    else if (label == 1) *p = 128;
    else if (label >= 20 && label <= 23) return *p = 128, true;
  } else if constexpr (kTest == PixelTest::MarkLine) {
    if (label >= 4 && label <= 7) return *p = static_cast<std::uint8_t>(label + 16), true;
  } else if constexpr (kTest == PixelTest::TraceToEnd) {
    if (label == 0 || label == 1) {
      RecordPosition();
      // Ends this path only; Walk still tries the remaining neighbours of earlier pixels.
      endReached = true;
      return false;
    }
    if (label >= 4 && label <= 7) {
      *p = static_cast<std::uint8_t>(label + 16);
      RecordPosition();
      visited.push_back(p);
      return true;
    }
  } else {
    // Line labels other than the probe hit (4) continue the ridge whatever
    // the minutia; the rest go the long way.
    if (label >= 5 && label <= 7) {
      *p = static_cast<std::uint8_t>(label + 16);
      RecordPosition();
      visited.push_back(p);
      return true;
    }
    return AcceptTowardMinutia(p);
  }
  return false;
}

bool SkeletonTracer::AcceptTowardMinutia(std::uint8_t* p) {
  const std::uint8_t label = *p;
  const std::uint8_t* image240 = codex_.ring.companions[0];
  // An unbound companion counts as 255, which is above 127 and so cancels the end code below.
  const std::uint8_t value = image240 != nullptr ? *image240 : 255;
  // Asked only where it decides: ends and type-4 pixels.
  const bool nearest = (label == 0 || label == 1 || label == 4) && isNearestMinutia && isNearestMinutia(value);
  bool end = false;
  if (label == 0) {
    // This pixel is not recorded yet, so the newest entry is the last one before it, already
    // marked: 21, 22 and 23 are 5, 6 and 7 plus 16. Any other label leaves endCode as it was.
    const std::uint8_t* previous = count_ > 0 ? ring_[(write_ + kRingSize - 1) % kRingSize].pointer : nullptr;
    const std::uint8_t before = previous != nullptr ? *previous : 0;
    if (before == 21) endCode = 7;
    else if (before == 22) endCode = 11;
    else if (before == 23) endCode = 3;
    end = true;
  } else if (label == 1) {
    endCode = 15;
    end = true;
  } else if (label == 3) {
    // Also drops a code set earlier in the same trace.
    endCode = 0;
    return false;
  } else if (label == 4 && !nearest) {
    // A 4 ends the trace only when the predicate does not accept its value; otherwise it is walked
    // through like 5 to 7.
    endCode = 1;
    end = true;
  } else if (label >= 4 && label <= 7) {
    *p = static_cast<std::uint8_t>(label + 16);
    RecordPosition();
    visited.push_back(p);
    return true;
  } else {
    return false;
  }
  if (end) {
    // Kept now, because Walk steps the cursor back afterwards.
    endPoint = codex_.ring;
    if (nearest || value > 127) endCode = 0;
    else tag = value;
    RecordPosition();
  }
  return false;
}

template <PixelTest kTest>
void SkeletonTracer::Walk(std::int32_t depth) {
  // Depth is the number of steps still allowed, so onDepthEnd runs with the cursor on the last
  // accepted pixel.
  if (depth <= 0) {
    if (onDepthEnd) onDepthEnd();
    return;
  }
  PixelCursor& cursor = codex_.ring;
  const std::int32_t width = codex_.LevelWidth(0), height = codex_.LevelHeight(0);
  // Every neighbour of a pixel two or more from the edge lies off the border.
  // Labels 8..15 and from 24 on (those with a bit of 0xE8) pass every test
  // untouched, and a walk changes only labels it tests: a neighbour closed on
  // entry stays closed, so the neighbours open on entry hold every neighbour
  // still open when its turn comes. The cursor is back in place after each
  // neighbour. Cursors with more than the first companion bound take the
  // general loop below.
  const bool lean = cursor.companions[1] == nullptr && cursor.companions[2] == nullptr && cursor.companions[3] == nullptr;
  if (lean && cursor.x >= 2 && cursor.x <= width - 3 && cursor.y >= 2 && cursor.y <= height - 3) {
    std::uint8_t* const centre = cursor.pointer;
    // Clearing the lowest set bit visits directions in the same ascending order as the general
    // loop: 0b10010 gives 1, then 4. The order matters because earlier paths mark pixels that
    // later ones then find taken.
    for (std::uint32_t open = NeighboursWithout(NeighbourBytes(centre, width), kPassingBits); open != 0; open &= open - 1) {
      const NeighbourStep& step = codex_.Step(0, std::countr_zero(open));
      // A deeper call may have erased this neighbour to 128 since the mask was taken.
      if ((centre[step.offset] & kPassingBits) != 0) continue;
      MoveLean(cursor, step.dx, step.dy, step.offset);
      if (Accept<kTest>(cursor.pointer)) Walk<kTest>(depth - 1);
      MoveLean(cursor, -step.dx, -step.dy, -step.offset);
    }
    return;
  }
  for (int direction = 0; direction < 8; ++direction) {
    const NeighbourStep& step = codex_.Step(0, direction);
    const std::int32_t nx = cursor.x + step.dx, ny = cursor.y + step.dy;
    // Checked before the label is read through the offset; the outermost rows and columns are not
    // entered.
    if (nx < 1 || nx > width - 2 || ny < 1 || ny > height - 2) continue;
    if ((cursor.pointer[step.offset] & kPassingBits) != 0) continue;
    cursor.Move(step.dx, step.dy, step.offset);
    if (Accept<kTest>(cursor.pointer)) Walk<kTest>(depth - 1);
    cursor.Move(-step.dx, -step.dy, -step.offset);
  }
}

template <PixelTest kTest>
void SkeletonTracer::SpreadAs(std::int32_t depth) {
  // The start pixel uses one unit of depth: with depth 1 it alone can be accepted, and Walk then
  // gets 0 and reports the end.
  if (Accept<kTest>(codex_.ring.pointer)) Walk<kTest>(depth - 1);
}

namespace {

// Calls f with the test as a compile-time constant.
template <typename F>
void WithTest(PixelTest test, F&& f) {
  // Chosen once per walk, so the recursion carries no run-time choice of test.
  switch (test) {
    case PixelTest::MarkSpread: return f(std::integral_constant<PixelTest, PixelTest::MarkSpread>{});
    case PixelTest::UnmarkSpread: return f(std::integral_constant<PixelTest, PixelTest::UnmarkSpread>{});
    case PixelTest::EraseMarked: return f(std::integral_constant<PixelTest, PixelTest::EraseMarked>{});
    case PixelTest::BranchTrace: return f(std::integral_constant<PixelTest, PixelTest::BranchTrace>{});
    case PixelTest::UnmarkLine: return f(std::integral_constant<PixelTest, PixelTest::UnmarkLine>{});
    case PixelTest::EraseSpur: return f(std::integral_constant<PixelTest, PixelTest::EraseSpur>{});
    case PixelTest::MarkLine: return f(std::integral_constant<PixelTest, PixelTest::MarkLine>{});
    case PixelTest::TraceToEnd: return f(std::integral_constant<PixelTest, PixelTest::TraceToEnd>{});
    case PixelTest::TraceToMinutia: return f(std::integral_constant<PixelTest, PixelTest::TraceToMinutia>{});
  }
}

}  // namespace

// Goes on from the cursor's pixel without testing that pixel itself, using the test in test_,
// which Spread sets.
void SkeletonTracer::WalkSkeleton(std::int32_t depth) {
  WithTest(test_, [&](auto test) { Walk<decltype(test)::value>(depth); });
}

void SkeletonTracer::Spread(PixelTest test, std::int32_t depth) {
  test_ = test;
  WithTest(test, [&](auto t) { SpreadAs<decltype(t)::value>(depth); });
}

// Runs the operation on each neighbour whose bit 7 is clear, with the cursor on it and the centre
// as the ring's first entry. The step back is relative, so an operation must leave the cursor
// where it found it.
void SkeletonTracer::VisitNeighbours(std::int32_t depth, const BranchOperation& operation) {
  PixelCursor& cursor = codex_.ring;
  if (cursor.pointer == nullptr || (*cursor.pointer & 0x80) != 0) return;
  // A centre of 128 is closed to the walks, so one branch cannot run through it into another. The
  // saved label returns at the end and would overwrite a change made to the centre by the
  // operation.
  const std::uint8_t saved = *cursor.pointer;
  *cursor.pointer = 128;
  const std::int32_t width = codex_.LevelWidth(0), height = codex_.LevelHeight(0);
  for (int direction = 0; direction < 8; ++direction) {
    const NeighbourStep& step = codex_.Step(0, direction);
    const std::int32_t nx = cursor.x + step.dx, ny = cursor.y + step.dy;
    if (nx < 0 || nx > width - 1 || ny < 0 || ny > height - 1) continue;  // no label outside the level
    StartRing();
    cursor.Move(step.dx, step.dy, step.offset);
    if ((*cursor.pointer & 0x80) == 0) {
      // Stored under the current count, before the operation advances it: TraceBranch and
      // TraceRidgeToMinutia complete this same record.
      if (branchCount < kMaxBranches) branches[branchCount].firstPixel = cursor.pointer;
      operation(depth);
    }
    cursor.Move(-step.dx, -step.dy, -step.offset);
  }
  *cursor.pointer = saved;
}

void SkeletonTracer::TraceBranch(std::int32_t depth) {
  visited.clear();
  Spread(PixelTest::BranchTrace, depth);
  // A branch is counted even if its first pixel was refused; the ring may then hold the centre
  // alone and give a zero vector.
  BranchAngle();
  // Turns 20 to 23 back into 4 to 7, so the next branch can be traced over the same pixels.
  for (std::uint8_t* p : visited) *p = static_cast<std::uint8_t>(*p - 16);
  visited.clear();
}

void SkeletonTracer::TraceRidgeToMinutia(std::int32_t depth) {
  endCode = 0;
  visited.clear();
  Spread(PixelTest::TraceToMinutia, depth);
  const std::int32_t index = branchCount++;
  if (index < kMaxBranches) {
    BranchRecord& record = branches[index];
    record.positions = count_;
    // With no end code only the position count is written, and the remaining fields stay as they
    // were.
    if (endCode != 0) {
      const auto [dx, dy] = RingVector();
      record.endX = endPoint.x;
      record.endY = endPoint.y;
      record.endPixel = endPoint.pointer;
      record.endCode = endCode;
      record.tag = tag;
      record.angle = finger7::AngleOfVector(dx, dy);
      // Length of the ring's chord, not of the path: (3, 4) gives 5 however the line winds.
      record.straightLength = finger7::IntSqrt(dx * dx + dy * dy);
    }
  }
  for (std::uint8_t* p : visited) *p = static_cast<std::uint8_t>(*p - 16);
  visited.clear();
}

std::int32_t SkeletonTracer::PruneSpursAt(std::int32_t depth, std::int32_t reference) {
  std::int32_t erased = 0;
  VisitNeighbours(depth, [&](std::int32_t d) {
    visited.clear();
    endReached = false;
    std::uint8_t* first = codex_.ring.pointer;
    Spread(PixelTest::TraceToEnd, d);
    // No end within the depth, so the branch is too long to be a spur here: its marks come off and
    // it stays.
    if (!endReached) {
      for (std::uint8_t* p : visited) *p = static_cast<std::uint8_t>(*p - 16);
      visited.clear();
      return;
    }
    const auto [vx, vy] = RingVector();
    const std::int32_t length = finger7::IntSqrt(vx * vx + vy * vy);
    const std::int32_t e = AxialAngleDistance(finger7::AngleOfVector(vx, vy), reference);
    const std::int64_t g = std::int64_t{Sin8192(e)} * depth;
    const std::int64_t c = Cos8192(e);
    // Depth times the tangent of e, rounded to nearest: g = 5 and c = 2 give 12 / 4 = 3. With
    // equal sine and cosine and a depth of 20 the limit is 20, so a branch of length 20 goes and
    // one of 21 stays. A zero cosine cannot divide, so g itself is the limit.
    const std::int64_t limit = c == 0 ? g : (g >= 0 ? (2 * g + c) / (2 * c) : -((-2 * g + c) / (2 * c)));
    codex_.ring.pointer = first;
    // Both spreads follow the marks left by TraceToEnd, so these must still be in place.
    if (limit < length) {
      Spread(PixelTest::UnmarkLine, d);
    } else {
      Spread(PixelTest::EraseSpur, d);
      ++erased;
    }
    visited.clear();
  });
  // VisitNeighbours has restored the centre by now, so a new label lasts. It follows the number of
  // erased branches: a 0 that lost one becomes 7, and one that lost two becomes 1.
  std::uint8_t& label = *codex_.ring.pointer;
  const std::int32_t original = label;
  if (original == 1 && erased == 1) label = 128;
  if (original == 0) {
    if (erased == 3) label = 128;
    else if (erased == 2) label = 1;
    else if (erased == 1) label = 7;
  }
  // Taken from the label before pruning: 0 and 1 both give 0, 7 gives 6.
  return original > 0 ? original - 1 : 0;
}

// Works in two passes, since whether to erase is known only after all the neighbours have been
// walked. The first marks and counts, the second erases the marked pixels or restores their
// labels.
std::int32_t SkeletonTracer::EraseCrossingAt(std::int32_t depth) {
  ResetBranches();
  ends.clear();
  onDepthEnd = [this] { ends.emplace_back(codex_.ring.x, codex_.ring.y); };
  VisitNeighbours(depth, [this](std::int32_t d) { Spread(PixelTest::MarkSpread, d); });
  // Cleared before the second pass, whose walks also run out of depth and would add to ends.
  onDepthEnd = nullptr;
  // Counts the paths that used up the full depth. An arm that stops earlier adds nothing, and one
  // that forks can add several.
  const bool crossing = ends.size() == 4;
  VisitNeighbours(depth, [&](std::int32_t d) { Spread(crossing ? PixelTest::EraseMarked : PixelTest::UnmarkSpread, d); });
  if (!crossing) return 0;
  *codex_.ring.pointer = 128;
  return 1;
}

}  // namespace wizard77
