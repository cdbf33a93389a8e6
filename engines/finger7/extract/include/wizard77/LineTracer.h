// Straight lines from the extractor's cursor by integer Bresenham steps: a
// tracer with a per-step callback, collectors of the visited positions and
// the relabelling walk that repairs skeleton connectivity along a line.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "wizard77/CWork.h"

namespace wizard77 {

struct LinePosition {
  std::int32_t x = 0, y = 0;
  std::uint8_t* pointer = nullptr;
  bool operator==(const LinePosition&) const = default;
};

// Threads: one thread at a time per tracer and per Codex (it moves the Codex's cursor).
class LineTracer {
 public:
  // Returns non-zero to stop; receives the step counter.
  using StepCallback = std::function<std::int32_t(std::int32_t)>;

  explicit LineTracer(CWork& codex) : codex_(codex) {}

  // Walks (length 0..254, angle) from the cursor at level, stopping before a
  // position outside the level or when the callback answers non-zero;
  // returns the step counter.
  std::int32_t TraceLine(std::int32_t angle, std::int32_t length, std::int32_t level, const StepCallback& callback);
  // The same for a callable object, called in place per step.
  template <typename Callback>
    requires(std::is_class_v<std::remove_cvref_t<Callback>> && !std::is_same_v<std::remove_cvref_t<Callback>, StepCallback>)
  std::int32_t TraceLine(std::int32_t angle, std::int32_t length, std::int32_t level, Callback&& callback) {
    const auto [dx, dy] = LineEnd(angle, length);
    return WalkWith(dx, dy, level, true, callback);
  }
  // The same steps without callback or bounds test; ends with a zero record.
  std::int32_t CollectLine(std::int32_t angle, std::int32_t length, std::int32_t level, std::vector<LinePosition>& out);
  // Length 8 at level 0; pointers only, ended by a null pointer.
  void CollectLinePointers(std::int32_t angle, std::vector<std::uint8_t*>& out);
  // RelabelPixel at the cursor and along the line to (x, y) at level 0.
  std::int32_t RelabelLine(std::int32_t targetX, std::int32_t targetY);

  // Line callbacks on the label under the cursor.
  std::int32_t ProbeHit(std::int32_t step);
  std::int32_t ProbeEnding(std::int32_t step);
  std::int32_t ProbeOutside(std::int32_t step);
  std::int32_t RelabelPixel(std::int32_t step);

  bool hit = false;
  PixelCursor hitPoint;

 private:
  // The line's end (dx, dy) for length 0..254 at angle.
  std::pair<std::int32_t, std::int32_t> LineEnd(std::int32_t angle, std::int32_t length);
  void CheckLevel(std::int32_t level);
  // Steps to (dx, dy) from the cursor, calling callback(counter) after each.
  template <typename Callback>
  std::int32_t WalkWith(std::int32_t dx, std::int32_t dy, std::int32_t level, bool bounded, Callback& callback);

  CWork& codex_;
};

template <typename Callback>
std::int32_t LineTracer::WalkWith(std::int32_t dx, std::int32_t dy, std::int32_t level, bool bounded, Callback& callback) {
  CheckLevel(level);
  PixelCursor& cursor = codex_.ring;
  const std::int32_t width = codex_.LevelWidth(level), height = codex_.LevelHeight(level);
  const std::int32_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const bool xMajor = std::abs(dy) < std::abs(dx);
  const std::int32_t major = xMajor ? std::abs(dx) : std::abs(dy);
  const std::int32_t minor = xMajor ? std::abs(dy) : std::abs(dx);
  std::int32_t error = 2 * minor - major;
  std::int32_t counter = 0;
  for (std::int32_t i = 0; i < major; ++i) {
    if (xMajor) cursor.Move(sx, 0, sx);
    else cursor.Move(0, sy, std::ptrdiff_t{sy} * width);
    if (error < 0) {
      error += 2 * minor;
    } else {
      if (xMajor) cursor.Move(0, sy, std::ptrdiff_t{sy} * width);
      else cursor.Move(sx, 0, sx);
      error += 2 * (minor - major);
    }
    if (bounded && (cursor.x < 0 || cursor.x > width - 1 || cursor.y < 0 || cursor.y > height - 1)) break;
    if (callback(counter) != 0) break;
    ++counter;
  }
  return counter;
}

}  // namespace wizard77
