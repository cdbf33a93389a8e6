#pragma once
// Table sets for the searcher and finder tests, owned together with the
// FinderTableSet that points into them.
#include <memory>

#include "DetectorFixtures.h"
#include "face/progressive/FinderTableSet.h"

namespace Calder::fixtures {

struct OwnedTables {
  std::unique_ptr<const CascadeTables> tree;
  std::unique_ptr<const WindowNetworks> nets;
  std::unique_ptr<YawSet> yaw;
  std::unique_ptr<NestedSet> nested;
  FinderTableSet Set() const { return {*tree, *nets, *yaw, *nested, nullptr}; }
};

// Pass-all tree; every window network outputs BipolarSigmoid(-bias / 4);
// quick check all 0; nested responses all 0.
inline OwnedTables ConstantTables(int16_t netBias) {
  OwnedTables t;
  t.tree = Build(PassAllTree(), ZeroChecks(1));
  t.nets = std::make_unique<WindowNetworks>(ConstantNets([netBias](int32_t) { return netBias; }));
  t.yaw = std::make_unique<YawSet>(ConstantYawSet(0));
  t.nested = std::make_unique<NestedSet>();
  return t;
}

}  // namespace Calder::fixtures
