// Names one template inside an identity record: modality, instance and
// sample id. Ordered by sample id, then instance, then modality. A plain
// value.
#pragma once

#include "framework/KQuint128.h"
#include "framework/Types.h"

#include <iosfwd>

namespace wtidy {

struct TemplateKey {
  Modality modality = unknownModality;
  Instance instance = unknownInstance;
  KQuint128 sampleId;

  TemplateKey() = default;
  TemplateKey(Modality modalityA, Instance instanceA, KQuint128 sampleIdA)
      : modality(modalityA), instance(instanceA), sampleId(sampleIdA) {}

  bool operator==(const TemplateKey& otherA) const;
  bool operator<(const TemplateKey& otherA) const;
};

// "(modality, instance, low, high)" and a line end.
std::ostream& operator<<(std::ostream& outA, const TemplateKey& keyA);

}  // namespace wtidy
