#include "platform/svc/dispatcher.h"
#include "platform/svc/eventlog.h"
#include "updagent/win_svc/ota_update_client_service.h"
#include "updagent/win_svc/win_svc.h"

namespace updagent::win_svc {

void RunService(const std::string& name, bool /*isDebug*/, const Bytes& distributionKey,
                ServiceFunction serviceFunction) {
  platform::SysResult<platform::svc::EventLog> logger = platform::svc::EventLog::Open(name);
  if (!logger.ok()) return;
  otaUpdateClientService handler(std::move(serviceFunction), *logger, distributionKey);
  logger->Info(1, "starting " + name + " service");
  if (platform::SysError error = platform::svc::RunDispatcher(name, handler)) {
    logger->Error(1, name + " service failed: " + error.Text());
  } else {
    logger->Info(1, name + " service stopped");
  }
  logger->Close();
}

}  // namespace updagent::win_svc
