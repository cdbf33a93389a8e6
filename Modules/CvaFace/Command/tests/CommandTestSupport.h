// Helpers of the command engine tests: a temporary folder, a recorder of the
// notification channels, attribute arrays, fake objects for the registry's
// forward-declared kinds and the Debian python3 as an outside reference.
#pragma once

#include "core/Notification.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kqcmd::testing {

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return pathM; }
  std::string file(const std::string& nameA) const { return (pathM / nameA).string(); }
  std::string write(const std::string& nameA, const std::string& bytesA) const;

private:
  std::filesystem::path pathM;
};

std::string readFile(const std::string& pathA);

// Collects what one channel notifies while it lives.
class ChannelRecorder : public kqntc::Device {
public:
  explicit ChannelRecorder(kqntc::Notification& channelA);
  ~ChannelRecorder() override;
  kqntc::DeviceType type() const override { return kqntc::stdErrDevice; }
  void notify(const std::string& textA) override;
  const std::vector<std::string>& messages() const { return messagesM; }
  // How many messages contain textA.
  std::size_t count(const std::string& textA) const;

private:
  kqntc::Notification& channelM;
  std::vector<std::string> messagesM;
};

// Sets the framework debug level for a scope.
class DebugLevel {
public:
  explicit DebugLevel(unsigned levelA);
  ~DebugLevel();

private:
  unsigned oldM;
};

// A null-terminated attribute array that owns its texts.
using AttributePairs = std::vector<std::pair<std::string, std::string>>;

class Attributes {
public:
  explicit Attributes(const AttributePairs& pairsA);
  Attributes(std::initializer_list<std::pair<std::string, std::string>> pairsA) : Attributes(AttributePairs(pairsA)) {}
  const char** get() { return pointersM.data(); }

private:
  std::vector<std::string> textsM;
  std::vector<const char*> pointersM;
};

// The Debian interpreter (tests skip when it or a module is missing).
std::string pythonPath();
bool pythonHas(const std::string& modulesA);
// Runs a script with the given standard input; returns standard output.
std::string runPython(const std::string& scriptA, const std::string& inputA);

}  // namespace kqcmd::testing

#include "Command/Command.h"

namespace kqcmd::testing {

// A test command: appends its "id" and ";" to the registry buffer "trace",
// stores "value" as the float "id", returns "result" (1 by default) and,
// with "fail" = kqxcp, std, int or other, throws that kind; "sleepMs" waits first;
// "initFail" makes init throw a standard exception.
class MarkCommand : public Command {
public:
  explicit MarkCommand(CommandData* dataA) : Command(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;
  CommandType type() const override { return commandTypeContainer; }

private:
  std::string idM;
  double valueM = 0.0;
  float resultM = 1.0f;
  std::string failM;
  int sleepMsM = 0;
};

// The tag the tests give to MarkCommand.
constexpr const char* markTagC = "createValue";
void registerMarkCommand();
// The registry's "trace" buffer ("" when absent).
std::string trace(const CommandData& dataA);

}  // namespace kqcmd::testing

namespace kqcmd::testing {

class TempDir;

// Parses a script text (written into dirA) with a parser of engineIdA, runs
// "main" and returns the trace; throws what the parse or the run throws.
std::string runScript(const TempDir& dirA, const std::string& bodyA, std::uint64_t engineIdA = 950);
// The text of the exception the call throws ("(no exception)" otherwise),
// cut before its first "\nin " when firstLineA is set.
std::string thrownText(const std::function<void()>& callA, bool cutA = false);

}  // namespace kqcmd::testing
