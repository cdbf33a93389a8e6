// The station report: which station this is and what it runs on, sent to the
// server at start and then every 24 hours, retried every 30 minutes until it
// goes through.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "platform/sysinfo.h"
#include "updagent/apious/records.h"
#include "updagent/error.h"

namespace updagent::stationinfo {

// The registration's identifiers; empty texts when not registered.
class IRegistrationDetails {
 public:
  virtual ~IRegistrationDetails() = default;
  virtual std::string GetAgencyId() const = 0;
  virtual std::string GetMachineCode() const = 0;
  virtual std::string GetRegistrarId() const = 0;
  virtual std::string GetStationId() const = 0;
  virtual bool IsRegistered() const = 0;
};

// The server side of the report.
class IStationInfoServer {
 public:
  virtual ~IStationInfoServer() = default;
  virtual bool IsOnline() const = 0;
  virtual Error SendStationInfo(const apious::StationInfoRequest& request) const = 0;
};

struct ReportSources {
  std::shared_ptr<const IRegistrationDetails> registration;
  std::function<Result<std::string>()> clientVersion;  // the short version "a-b"
  platform::sysinfo::SystemFacts facts;
};

std::string getRamSize(const platform::sysinfo::SystemFacts& facts);
std::string getCpuName(const platform::sysinfo::SystemFacts& facts);
apious::StationInfoRequest formStationInfoRequest(const ReportSources& sources, const std::string& clientVersion);
Error SendStationInfo(const IStationInfoServer& server, const ReportSources& sources);

// Time as the schedule sees it; SleepFor answers false when stopped early.
struct ReportClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<bool(std::chrono::steady_clock::duration, std::stop_token)> sleepFor;
};
ReportClock RealReportClock();

// One report attempt: nothing when offline or unregistered; a failed send is
// retried every 30 minutes until it goes through (or the task is stopped).
void callStationInfo(const IStationInfoServer& server, const ReportSources& sources, const ReportClock& clock,
                     std::stop_token stop);

// The task: a report at once, then one per 24-hour tick; a tick that falls
// due during retries is held (at most one) and taken when they end.
void RunStationInfoService(const IStationInfoServer& server, const ReportSources& sources, const ReportClock& clock,
                           std::stop_token stop);

}  // namespace updagent::stationinfo

namespace updagent::arvoclient {
class ArvoClient;
}
namespace updagent::arvoservice {
class RegistrationService;
}

namespace updagent::stationinfo {

// The task that the service body runs under its restart guard; it returns once `stop` is requested.
std::function<void(std::stop_token)> startStationInfoService(std::shared_ptr<arvoclient::ArvoClient> client,
                                              std::shared_ptr<arvoservice::RegistrationService> registration);

}  // namespace updagent::stationinfo
