#include <condition_variable>
#include <mutex>

#include "updagent/applogger/applogger.h"
#include "updagent/format/sprintf.h"
#include "updagent/stationinfo/stationinfo.h"

namespace updagent::stationinfo {

namespace {

constexpr std::chrono::hours kReportInterval{24};
constexpr std::chrono::minutes kRetryInterval{30};

}  // namespace

ReportClock RealReportClock() {
  return {[] { return std::chrono::steady_clock::now(); },
          [](std::chrono::steady_clock::duration span, std::stop_token stop) {
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            return !wake.wait_for(lock, stop, span, [] { return false; }) && !stop.stop_requested();
          }};
}

void callStationInfo(const IStationInfoServer& server, const ReportSources& sources, const ReportClock& clock,
                     std::stop_token stop) {
  if (!server.IsOnline() || !sources.registration->IsRegistered()) return;
  for (;;) {
    Error error = SendStationInfo(server, sources);
    if (!error) {
      applogger::Info("Station info sent successfully.");
      return;
    }
    applogger::Error(format::Sprintf("Error saving station info. Err : %v .Trying again in 30 minute", error));
    if (!clock.sleepFor(kRetryInterval, stop)) return;
  }
}

void RunStationInfoService(const IStationInfoServer& server, const ReportSources& sources, const ReportClock& clock,
                           std::stop_token stop) {
  const auto start = clock.now();
  long long consumed = 0;  // ticks taken so far
  callStationInfo(server, sources, clock, stop);
  while (!stop.stop_requested()) {
    long long due = (clock.now() - start) / kReportInterval;
    if (due > consumed) {
      consumed = due;  // one held tick; any others that passed are dropped
    } else {
      auto next = start + (consumed + 1) * std::chrono::duration_cast<std::chrono::steady_clock::duration>(kReportInterval);
      if (!clock.sleepFor(next - clock.now(), stop)) return;
      if (clock.now() < next) continue;
      ++consumed;
    }
    callStationInfo(server, sources, clock, stop);
  }
}

}  // namespace updagent::stationinfo
