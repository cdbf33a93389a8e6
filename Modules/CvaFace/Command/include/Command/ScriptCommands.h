// Commands that serve the running of scripts: external parameters defined at
// parse time, break points for an operator, the always-failing "executeTag"
// and the command that runs a named top-level section.
#pragma once

#include "Command/Command.h"

#include <string>

namespace kqcmd {

struct commandStruct;

// Every attribute becomes an external parameter of the registry, at parse time.
class ExternalParameters : public Command {
public:
  explicit ExternalParameters(CommandData* dataA) : Command(dataA) {}
  void init(const char** attributesA) override;
  float execute() override { return 1.0f; }
  CommandType type() const override { return commandTypeContainer; }
};

// Notifies the registry's observers, writes its message to standard error
// and, unless "continue" is true, waits for one character on standard input.
class BreakPoint : public Command {
public:
  explicit BreakPoint(CommandData* dataA) : Command(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;
  CommandType type() const override { return commandTypeContainer; }

private:
  std::string messageM;
  bool writeLogM = false;
  bool continueM = false;
};

// Holds a section name; fails whenever it runs.
class ExecuteTag : public Command {
public:
  explicit ExecuteTag(CommandData* dataA) : Command(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;
  virtual float execute(Command* parentA);
  CommandType type() const override { return commandTypeContainer; }

private:
  std::string tagM;
};

// Runs the section named by "tag" of a parser's script (not made by the tag table).
class ExecuteCommand : public Command {
public:
  ExecuteCommand(CommandData* dataA, commandStruct* stateA) : Command(dataA), stateM(stateA) {}
  void init(const char** attributesA) override;
  float execute() override;
  CommandType type() const override { return commandTypeContainer; }

private:
  std::string tagM;
  commandStruct* stateM;
};

}  // namespace kqcmd
