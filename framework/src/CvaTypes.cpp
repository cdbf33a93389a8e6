#include "framework/CvaTypes.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtcva {

std::string Types::templateCreationType2Text(TemplateCreationType typeA) {
  switch (typeA) {
    case TemplateCreationTypeGallery: return "TemplateCreationTypeGallery";
    case TemplateCreationTypeProbe: return "TemplateCreationTypeProbe";
    case TemplateCreationTypeGalleryAndProbe: return "TemplateCreationTypeGalleryAndProbe";
    default: return "unknown";
  }
}

}  // namespace wtcva
