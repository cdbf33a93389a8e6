// Where the service manager keeps its state under the state folder:
//   manager.lock                 serialises changes to the service records
//   services/<name>/record       the service record
//   services/<name>/status       the last reported status (written by the supervisor)
//   services/<name>/instance.lock  held by the running service's supervisor
//   services/<name>/failures     failure count and time of the last failure
//   services/<name>/control.sock the supervisor's control socket
//   services/<name>/console.log  standard output and error of the service process
//   eventlog/<source>.source, eventlog/<source>.log  event-log sources and their events
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/syserr.h"

namespace platform::svc {

struct ServicePaths {
  std::filesystem::path dir;
  std::filesystem::path record;
  std::filesystem::path status;
  std::filesystem::path lock;
  std::filesystem::path failures;
  std::filesystem::path control;
  std::filesystem::path console;
};

// Service and event-source names become file names: no slashes, no "." or
// "..", no control characters, 1 to 256 characters. Else error 123.
SysError ValidateName(std::string_view name);

ServicePaths PathsFor(const std::filesystem::path& root, std::string_view name);
std::filesystem::path ManagerLockPath(const std::filesystem::path& root);
std::filesystem::path EventLogFolder(const std::filesystem::path& root);

}  // namespace platform::svc
