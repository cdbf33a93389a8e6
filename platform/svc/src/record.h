// Reading and writing the service record, the status file and the failure history.
#pragma once

#include <cstdint>
#include <string>

#include "layout.h"
#include "platform/svc/service.h"
#include "platform/syserr.h"

namespace platform::svc {

std::string FormatConfig(const ServiceConfig& config);
ServiceConfig ParseConfig(std::string_view text);

// Error 1060 when the service has no record.
SysResult<ServiceConfig> ReadConfig(const ServicePaths& paths);
SysError WriteConfig(const ServicePaths& paths, const ServiceConfig& config);

// A missing or unreadable status file reads as stopped.
ServiceStatus ReadStatusFile(const ServicePaths& paths);
SysError WriteStatusFile(const ServicePaths& paths, const ServiceStatus& status);

struct FailureHistory {
  std::uint32_t count = 0;
  std::int64_t lastFailureMs = 0;  // wall clock, milliseconds since the epoch
};
FailureHistory ReadFailureHistory(const ServicePaths& paths);
SysError WriteFailureHistory(const ServicePaths& paths, const FailureHistory& history);

}  // namespace platform::svc
