#include "updagent/networkmonitor/monitor.h"

#include <condition_variable>
#include <thread>

#include "updagent/applogger/logger.h"

namespace updagent::networkmonitor {
namespace {

std::mutex gMonitorMutex;
std::shared_ptr<Monitor> gMonitor;
std::once_flag gInitialized;
std::jthread gTask;  // under gMonitorMutex

}  // namespace

Monitor::Monitor(IArvoClientPing pinger, Clock now)
    : pinger_(std::move(pinger)), now_(std::move(now)), lastUpdatedTime_(now_()) {}

Status Monitor::Ping() {
  Status status;
  status.reqStatus.reqTime = now_();
  status.reqStatus.err = pinger_ ? pinger_() : Error("no pinger");
  status.reqStatus.respTime = now_();
  return status;
}

void Monitor::AddNewMetric(const RequestMetrics& metrics) {
  format::Time now = now_();
  std::lock_guard lock(mut_);
  lastUpdatedTime_ = now;
  if (metrics.err) {
    successCount_ = 0;
    ++failureCount_;
  } else {
    failureCount_ = 0;
    ++successCount_;
  }
  if (successCount_ >= kSuccessesToGoOnline) online_ = true;
  if (failureCount_ >= kFailuresToGoOffline) online_ = false;
}

bool Monitor::Online() const {
  std::lock_guard lock(mut_);
  return online_;
}

format::Time Monitor::LastUpdatedTime() const {
  std::lock_guard lock(mut_);
  return lastUpdatedTime_;
}

Monitor::Snapshot Monitor::State() const {
  std::lock_guard lock(mut_);
  return {online_, lastUpdatedTime_};
}

MonitoringTask::MonitoringTask(std::shared_ptr<Monitor> monitor, std::shared_ptr<applogger::Logger> logger, Clock now,
                               Sleep sleep)
    : monitor_(std::move(monitor)), logger_(std::move(logger)), now_(std::move(now)), sleep_(std::move(sleep)) {}

bool MonitoringTask::quietLongEnough(const format::Time& lastUpdatedTime) const {
  return lastUpdatedTime.Add(kQuietTime).ToTimePoint() < now_().ToTimePoint();
}

void MonitoringTask::Run() {
  while (sleep_(kTick)) {
    Monitor::Snapshot state = monitor_->State();
    if (state.online || !quietLongEnough(state.lastUpdatedTime)) continue;
    while (!monitor_->Online()) {
      if (logger_) logger_->Warn("client is offline");
      monitor_->Ping();
      if (!sleep_(kPingInterval)) return;
    }
  }
}

MonitoringTask::Sleep StoppableSleep(std::stop_token stop) {
  return [stop](std::chrono::seconds wait) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, wait, [] { return false; });
    return !stop.stop_requested();
  };
}

void Initialize(IArvoClientPing pinger, std::shared_ptr<applogger::Logger> logger) {
  std::call_once(gInitialized, [&] {
    auto monitor = std::make_shared<Monitor>(std::move(pinger));
    std::lock_guard lock(gMonitorMutex);
    gMonitor = monitor;
    // Runs until Stop; the stop request ends the wait.
    gTask = std::jthread([monitor, logger](std::stop_token stop) {
      MonitoringTask(monitor, logger, &format::Time::Now, StoppableSleep(stop)).Run();
    });
  });
}

void Stop() {
  std::jthread task;
  {
    std::lock_guard lock(gMonitorMutex);
    task = std::move(gTask);
  }
  // Destroying the task stops and joins it.
}

std::shared_ptr<Monitor> NwMonitor() {
  std::lock_guard lock(gMonitorMutex);
  return gMonitor;
}

}  // namespace updagent::networkmonitor
