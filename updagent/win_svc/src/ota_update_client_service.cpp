#include "updagent/win_svc/ota_update_client_service.h"

#include <thread>

namespace updagent::win_svc {
namespace {

namespace svc = platform::svc;

constexpr std::uint32_t kAcceptedCommands = svc::kAcceptStop | svc::kAcceptPauseContinue | svc::kAcceptShutdown;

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
  // done, so that no task of it outlives the service.
  std::jthread body([this, args](std::stop_token stop) { serviceFunction_(distributionKey_, args, stop); });
  changes.Report(InState(svc::kRunning, kAcceptedCommands));
  while (std::optional<svc::ChangeRequest> request = r.Pop()) {
    switch (request->cmd) {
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

}  // namespace updagent::win_svc
