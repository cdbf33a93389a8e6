// Builds the white-box tables of AES-256 under one key, with fresh random
// encodings on every call. Not safe for concurrent use of one RandomSource.
#pragma once

#include <cstdint>
#include <vector>

#include "aes_reference.h"

namespace launcher::cipher::generator {

class RandomSource;

// The four tables packed as described in packed_tables.h.
struct GeneratedTables {
  std::vector<std::uint32_t> tyBoxes;
  std::vector<std::uint32_t> mixBijections;
  std::vector<std::uint32_t> xorTables;
  std::vector<std::uint32_t> lastRound;
};

GeneratedTables buildTables(const Key256& key, RandomSource& random);

}  // namespace launcher::cipher::generator
