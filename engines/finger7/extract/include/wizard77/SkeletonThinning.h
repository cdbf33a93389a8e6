// The table-driven thinning of the level-0 ridge image into a one-pixel
// skeleton, swept block by block over two ping-pong planes.
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <emmintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "wizard77/Codex.h"

namespace wizard77 {

// Skeleton pixel codes.
inline constexpr std::uint8_t kJunction = 0;
inline constexpr std::uint8_t kRidgeEnding = 1;
inline constexpr std::uint8_t kUnsettled = 3;
inline constexpr std::uint8_t kLinePixel = 7;
inline constexpr std::uint8_t kRemovedPixel = 112;
inline constexpr std::uint8_t kValley = 128;
inline constexpr std::uint8_t kOutside = 255;

// Plane 240 of level 1: the block changed in the last sweep.
inline constexpr std::int32_t kPlaneBlockChanged = 240;

// The thinning table, indexed by the neighbour mask (bit k for E, SE, S,
// SW, W, NW, N, NE): flags 1, 2, 4, 8 and, in the high bits plus one, a
// neighbour.
std::uint8_t ThinningEntry(std::uint8_t mask);

// Offsets of the eight neighbours in rows of `width` pixels.
std::array<std::ptrdiff_t, 8> NeighbourOffsets(std::int32_t width);

// One pixel of a sweep: reads the source s around i, writes s and the
// output o; true when the pixel changed something.
bool ThinPixel(std::uint8_t* s, std::uint8_t* o, std::ptrdiff_t i, const std::array<std::ptrdiff_t, 8>& neighbours);

// The neighbour masks a sweep looks up in the table (bit k as in
// ThinningEntry): line pixels (<= 7), endings (<= 1), removed pixels
// (<= 112) with the axial neighbours outside (255), line pixels with them,
// and the axial neighbours outside alone.
struct ThinningMasks {
  std::uint8_t line = 0, ending = 0, removed = 0, lineOrOutside = 0, outside = 0;
};
// The masks around pixel i, neighbour by neighbour.
ThinningMasks ThinningMasksOf(const std::uint8_t* s, std::ptrdiff_t i, const std::array<std::ptrdiff_t, 8>& neighbours);
// The same masks from the eight neighbours of `centre` at once.
ThinningMasks ThinningMasksOfRows(const std::uint8_t* centre, std::int32_t width);
// What one line pixel does in a sweep: its codes in s and o, those of one
// neighbour (k in step order; kNoNeighbour for none), and whether it counts
// as a change.
inline constexpr std::int8_t kNoNeighbour = -1;
struct ThinningAction {
  std::uint8_t pixel = 0, pixelOut = 0;
  std::int8_t neighbour = kNoNeighbour;
  std::uint8_t neighbourCode = 0, neighbourOut = 0;
  bool changed = false;
};
// The action of a line pixel of code c whose neighbours are the bytes of
// `around` (neighbour k in byte k) with masks m: a function of these alone.
ThinningAction DecideThinning(std::uint8_t c, std::uint64_t around, const ThinningMasks& m);
// Writes the action at pixel i; returns its `changed`.
bool ApplyThinning(std::uint8_t* s, std::uint8_t* o, std::ptrdiff_t i, const ThinningAction& a,
                   const std::array<std::ptrdiff_t, 8>& neighbours);
// The actions of the line-pixel neighbourhoods met last, by pixel code and
// neighbour bytes: a sweep meets few distinct ones, most of them again and
// again as the ridges narrow, and an action depends on nothing else.
// Threads: one thread at a time per object.
class ThinningDecisions {
 public:
  ThinningDecisions();
  // DecideThinning for a line pixel of code c whose neighbours are the low
  // eight bytes of `neighbours` (NeighbourBytes' order).
  const ThinningAction& For(std::uint8_t c, __m128i neighbours);

 private:
  static constexpr int kBits = 12;
  struct Entry {
    std::uint64_t around = 0;
    std::uint8_t code = 255;  // no line pixel: the entry is empty
    ThinningAction action{};
  };
  std::vector<Entry> entries_;
};
// ThinPixel for a line pixel (code <= 7) whose masks are m.
bool ThinPixelByMasks(std::uint8_t* s, std::uint8_t* o, std::ptrdiff_t i, const ThinningMasks& m,
                      const std::array<std::ptrdiff_t, 8>& neighbours);

// Sweeps the level-0 pixels under every level-1 block of class exactly 2
// or 8 (plane 161) off the level-1 border until a sweep changes nothing,
// finishing blocks (bit 1) whose 3 x 3 blocks did not change. `source` is
// read first; on return both planes hold the skeleton.
void ThinUntilStable(Codex& codex, std::uint8_t* source, std::uint8_t* output);

}  // namespace wizard77
