// The block mask section of the template body: level-3 width and height,
// then alternating run lengths of marked (outside) and unmarked blocks,
// starting with a marked run. Stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace finger6 {

// Appends one run: above 255 as 255, 0 and the rest, repeated as needed.
void AppendMaskRun(std::vector<std::uint8_t>& out, std::size_t run);
// The whole section of width x height blocks in scan order (true = marked).
// REQUIRES: marked holds width x height entries.
std::vector<std::uint8_t> EncodeBlockMask(int width, int height, std::span<const bool> marked);
// A block is marked when fewer than half of its feature-map pixels are
// foreground: bit 0 or bit 6 counts -1, any other value +1, a sum below 1
// marks.
bool IsMarkedBlock(std::span<const std::uint8_t> featurePixels);

// Work-image coordinate at the output resolution (10/7, 350 to 500 ppi).
std::int32_t ScaleToOutput(std::int32_t v);

}  // namespace finger6
