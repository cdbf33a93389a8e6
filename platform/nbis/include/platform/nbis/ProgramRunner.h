// Runs one of NBIS's installed programs from the folder a station names
// (NBIS_BIN, or a folder the caller takes from its configuration), never from
// the current directory or the search path. The program is started with
// execve (no shell) in a private temporary folder (mode 0700) that holds the
// files the caller writes and whatever the program writes, and that is
// removed afterwards; its output is bounded and its run time limited (a
// program still running at the limit is killed with its process group).
// Failures throw NbisError with a text that says what was missing or what
// the program did. Safe to call from several threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::nbis {

class NbisError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The environment variable that names the folder of NBIS's programs.
inline constexpr const char* kFolderVariable = "NBIS_BIN";

struct RunLimits {
  std::chrono::milliseconds time{60000};
  std::size_t outputBytes = 1 << 20;  // standard output and error together
};

struct ProgramRun {
  int exitStatus = 0;  // the program's exit status, 0 to 255
  std::string output;  // standard output
  std::string errors;  // standard error
};

struct ProgramCall {
  std::string program;                                          // "nfiq", "nfseg"
  std::vector<std::string> arguments;                           // after the program's name
  std::map<std::string, std::vector<std::uint8_t>> inputFiles;  // written into the working folder first
};

// The folder of NBIS's programs: `configured` when not empty, else NBIS_BIN;
// nullopt when neither names one.
std::optional<std::filesystem::path> ProgramFolder(const std::string& configured = "");

// Why `program` cannot be run from `folder` ("<program> is not available:
// ..." naming NBIS_BIN), or empty when it can: the folder is not set, not
// absolute or writable by others, or holds no such executable.
std::string ProgramProblem(const std::optional<std::filesystem::path>& folder, const std::string& program);

// Runs the call's program from `folder`. Throws NbisError "<program> is not
// available: ..." when the folder is not set, not absolute, writable by
// others, or holds no such executable (naming NBIS_BIN), and NbisError for a
// program that could not be started, was killed at the time limit, died of a
// signal or printed more than the limit.
ProgramRun RunProgram(const std::optional<std::filesystem::path>& folder, const ProgramCall& call,
                      const RunLimits& limits = {});

}  // namespace platform::nbis
