// The supervisor: a detached process per running service that starts the
// service's command line, keeps its status file, forwards controls to the
// service's dispatcher and applies the recovery actions after a failure.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "files.h"

namespace platform::svc {

// Forks the supervisor of service `name`, which takes over `instanceLock`
// (held for its whole life) and starts the service with `args`. Returns once
// the service process runs, or the error that kept it from starting.
SysError LaunchSupervisor(const std::filesystem::path& root, const std::string& name,
                          const std::vector<std::string>& args, UniqueFd instanceLock);

}  // namespace platform::svc
