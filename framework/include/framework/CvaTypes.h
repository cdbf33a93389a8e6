// Texts of the matcher's codes that the data model prints. Stateless: safe
// for concurrent use.
#pragma once

#include "framework/Types.h"

#include <string>

namespace wtcva {

class Types {
public:
  // "TemplateCreationTypeGallery", "...Probe", "...GalleryAndProbe", or
  // "unknown" for any other value.
  static std::string templateCreationType2Text(TemplateCreationType typeA);
};

}  // namespace wtcva
