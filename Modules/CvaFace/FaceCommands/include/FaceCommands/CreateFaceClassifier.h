// "createFaceClassifier": a projection-matrix face classifier loaded from its
// file and registered under an id.
#pragma once

#include "Command/CreateObject.h"

#include <string>

namespace kqcmd {

class CreateFaceClassifier : public CreateObject {
public:
  explicit CreateFaceClassifier(CommandData* dataA) : CreateObject(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;

private:
  std::string faceClassifierIdM;
  std::string faceClassifierConfigFileM;
  bool debugM = false;
};

}  // namespace kqcmd
