/*
 * Packs a block mask into a width and height header followed by alternating run lengths, and holds
 * two small helpers for marking and scaling.
 */
#include "finger6/extract/BlockMaskSection.h"

#include "Bytes.h"

namespace finger6 {

// A run of 300 becomes 255, 0, 45: the 0 is an empty run of the opposite state, so the alternation
// holds.
void AppendMaskRun(std::vector<std::uint8_t>& out, std::size_t run) {
  while (run > 255) {
    out.push_back(255);
    out.push_back(0);
    run -= 255;
  }
  out.push_back(std::uint8_t(run));
}

std::vector<std::uint8_t> EncodeBlockMask(int width, int height, std::span<const bool> marked) {
  std::vector<std::uint8_t> out(4);
  WriteU16(out.data(), std::uint32_t(width));
  WriteU16(out.data() + 2, std::uint32_t(height));
  // The first run counts marked blocks and is 0 when the mask starts unmarked.
  bool current = true;
  std::size_t run = 0;
  for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i) {
    if (marked[i] == current) {
      ++run;
      continue;
    }
    AppendMaskRun(out, run);
    current = !current;
    run = 1;
  }
  AppendMaskRun(out, run);
  return out;
}

bool IsMarkedBlock(std::span<const std::uint8_t> featurePixels) {
  int count = 0;
  for (std::uint8_t v : featurePixels) count += (v & 0x41) ? -1 : 1;
  // A tie counts as marked, and so does an empty span.
  return count < 1;
}

std::int32_t ScaleToOutput(std::int32_t v) { return std::int32_t(v * 1.4285714285714286 + 0.5); }

}  // namespace finger6
