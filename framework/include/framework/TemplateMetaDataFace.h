// Face metadata of a template block: image size and quality of the face
// image ("MD", modality 1, version 1; 14 bytes).
// Not safe for concurrent use of one object.
#pragma once

#include "framework/TemplateMetaDataImageQuality.h"

namespace wtidy {

class TemplateMetaDataFace : public TemplateMetaDataImageQuality {
public:
  TemplateMetaDataFace() = default;

  Modality modality() const override { return face; }

protected:
  const Names& names() const override;
};

}  // namespace wtidy
