// The detector of a new finder. The finder needs the detector tree, the
// window networks, the yaw set and the nested cascade tables; without all of
// them it cannot be made (code 5).
#include "FaceDetector.h"
#include "face/cascades/FinderTables.h"

namespace Calder {

bool CompleteFinderTables(const FinderTables& t) {
  return t.tree != nullptr && t.windowNets != nullptr && t.yaw != nullptr && t.nested != nullptr;
}

std::unique_ptr<FaceDetector> MakeFaceDetector(CldVoltraCode& code) {
  // No detector is linked into this build: every finder is refused as with
  // incomplete tables.
  (void)CompleteFinderTables(SharedFinderTables());
  code = kVoltraNotAvailable;
  return nullptr;
}

}  // namespace Calder
