// Package win_svc: installs, removes, starts and controls the update service
// (and the station's other services) through the station's service manager,
// and runs the process as a service.
//
// Every operation connects to the manager on its own; all are safe to call
// from several threads, also while the service runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "updagent/error.h"

namespace updagent::win_svc {

using Bytes = std::vector<std::uint8_t>;

// The service body: takes the distribution key and the service's start
// arguments, calls `ready` once it serves (the service is then reported
// running), and returns soon after `stop` is requested, once its tasks have
// ended. A body that cannot serve at all returns the cause before `ready`;
// the service then stops with it (see StartFailureCode).
using ServiceFunction = std::function<Error(const Bytes& distributionKey, const std::vector<std::string>& args,
                                            std::stop_token stop, const std::function<void()>& ready)>;

// The service's own exit code for a start failure: kExitListen when the
// error's short name is kListenFailure, else kExitConfiguration.
inline constexpr std::uint32_t kExitConfiguration = 1;
inline constexpr std::uint32_t kExitListen = 2;
inline constexpr const char* kListenFailure = "ErrListen";
std::uint32_t StartFailureCode(const Error& cause);

// Installs the service `name` to run this program with the word "daemon",
// started automatically, restarted after a failure, and registers its event source.
Error InstallService(const std::string& name, const std::string& displayName, const std::string& desc);
Error RemoveService(const std::string& name);
// Starts the service with the arguments "is" and "manual-started"; does not wait for it to run.
Error StartService(const std::string& name);

struct ControlTiming {
  std::chrono::milliseconds timeout{60000};
  std::chrono::milliseconds pollInterval{300};  // the control-poll interval ControlServiceSleepms
};
// Sends the control `c` and waits until the service reaches the state `to`.
Error ControlService(const std::string& name, std::uint32_t c, std::uint32_t to,
                     const ControlTiming& timing = ControlTiming());
// True when the service's current state is stopped.
Result<bool> CheckIfServiceStopped(const std::string& name);

// Runs this process as the service `name` until it stops, with the event log
// of the source `name`. `isDebug` is false for the program; the console
// debug mode is not offered.
void RunService(const std::string& name, bool isDebug, const Bytes& distributionKey,
                ServiceFunction serviceFunction);

}  // namespace updagent::win_svc
