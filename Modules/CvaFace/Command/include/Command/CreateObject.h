// The base of the commands that build an object and register it under an
// id, and the model-fitting creators: one engine per worker thread, loaded
// from one model file, registered as a set (never a partial one).
#pragma once

#include "Command/Command.h"

#include <string>

namespace kqcmd {

class CreateObject : public Command {
public:
  CreateObject() = default;
  explicit CreateObject(CommandData* dataA) : Command(dataA) {}
  void init(const char** attributesA) override { static_cast<void>(attributesA); }
  float execute() override { return 1.0f; }
  CommandType type() const override { return commandTypeContainer; }
};

// Shared by the 2D and 3D model-fitting creators.
class CreateFittingEngines : public CreateObject {
public:
  void init(const char** attributesA) override;

  // The number of engines for a request: the processor count, or the request
  // when it is set and at most one more than the processor count.
  static unsigned engineCount(int requestA, unsigned processorsA);

protected:
  CreateFittingEngines(CommandData* dataA, const char* classNameA) : CreateObject(dataA), classNameM(classNameA) {}

  std::string idM;
  std::string modelFileM;
  int maxThreadsM = 0;
  const char* classNameM;
};

class CreateIlmCmd : public CreateFittingEngines {
public:
  explicit CreateIlmCmd(CommandData* dataA) : CreateFittingEngines(dataA, "CreateIlmCmd") {}
  float execute() override;
};

class CreateIlm3dCmd : public CreateFittingEngines {
public:
  explicit CreateIlm3dCmd(CommandData* dataA) : CreateFittingEngines(dataA, "CreateIlm3dCmd") {}
  float execute() override;
};

}  // namespace kqcmd
