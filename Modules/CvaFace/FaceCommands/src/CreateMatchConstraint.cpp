#include "FaceCommands/CreateMatchConstraint.h"

#include "Command/CommandData.h"
#include "EGM/EGMatchRecords.h"

#include <memory>

namespace kqcmd {

void CreateMatchConstraint::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] == nullptr) continue;
    const std::string name = a[0];
    if (name == "matchConstraintId")
      matchConstraintIdM = a[1];
    else
      error += "\tunknown parameter: " + name + "\n";
  }
  if (!error.empty()) dataM->addErrorString("CreateMatchConstraint::init(...)\n\terror message    :\n" + error);
}

float CreateMatchConstraint::execute() {
  auto constraint = std::make_unique<kqegm::EGMatchConstraint>();
  dataM->addMatchConstraint(matchConstraintIdM, Owned<kqegm::EGMatchConstraint>(std::move(constraint)));
  return 1.0f;
}

}  // namespace kqcmd
