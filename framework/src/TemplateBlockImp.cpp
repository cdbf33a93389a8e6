/*
 * Makes a TemplateBlock_Common whatever the algorithm, so callers need only the base type; the
 * caller owns the result.
 */
#include "framework/TemplateBlockImp.h"

#include "framework/TemplateBlock_Common.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtidy {

TemplateBlockImp::~TemplateBlockImp() = default;

TemplateBlockImp* TemplateBlockImp::createTemplateBlock(Algorithm algorithmA) {
  return new TemplateBlock_Common(algorithmA);
}

}  // namespace wtidy
