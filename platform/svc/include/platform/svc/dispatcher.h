// The service side of the service manager: a program started as a service
// hands its Handler to RunDispatcher, which connects to the manager's
// supervisor, passes the start arguments and the control requests to the
// handler and reports the handler's status changes back.
//
// RequestQueue is safe for concurrent use; RunDispatcher is called once per
// process, and the handler's Execute runs on a thread of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/svc/service.h"
#include "platform/syserr.h"

namespace platform::svc {

struct ChangeRequest {
  std::uint32_t cmd = 0;  // Control
  std::uint32_t eventType = 0;
  std::uint32_t eventData = 0;
  ServiceStatus currentStatus;
};

class RequestQueue {
 public:
  RequestQueue() = default;
  RequestQueue(const RequestQueue&) = delete;
  RequestQueue& operator=(const RequestQueue&) = delete;

  void Push(const ChangeRequest& request);
  // Waits for the next request; empty once the queue is closed and drained.
  std::optional<ChangeRequest> Pop();
  void Close();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<ChangeRequest> requests_;
  bool closed_ = false;
};

class StatusReporter {
 public:
  virtual ~StatusReporter() = default;
  virtual void Report(const ServiceStatus& status) = 0;
};

struct ExecuteResult {
  bool serviceSpecific = false;  // exitCode is the service's own code, not a system error number
  std::uint32_t exitCode = 0;
};

class Handler {
 public:
  virtual ~Handler() = default;
  // Runs the service: `args` are the service's name and its start arguments.
  // Returning ends the service; the dispatcher then reports it stopped.
  virtual ExecuteResult Execute(const std::vector<std::string>& args, RequestQueue& requests,
                                StatusReporter& changes) = 0;
};

// Runs `handler` as the service `name` until Execute returns. Error 1063 when
// this process was not started by the service manager (for example from a
// console). When the manager goes away, the handler receives a shutdown request.
SysError RunDispatcher(const std::string& name, Handler& handler);

// The environment setting through which the supervisor hands the service its channel.
inline constexpr const char* kServiceChannelVariable = "SCM_SERVICE_CHANNEL";

}  // namespace platform::svc
