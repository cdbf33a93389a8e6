// Diagnostic commands: "perfCount" times the run of its children and logs
// each duration and the running average; "memory" appends the heap in use
// to a log file and a data file, with a plotting script beside them.
#pragma once

#include "Command/Command.h"

#include <cstdint>
#include <string>

namespace kqcmd {

class PerfCount : public CommandTree {
public:
  explicit PerfCount(CommandData* dataA) : CommandTree(dataA) {}
  // Logs the average over all runs.
  ~PerfCount() override;
  void init(const char** attributesA) override;
  float execute() override;

  std::uint32_t calls() const { return callsM; }
  float totalTime() const { return totalTimeM; }

private:
  float average() const { return callsM == 0 ? 0.0f : totalTimeM / float(callsM); }

  std::string messageM;
  float totalTimeM = 0.0f;
  std::uint32_t callsM = 0;
};

class MemoryCmd : public Command {
public:
  explicit MemoryCmd(CommandData* dataA) : Command(dataA) {}
  void init(const char** attributesA) override;
  // 0 when the log file does not open, else 1 (failures are logged).
  float execute() override;
  CommandType type() const override { return commandTypeContainer; }

  // The heap in use, in bytes.
  static std::uint64_t heapInUse();

private:
  std::string commentM;
  std::string logFileM;
  std::string imageIdM;
  std::string separatorM = ", ";
  std::string dataFileM;
  int samplesM = 0;
};

}  // namespace kqcmd
