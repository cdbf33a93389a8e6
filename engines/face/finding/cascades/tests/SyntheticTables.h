#pragma once
// Small synthetic table sets for tests, built from the fixed shape and the
// given values; every other value is drawn from a seeded generator.
#include <cstdint>

#include "face/cascades/TreeTable.h"

namespace Calder::synthetic {

TreeTableData SyntheticTree(uint32_t seed);

// Mutation rounds of a fuzz test: FACE_TABLE_FUZZ_ROUNDS when set, else
// `normal`, a tenth of it under AddressSanitizer (each round is ~15 times
// slower there).
int FuzzRounds(int normal);

}  // namespace Calder::synthetic
