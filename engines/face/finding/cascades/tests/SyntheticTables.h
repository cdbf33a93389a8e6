#pragma once
// Small synthetic table sets for tests, built from the fixed shape and the
// given values; every other value is drawn from a seeded generator.
#include <cstdint>

#include "face/cascades/TreeTable.h"

namespace Calder::synthetic {

TreeTableData SyntheticTree(uint32_t seed);

}  // namespace Calder::synthetic
