#include "framework/AuxData.h"

#include "FrameworkError.h"

#include <new>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtcva {

AuxDataData::AuxDataData(const KQuint8* dataA, unsigned sizeA) {
  try {
    if (dataA != nullptr && sizeA != 0) bytesM.assign(dataA, dataA + sizeA);
  } catch (const std::bad_alloc&) {
    kqxcp::throwError("cannot allocate memory for template data!", revisionC);
  }
}

AuxDataData::~AuxDataData() = default;

AuxData::AuxData(AuxDataEnum kindA, const KQuint8* dataA, unsigned sizeA)
    : kindM(kindA), blockM(std::make_shared<const AuxDataData>(dataA, sizeA)) {}

AuxData::~AuxData() = default;

AuxData& AuxData::operator=(const AuxData& otherA) {
  if (this == &otherA) return *this;
  kindM = otherA.kindM;
  blockM = otherA.blockM;
  return *this;
}

bool AuxData::operator==(const AuxData& otherA) const {
  if (kindM != otherA.kindM) return false;
  if (!blockM || !otherA.blockM) return blockM == otherA.blockM;
  return *blockM == *otherA.blockM;
}

}  // namespace wtcva
