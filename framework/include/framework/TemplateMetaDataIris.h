// Iris metadata of a template block: image size and iris matchability
// ("MD", modality 3, version 1; 14 bytes).
// Not safe for concurrent use of one object.
#pragma once

#include "framework/TemplateMetaDataImageQuality.h"

namespace wtidy {

class TemplateMetaDataIris : public TemplateMetaDataImageQuality {
public:
  TemplateMetaDataIris() = default;

  Modality modality() const override { return iris; }

protected:
  const Names& names() const override;
};

}  // namespace wtidy
