#include "framework/IdentityMetadata.h"

#include "FrameworkError.h"
#include "framework/IdentityResultContainer.h"
#include "framework/UniqueMetadataContainer.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtidy {

void IdentityMetadata::init(UniqueMetadataContainer* containerA) {
  if (containerA == nullptr) WT_THROW("UniqueMetadataContainer is NULL", "wtidy::IdentityMetadata::init");
  containerM = containerA;
  clearSelection();
}

void IdentityMetadata::clearSelection() {
  resultM = nullptr;
  filterSelectedM = 0;
  filterCountM = 0;
  filterScoreM = 0.0f;
}

void IdentityMetadata::labelAsSelected(KQuint32 slotA, bool selectedA) {
  if (selectedA) {
    if (isCleared()) filterSelectedM = 1;
    return;
  }
  if (resultM != nullptr && containerM != nullptr) {
    containerM->getResultContainer(slotA).deleteResult(*this);
  }
  clearSelection();
}

void IdentityMetadata::setFilterSelected(KQuint32, bool selectedA) {
  if (selectedA) {
    filterSelectedM = 1;
  } else {
    clearSelection();
  }
}

void IdentityMetadata::destroy(UniqueMetadataContainer*) {
  delete resultM;
  clearSelection();
}

void IdentityResult::reset(const std::vector<float>& defaultScoresA) {
  algorithmCountM = 0;
  rawScoresM = defaultScoresA;
}

KQuint64 IdentityResult::calculateHashKey(KQint32 modalityA, KQint32 instanceA, KQint32 algorithmA) {
  return static_cast<KQuint64>((static_cast<KQint64>(instanceA) * 65536 + modalityA) * 4294967296LL) +
         static_cast<KQuint64>(static_cast<KQint64>(algorithmA));
}

}  // namespace wtidy
