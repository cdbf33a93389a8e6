// Packing of the integral and minutia sections and the writing of the finger
// part of an engine-7 template from the extractor's lists and sections.
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <cstdint>
#include <span>

#include "wizard77/Codex.h"

namespace wizard77 {

inline constexpr std::int32_t kMaxPackedIntegrals = 10;
inline constexpr std::int32_t kNoOutputBuffer = -220;

// Packs sections 178 and 177 and records their lengths; size receives the
// finger-part size (67 + the six section lengths + 1). Returns 0.
std::int32_t PackVuntaSections(Codex& codex, std::int32_t& size);

// Writes the finger part (header, section table, sections, checksum byte)
// into out; returns the bytes written, or -220 when out is smaller than the
// packed size.
std::int32_t WriteVuntaTemplate(Codex& codex, std::span<std::uint8_t> out);

}  // namespace wizard77
