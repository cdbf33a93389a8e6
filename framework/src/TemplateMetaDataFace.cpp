#include "framework/TemplateMetaDataFace.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.2 $";
}  // namespace

namespace wtidy {

const TemplateMetaDataImageQuality::Names& TemplateMetaDataFace::names() const {
  static const Names namesC{"wtidy::TemplateMetaDataFace::read", "wtidy::TemplateMetaDataFace::write", "face"};
  return namesC;
}

}  // namespace wtidy
