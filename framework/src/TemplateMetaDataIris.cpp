#include "framework/TemplateMetaDataIris.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.2 $";
}  // namespace

namespace wtidy {

const TemplateMetaDataImageQuality::Names& TemplateMetaDataIris::names() const {
  static const Names namesC{"wtidy::TemplateMetaDataIris::read", "wtidy::TemplateMetaDataIris::write", "Iris"};
  return namesC;
}

}  // namespace wtidy
