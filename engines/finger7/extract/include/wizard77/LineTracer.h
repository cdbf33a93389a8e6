// Straight lines from the extractor's cursor by integer Bresenham steps: a
// tracer with a per-step callback, collectors of the visited positions and
// the relabelling walk that repairs skeleton connectivity along a line.
#pragma once

#include <cstdint>
#include <functional>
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
  std::int32_t Walk(std::int32_t dx, std::int32_t dy, std::int32_t level, bool bounded, const StepCallback& callback);

  CWork& codex_;
};

}  // namespace wizard77
