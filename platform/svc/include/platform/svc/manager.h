// The station's service manager: installs, removes, starts and controls
// services whose records live under a state folder (DefaultRoot()).
//
// StartService runs the service's command line under a supervisor process of
// its own, which reports the service's status, forwards controls to the
// service's dispatcher (see dispatcher.h) over a local socket and applies the
// recovery actions when the service process ends without having reported
// stopped. Every operation works on the files of the state folder and
// serialises with file locks, so a Manager is safe to use from several
// threads and processes at once.
//
// Errors carry Windows' numbers: 1060 not installed, 1072 marked for
// deletion, 1073 already exists, 1056 already running, 1062 not started,
// 1061 cannot accept controls now, 1052 control not accepted.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/svc/service.h"
#include "platform/syserr.h"

namespace platform::svc {

class Manager {
 public:
  // Creates the state folder when it is missing.
  static SysResult<Manager> Connect(std::filesystem::path root = DefaultRoot());

  const std::filesystem::path& root() const { return root_; }

  SysError CreateService(const ServiceConfig& config);
  SysResult<ServiceConfig> OpenService(const std::string& name) const;
  // Marks the service for deletion; its record goes once it is stopped.
  SysError DeleteService(const std::string& name);
  SysError SetRecoveryActions(const std::string& name, std::vector<RecoveryAction> actions,
                              std::chrono::milliseconds resetPeriod);
  SysError SetRecoveryCommand(const std::string& name, std::string command);

  // Starts the service's process with `args` (the service sees its name
  // first, then `args`). Returns once the process runs (start pending), not
  // when the service reports running.
  SysError StartService(const std::string& name, const std::vector<std::string>& args);
  // Sends `control` (1-5) to the running service; the answer is its status
  // when the control was handed over.
  SysResult<ServiceStatus> ControlService(const std::string& name, std::uint32_t control);
  SysResult<ServiceStatus> QueryStatus(const std::string& name) const;

 private:
  explicit Manager(std::filesystem::path root) : root_(std::move(root)) {}
  template <class Change>
  SysError ChangeConfig(const std::string& name, Change change);

  std::filesystem::path root_;
};

}  // namespace platform::svc
