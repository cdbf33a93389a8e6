// Service records, states and controls of the station's service manager.
//
// The numbers are the ones Windows' service control manager uses and that
// the callers report: states 1-4, controls 1-5, the accepted-controls mask.
// Plain data; safe to copy between threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform::svc {

enum State : std::uint32_t { kStopped = 1, kStartPending = 2, kStopPending = 3, kRunning = 4 };

enum Control : std::uint32_t {
  kControlStop = 1,
  kControlPause = 2,
  kControlContinue = 3,
  kControlInterrogate = 4,
  kControlShutdown = 5,
};

// Bits of the accepted-controls mask.
enum Accept : std::uint32_t { kAcceptStop = 1, kAcceptPauseContinue = 2, kAcceptShutdown = 4 };

enum StartType : std::uint32_t { kAutoStart = 2, kDemandStart = 3, kDisabled = 4 };

struct ServiceStatus {
  std::uint32_t state = kStopped;
  std::uint32_t accepts = 0;
  std::uint32_t checkPoint = 0;
  std::uint32_t waitHint = 0;  // milliseconds
  std::uint32_t win32ExitCode = 0;
  std::uint32_t serviceSpecificExitCode = 0;
  std::int32_t processId = 0;     // the service process, 0 when none runs
  std::int32_t supervisorId = 0;  // the manager's supervisor process, 0 when none runs
};

enum ActionType : std::uint32_t { kActionNone = 0, kActionRestart = 1, kActionReboot = 2, kActionRunCommand = 3 };

// What the manager does after the n-th failure of the service (a failure is
// the service process ending without having reported stopped, or after
// reporting stopped with a non-zero exit code). The last action repeats for
// later failures.
struct RecoveryAction {
  ActionType type = kActionNone;
  std::chrono::milliseconds delay{0};
  bool operator==(const RecoveryAction&) const = default;
};

struct ServiceConfig {
  std::string name;  // no slashes, not "." or "..", at most 256 characters
  std::string displayName;
  std::string description;
  // The program (quoted when it holds blanks, see QuoteArgument) and its arguments.
  std::string commandLine;
  StartType startType = kDemandStart;
  std::vector<RecoveryAction> recoveryActions;
  // The failure count goes back to 0 after this long without a failure.
  std::chrono::milliseconds resetPeriod{0};
  // Run by the kActionRunCommand action; split like commandLine.
  std::string recoveryCommand;
  bool deletePending = false;
};

// The manager's state folder: the environment setting SCM_ROOT, else /var/lib/station-scm.
std::filesystem::path DefaultRoot();

// `argument` as one word of a command line: as it is when it holds no blank,
// tab, quote or backslash (and `always` is false); otherwise in double quotes
// with " and \ escaped by \.
std::string QuoteArgument(std::string_view argument, bool always = false);
// The words of a command line written with QuoteArgument's rules.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

}  // namespace platform::svc
