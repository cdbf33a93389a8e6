#include "Command/DestroyCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "core/Exception.h"

#include <cstring>

namespace kqcmd {

void DestroyObject::init(const char** attributesA) {
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] != nullptr && std::strcmp(a[0], "id") == 0) idM = a[1];
  }
}

void DestroyObject::checkId(const char* classNameA) {
  if (idM.empty()) dataM->addErrorString(std::string(classNameA) + "() : init(...) \nid is empty.");
}

float DestroyObject::destroy(void (*destroyA)(CommandData&, const std::string&), const char* classNameA,
                             const char* functionA, const char* revisionA) {
  try {
    destroyA(*dataM, idM);
  } catch (const kqxcp::Exception& e) {
    const char* message = e.getMessage();
    throwError("\n" + std::string(classNameA) + "::execute() : " + (message == nullptr ? "" : message), revisionA,
               {.function = functionA});
  }
  return 1.0f;
}

#define KQCMD_DESTROY_DEFINITION(Class, Operation, Revision)                                         \
  void Class::init(const char** attributesA) {                                                       \
    DestroyObject::init(attributesA);                                                                \
    checkId(#Class);                                                                                 \
  }                                                                                                  \
  float Class::execute() {                                                                           \
    return destroy([](CommandData& dataA, const std::string& idA) { dataA.Operation(idA); }, #Class,               \
                   "kqcmd::" #Class "::execute", Revision);                                                        \
  }

KQCMD_DESTROY_DEFINITION(DestroyDepthImage, destroyDepthImage, "$Revision: 1.3 $")
KQCMD_DESTROY_DEFINITION(DestroyDepthModel, destroyDepthModel, "$Revision: 1.3 $")
KQCMD_DESTROY_DEFINITION(DestroyDerotation, destroyDerotation, "$Revision: 1.3 $")
KQCMD_DESTROY_DEFINITION(DestroyEyeFinder, destroyEyeFinder, "$Revision: 1.1 $")
KQCMD_DESTROY_DEFINITION(DestroyFacialFeaturePoints, destroyFacialFeaturePoints, "$Revision: 1.1 $")
KQCMD_DESTROY_DEFINITION(DestroyFeatureImage, destroyFeatureImage, "$Revision: 1.3 $")
KQCMD_DESTROY_DEFINITION(DestroyGraph, destroyGraph, "$Revision: 1.3 $")
KQCMD_DESTROY_DEFINITION(DestroyImage, destroyImage, "$Revision: 1.3 $")
KQCMD_DESTROY_DEFINITION(DestroyMatchConstraint, destroyMatchConstraint, "$Revision: 1.1 $")
KQCMD_DESTROY_DEFINITION(DestroyRenderer, destroyRenderer, "$Revision: 1.3 $")
KQCMD_DESTROY_DEFINITION(DestroyRoi, destroyRoi, "$Revision: 1.3 $")
KQCMD_DESTROY_DEFINITION(DestroySubspaceTrafo, destroySubspace, "$Revision: 1.3 $")
KQCMD_DESTROY_DEFINITION(DestroyTransform, destroyTransform, "$Revision: 1.3 $")
#undef KQCMD_DESTROY_DEFINITION

}  // namespace kqcmd
