#pragma once
// A finder over its own table set for the finder tests.
#include <memory>

#include "TableSetFixtures.h"
#include "face/finder/DornFinderInt.h"

namespace Calder::fixtures {

// A plain-kernel finder over its own constant tables.
struct TestFinder {
  OwnedTables tables;
  std::unique_ptr<CDornFinderInt> finder;
  explicit TestFinder(int16_t netBias = 2000) : tables(ConstantTables(netBias)) {
    finder = std::make_unique<CDornFinderInt>(tables.Set(), PlainKernels{});
  }
  CDornFinderInt* operator->() { return finder.get(); }
};

}  // namespace Calder::fixtures
