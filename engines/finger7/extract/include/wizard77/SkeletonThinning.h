// The table-driven thinning of the level-0 ridge image into a one-pixel
// skeleton, swept block by block over two ping-pong planes.
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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
// ThinPixel for a line pixel (code <= 7) whose masks are m.
bool ThinPixelByMasks(std::uint8_t* s, std::uint8_t* o, std::ptrdiff_t i, const ThinningMasks& m,
                      const std::array<std::ptrdiff_t, 8>& neighbours);

// The most sweeps one thinning makes. Real prints settle within about 13;
// some patterns cycle for ever, and stop here.
inline constexpr std::int32_t kThinningSweepLimit = 64;

// Sweeps the level-0 pixels under every level-1 block of class exactly 2
// or 8 (plane 161) off the level-1 border until a sweep changes nothing (or
// kThinningSweepLimit sweeps ran), finishing blocks (bit 1) whose 3 x 3
// blocks did not change. `source` is read first; on return both planes hold
// the skeleton.
void ThinUntilStable(Codex& codex, std::uint8_t* source, std::uint8_t* output);

}  // namespace wizard77
