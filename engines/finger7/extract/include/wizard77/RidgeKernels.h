// The ridge filter's directional kernels in a narrow form for whole rows:
// pair sums of the 3 x 3 window in 16-bit lanes, two products to a 32-bit
// lane, and each kernel's quotient by a 16-bit high multiply.
// Threads: the kernels are pure functions of their arguments; a NarrowKernels is immutable once made.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "wizard77/CWork.h"
#include "wizard77/Kernels.h"

namespace wizard77 {

// For kernels symmetric about their centre, weights within +-32 and an even
// divisor 2 h (h up to 255): with n = max(sum + h, 0), the least of the
// rounded quotients clamped to 0..255 is that of min(n / 2, 256 h) / h (a
// negative sum rounds to at most 0, as n / 2 / h then does, and a quotient
// above 255 counts as 256).
struct NarrowKernels {
  std::int32_t count = 0;
  // Per kernel, 16-bit pairs (low, high): (W+E, NW+SE), (N+S, NE+SW), (C, h).
  std::array<std::array<std::int32_t, 3>, kKernels> pairWeights{};
  std::array<std::uint16_t, kKernels> caps{};    // 256 h
  std::array<std::uint16_t, kKernels> magics{};  // of h, with the shift, for n up to 256 h
  std::array<std::int32_t, kKernels> shifts{};
};

// The narrow form of the codex's kernels with a divisor, or none when one
// of them has no such form.
std::optional<NarrowKernels> NarrowKernelsOf(const CWork& codex);

// The least responses of pixels p[0..n) (all off the level's border, rows
// w apart) into out, as many at once as the kernel takes; returns how many
// it did (the rest is left to the caller).

// Eight pixels at a time; sixteen at a time, then eight (AVX2). The kernel
// table (Kernels.h) chooses one.
std::int32_t NarrowResponsesSse41(const NarrowKernels& kernels, const std::uint8_t* p, std::int32_t w, std::int32_t n,
                                  std::uint8_t* out);
std::int32_t NarrowResponsesAvx2(const NarrowKernels& kernels, const std::uint8_t* p, std::int32_t w, std::int32_t n,
                                 std::uint8_t* out);

}  // namespace wizard77
