// "saveMatrix": writes a registered matrix below the result directory, either
// appended in text form after a line with the image's base name to one file
// ("filename", emptied at parse time with "overwrite"), or as the matrix
// file <base name>.mtx.
#pragma once

#include "Command/SavingCommands.h"

#include <string>

namespace kqcmd {

class SaveMatrix : public SaveObject {
public:
  explicit SaveMatrix(CommandData* dataA) : SaveObject(dataA) {}
  void init(const char** attributesA) override;
  // 0 without a matrix id, else 1 after writing.
  float execute() override;

private:
  bool debugM = false;
  std::string matrixIdM;
  std::string fileNameM;
};

}  // namespace kqcmd
