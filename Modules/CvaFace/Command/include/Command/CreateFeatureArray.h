// "createFeatureArray": registers a zeroed array of floats of a given size
// for later commands to fill and read.
#pragma once

#include "Command/CreateObject.h"

#include <string>

namespace kqcmd {

class CreateFeatureArray : public CreateObject {
public:
  explicit CreateFeatureArray(CommandData* dataA) : CreateObject(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;

private:
  std::string featureArrayIdM;
  int sizeM = 0;
};

}  // namespace kqcmd
