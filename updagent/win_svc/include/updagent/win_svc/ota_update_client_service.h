// The update service's handler: starts the service body as a task of its own,
// reports running, and answers the manager's control requests. Execute runs
// on the dispatcher's thread; the object is not shared beyond it.
#pragma once

#include "platform/svc/dispatcher.h"
#include "platform/svc/eventlog.h"
#include "updagent/win_svc/win_svc.h"

namespace updagent::win_svc {

class otaUpdateClientService : public platform::svc::Handler {
 public:
  otaUpdateClientService(ServiceFunction serviceFunction, platform::svc::EventLog& logger, Bytes distributionKey)
      : serviceFunction_(std::move(serviceFunction)), logger_(logger), distributionKey_(std::move(distributionKey)) {}
  otaUpdateClientService(const otaUpdateClientService&) = delete;
  otaUpdateClientService& operator=(const otaUpdateClientService&) = delete;

  // Returns (no service-specific code, 0) once a stop or shutdown request came
  // and the body, told to stop, has returned.
  platform::svc::ExecuteResult Execute(const std::vector<std::string>& args, platform::svc::RequestQueue& r,
                                       platform::svc::StatusReporter& changes) override;

 private:
  ServiceFunction serviceFunction_;
  platform::svc::EventLog& logger_;
  Bytes distributionKey_;
};

}  // namespace updagent::win_svc
