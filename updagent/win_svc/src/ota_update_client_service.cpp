#include "updagent/win_svc/ota_update_client_service.h"

#include <thread>

namespace updagent::win_svc {
namespace {

namespace svc = platform::svc;

constexpr std::uint32_t kAcceptedCommands = svc::kAcceptStop | svc::kAcceptPauseContinue | svc::kAcceptShutdown;
// What the body tells Execute through the request queue, beyond the manager's
// controls (1 to 255).
constexpr std::uint32_t kBodyReady = 0x10001;
constexpr std::uint32_t kBodyFailed = 0x10002;

svc::ServiceStatus InState(std::uint32_t state, std::uint32_t accepts = 0) {
  svc::ServiceStatus status;
  status.state = state;
  status.accepts = accepts;
  return status;
}

// The request as %d prints a record: its numbers between braces.
std::string RequestNumbers(const svc::ChangeRequest& request) {
  const svc::ServiceStatus& s = request.currentStatus;
  return "{" + std::to_string(request.cmd) + " " + std::to_string(request.eventType) + " " +
         std::to_string(request.eventData) + " {" + std::to_string(s.state) + " " + std::to_string(s.accepts) +
         " " + std::to_string(s.checkPoint) + " " + std::to_string(s.waitHint) + "}}";
}

}  // namespace

svc::ExecuteResult otaUpdateClientService::Execute(const std::vector<std::string>& args, svc::RequestQueue& r,
                                                   svc::StatusReporter& changes) {
  changes.Report(InState(svc::kStartPending));
  // The body runs until stopped; it is joined before the stop is reported
  // done, so that no task of it outlives the service. It is reported running
  // once it serves.
  Error failure;
  std::jthread body([this, args, &r, &failure](std::stop_token stop) {
    auto ready = [&r] {
      svc::ChangeRequest request;
      request.cmd = kBodyReady;
      r.Push(request);
    };
    Error error = serviceFunction_(distributionKey_, args, stop, ready);
    if (!error || stop.stop_requested()) return;
    failure = std::move(error);  // read by Execute only after the push below
    svc::ChangeRequest request;
    request.cmd = kBodyFailed;
    r.Push(request);
  });
  while (std::optional<svc::ChangeRequest> request = r.Pop()) {
    switch (request->cmd) {
      case kBodyReady:
        changes.Report(InState(svc::kRunning, kAcceptedCommands));
        break;
      case kBodyFailed: {
        body.join();
        const std::uint32_t code = StartFailureCode(failure);
        logger_.Error(1, "the service cannot start: " + failure.Text() + " (exit code " + std::to_string(code) + ")");
        return {true, code};
      }
      case svc::kControlStop:
      case svc::kControlShutdown:
        logger_.Info(1, "Shutting down");
        changes.Report(InState(svc::kStopPending));
        body.request_stop();
        body.join();
        return {false, 0};
      case svc::kControlInterrogate:
        changes.Report(request->currentStatus);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        changes.Report(request->currentStatus);
        break;
      default:
        logger_.Error(1, "unexpected control request #" + RequestNumbers(*request));
        break;
    }
  }
  return {false, 0};
}

std::uint32_t StartFailureCode(const Error& cause) {
  return cause.ShortName() == kListenFailure ? kExitListen : kExitConfiguration;
}

}  // namespace updagent::win_svc
