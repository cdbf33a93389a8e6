#include "updagent/updater/installer.h"
#include "updagent/win_svc/win_svc.h"

namespace updagent::updater {

namespace {

// Service control codes and states of the service manager.
constexpr std::uint32_t kControlStop = 1;
constexpr std::uint32_t kStateStopped = 1;

class ManagerServiceControl : public IServiceControl {
 public:
  Result<bool> IsStopped(const std::string& name) override { return win_svc::CheckIfServiceStopped(name); }
  Error Stop(const std::string& name) override { return win_svc::ControlService(name, kControlStop, kStateStopped); }
  Error Start(const std::string& name) override { return win_svc::StartService(name); }
};

}  // namespace

std::shared_ptr<IServiceControl> NewManagerServiceControl() { return std::make_shared<ManagerServiceControl>(); }

}  // namespace updagent::updater
