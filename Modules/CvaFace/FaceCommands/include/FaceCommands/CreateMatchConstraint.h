// "createMatchConstraint": registers a cleared graph-matching constraint
// (one that restricts nothing) under matchConstraintId, the empty id when
// the attribute is missing. Running it again replaces the constraint.
#pragma once

#include "Command/CreateObject.h"

#include <string>

namespace kqcmd {

class CreateMatchConstraint : public CreateObject {
public:
  explicit CreateMatchConstraint(CommandData* dataA) : CreateObject(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;

private:
  std::string matchConstraintIdM;
};

}  // namespace kqcmd
