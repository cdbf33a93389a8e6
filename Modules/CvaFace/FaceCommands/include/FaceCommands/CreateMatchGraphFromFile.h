// "createMatchGraphFromFile": the 2D match graph (model graph) read from a
// file, optionally with its implicit model.
#pragma once

#include "Command/CreateObject.h"

#include <string>

namespace kqcmd {

class CreateMatchGraphFromFile : public CreateObject {
public:
  explicit CreateMatchGraphFromFile(CommandData* dataA) : CreateObject(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;

private:
  std::string filenameM;
  std::string graphIdM;
  std::string implicitModelFileNameM;
  bool shiftOrientationCorrectionM = false;
};

}  // namespace kqcmd
