/*
 * Compares, orders and prints the keys that tell templates apart by sample, instance and modality.
 */
#include "framework/TemplateKey.h"

#include <ostream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtidy {

bool TemplateKey::operator==(const TemplateKey& otherA) const {
  return modality == otherA.modality && instance == otherA.instance && sampleId == otherA.sampleId;
}

// Sample id decides first, then instance, then modality, so an ordered container keeps the keys of
// one sample together.
bool TemplateKey::operator<(const TemplateKey& otherA) const {
  if (!(sampleId == otherA.sampleId)) return sampleId < otherA.sampleId;
  if (instance != otherA.instance) return instance < otherA.instance;
  return modality < otherA.modality;
}

std::ostream& operator<<(std::ostream& outA, const TemplateKey& keyA) {
  // The casts print both values as numbers.
  outA << "(" << static_cast<KQint32>(keyA.modality) << ", " << static_cast<KQint32>(keyA.instance) << ", "
       << keyA.sampleId.low << ", " << keyA.sampleId.high << ")" << std::endl;
  return outA;
}

}  // namespace wtidy
