#pragma once
// The trained table sets one face finder reads: the detector tree, the
// window networks, the yaw set, the nested cascade's responses and,
// optionally, the landmark networks. Shared and read-only.
#include <vector>

#include "face/cascades/CascadeTables.h"
#include "face/cascades/FinderTables.h"
#include "face/cascades/LandmarkNetworks.h"
#include "face/cascades/NestedSet.h"
#include "face/cascades/WindowNet.h"
#include "face/cascades/YawSet.h"

namespace Calder {

struct FinderTableSet {
  const CascadeTables& tree;
  const WindowNetworks& nets;
  const YawSet& yaw;
  const NestedSet& nested;
  const std::vector<PatchNet>* landmarks = nullptr;  // null: eye-finder-only alignment
};

// The sets a finder needs out of the loaded ones; throws std::runtime_error
// naming the first missing set and its reason.
FinderTableSet RequireFinderTables(const FinderTables& loaded);

}  // namespace Calder
