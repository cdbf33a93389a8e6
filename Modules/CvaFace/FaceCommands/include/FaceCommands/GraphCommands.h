// Commands on registered face graphs: "saveGraph" writes one below the result
// directory in a chosen representation, "setGraph" registers a copy,
// "setNodePos" hands one graph's geometry to another and "setParamId" sets
// a graph's parameter id.
#pragma once

#include "Command/Command.h"

#include <string>

namespace kqegm {
class MinimalGraph;
}

namespace kqcmd {

class SaveGraphCmd : public Command {
public:
  explicit SaveGraphCmd(CommandData* dataA) : Command(dataA) {}
  void init(const char** attributesA) override;
  CommandType type() const override { return commandTypeContainer; }
  // 1; failures of the core library go to the error channel.
  float execute() override;

private:
  std::string fileName(kqegm::MinimalGraph& graphA);
  void write(const kqegm::MinimalGraph& graphA, const std::string& fileNameA) const;

  std::string graphIdM;
  std::string byImageIdM;
  std::string pathM;
  std::string prefixM;
  std::string fileExtensionM;
  int requestedTypeM = 6;
};

class SetGraph : public Command {
public:
  explicit SetGraph(CommandData* dataA) : Command(dataA) {}
  void init(const char** attributesA) override;
  CommandType type() const override { return commandTypeContainer; }
  // Copies byGraphId first and only then replaces graphId, so both may name
  // the same graph and a failed copy leaves graphId's graph registered.
  float execute() override;

private:
  std::string graphIdM;
  std::string byGraphIdM;
  int graphTypeM = 6;
  int shiftXM = 0;
  int shiftYM = 0;
};

class SetNodePos : public Command {
public:
  explicit SetNodePos(CommandData* dataA) : Command(dataA) {}
  void init(const char** attributesA) override;
  CommandType type() const override { return commandTypeContainer; }
  float execute() override;

private:
  std::string destGraphIdM;
  std::string nodeSrcGraphIdM;
  bool inOriginalImageM = false;
};

class SetParamId : public Command {
public:
  explicit SetParamId(CommandData* dataA) : Command(dataA) {}
  void init(const char** attributesA) override;
  CommandType type() const override { return commandTypeContainer; }
  float execute() override;

private:
  std::string graphIdM;
  int paramIdM = 0;
};

}  // namespace kqcmd
