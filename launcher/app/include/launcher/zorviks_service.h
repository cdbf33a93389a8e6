// The biometric Java service `zorviks` as a service of the station's service
// manager: the control handler's answers, the stop watcher, the process
// environment for the biometric libraries and the actor that runs the Java
// service application inside this process.
//
// Threads: the service main serves the control requests; the actor system runs the
// Java application on a thread of its own; the stop watcher reports the stop. The
// stop flag is the only data they share.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/actor_system.h"
#include "launcher/java_start.h"
#include "launcher/status.h"

namespace launcher::zorviks_service {

inline constexpr const char* kServiceName = "zorviks";
inline constexpr const char* kActorSystemName = "zorvik-win-svc";

inline constexpr std::uint32_t kControlStop = 1;
inline constexpr std::uint32_t kControlInterrogate = 4;
inline constexpr std::uint32_t kNoError = 0;
inline constexpr std::uint32_t kCallNotImplemented = 120;
// The service's own exit codes when the Java service application ends without a
// Stop: it did not start, an exception escaped its main, or it ended by itself
// (main returned and its other threads ended).
inline constexpr std::uint32_t kJavaStartFailedExitCode = 1;
inline constexpr std::uint32_t kJavaExceptionExitCode = 2;
inline constexpr std::uint32_t kJavaEndedExitCode = 3;

// Set once, by a Stop request; never reset. Shared by the control handler and the watcher.
using StopFlag = std::shared_ptr<std::atomic<bool>>;
StopFlag makeStopFlag();

// The control handler's answer: Stop logs "stop event received" and sets the flag,
// Interrogate does nothing (both answer 0); any other control answers 120.
std::uint32_t handleControl(const StopFlag& flag, std::uint32_t control);

// Waits until the flag is set (sleeping, not spinning), logs, reports the stopped
// status through `reportStopped` and asks the actor system to stop with exit code 0.
void watchForStop(const StopFlag& flag, const std::function<void()>& reportStopped, ActorSystem& actors);

// A variable of the service's process environment: the station's value and the one set here.
struct EnvironmentSetting {
  const char* name;
  const char* stationValue;
  const char* logText;  // what the log line after setting it begins with
};
const std::vector<EnvironmentSetting>& serviceEnvironment();
std::string linuxValue(const EnvironmentSetting& setting);

// Sets every variable of serviceEnvironment() (PATH is replaced whole) and, when Info
// is logged, reads each back into the log.
void setServiceEnvironment();

// The start hook of the service's actor: enters the installation directory, sets the
// environment and runs the Java service application until it ends. A failed start or
// an escaped exception is logged as an error and returned.
JavaAppRun zorviksActorStart();

// The service's own exit code for a Java service application that ended this way.
std::uint32_t exitCodeOf(JavaAppEnd end);

// Hands this thread to the service manager's dispatcher as the service `zorviks` and
// returns once the service has stopped. When the Java service application ends
// without a Stop (it did not start, it threw, or it ended by itself), the service
// reports stopped with exitCodeOf() as its own exit code, so that the manager's
// failure actions apply. On failure the status text is the service
// error in debug form (1063 when the process was not started by the manager).
Status run();

}  // namespace launcher::zorviks_service
