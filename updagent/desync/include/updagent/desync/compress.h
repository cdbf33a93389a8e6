// zstd decompression of stored chunk objects.
//
// Safe to call from several threads; each thread keeps its own zstd context.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "updagent/error.h"

namespace updagent::desync {

// Decompresses every zstd frame of `in` into `out`, which the caller sizes to
// the expected length; `out` is resized to the content's real length (grown
// when the content is longer). Answers the decompressed bytes.
Result<std::span<uint8_t>> Decompress(std::vector<uint8_t>& out, std::span<const uint8_t> in);

}  // namespace updagent::desync
