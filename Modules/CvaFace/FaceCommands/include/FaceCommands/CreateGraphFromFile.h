// "createGraphFromFile": a face graph read from a graph file, named directly
// or after a registered image (the graph computed earlier for that image,
// looked for beside it and in its image set's folder). Only a graph with
// node positions is registered.
#pragma once

#include "Command/CreateObject.h"

#include <string>

namespace kqcmd {

class CreateGraphFromFile : public CreateObject {
public:
  explicit CreateGraphFromFile(CommandData* dataA) : CreateObject(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;

private:
  void load();

  std::string graphIdM;
  std::string filenameM;
  std::string byImageIdM;
  std::string pathM;
  std::string prefixM;
};

}  // namespace kqcmd
