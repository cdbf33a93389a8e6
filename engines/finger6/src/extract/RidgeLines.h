// Recorded Bresenham lines and the rank means along them, shared by the
// period-response and binarisation stages.
#pragma once

#include <cstdint>
#include <vector>

#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"

namespace finger6 {

struct LineStep {
  int dx, dy;
};

namespace detail {
// Lines of lengths 0..kShortLine at every angle, by length * 360 + angle.
inline constexpr int kShortLine = 16;
std::vector<std::vector<LineStep>> MakeShortLines();
inline const std::vector<LineStep>* ShortLines() {
  static const std::vector<std::vector<LineStep>> lines = MakeShortLines();
  return lines.data();
}
const std::vector<LineStep>& LongLine(std::int32_t angle, int n);
}  // namespace detail

// Bresenham steps of a line of length n at the angle, from (0, 0); the
// reference stays valid for the thread's life. Inline: stages ask per block.
inline const std::vector<LineStep>& RecordLine(std::int32_t angle, int n) {
  if (n >= 0 && n <= detail::kShortLine) {
    return detail::ShortLines()[std::size_t(n) * 360 + std::size_t(NormaliseAngle(angle))];
  }
  return detail::LongLine(angle, n);
}
// An empty line, for blocks that have not made theirs.
inline const std::vector<LineStep>& NoLine() {
  static const std::vector<LineStep> none;
  return none;
}

inline bool InLevel(const Level& g, int x, int y) { return x >= 0 && y >= 0 && x < g.width && y < g.height; }

// Seven samples (the pixel, three along each line) sorted and weighted
// 1 1 2 4 2 1 1; a sample outside the level stands in as the pixel.
std::uint8_t RankMean7(const std::uint8_t* img, const Level& g, int x, int y, const std::vector<LineStep>& a,
                       const std::vector<LineStep>& b);
// RankMean7 of the 2 x 2 block at (x, y) to the same places of out (an image
// of the level's size); the four pixels at once away from the edges.
void RankMean7Block(const std::uint8_t* img, const Level& g, int x, int y, const std::vector<LineStep>& a,
                    const std::vector<LineStep>& b, std::uint8_t* out);

// RankMean7Block of many blocks, two at once in eight 16-bit lanes: a block
// away from the edges waits for a partner (or Flush); any other is done at
// once. REQUIRES: out does not overlap img; the lines outlive the Flush.
class RankMeanPairs {
 public:
  RankMeanPairs(const std::uint8_t* img, const Level& g, std::uint8_t* out) : img_(img), g_(g), out_(out) {}
  // Inline: the stages add per block.
  void Add(int x, int y, const std::vector<LineStep>& a, const std::vector<LineStep>& b) {
    // Three steps of each line reach at most 3 pixels away.
    if (a.size() < 3 || b.size() < 3 || x < 3 || y < 3 || x + 4 >= g_.width || y + 4 >= g_.height) {
      RankMean7Block(img_, g_, x, y, a, b, out_);
    } else if (isWaiting_) {
      isWaiting_ = false;
      Pair(waiting_, {x, y, &a, &b});
    } else {
      waiting_ = {x, y, &a, &b};
      isWaiting_ = true;
    }
  }
  void Flush();

 private:
  struct Block {
    int x, y;
    const std::vector<LineStep>* a;
    const std::vector<LineStep>* b;
  };
  void Pair(const Block& first, const Block& second);

  const std::uint8_t* img_;
  const Level& g_;
  std::uint8_t* out_;
  Block waiting_{};
  bool isWaiting_ = false;
};

}  // namespace finger6
