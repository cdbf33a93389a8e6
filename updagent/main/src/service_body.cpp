#include "updagent/main/service_body.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <thread>

#include "updagent/applogger/applogger.h"
#include "updagent/arvoserver/arvo_server.h"
#include "updagent/arvoservice/arvoservice.h"
#include "updagent/clientinfo/clientinfo.h"
#include "updagent/config/config.h"
#include "updagent/customhttpclient/http_client.h"
#include "updagent/endpoint/endpoint.h"
#include "updagent/format/sprintf.h"
#include "updagent/networkmonitor/monitor.h"
#include "packet_service_hooks.h"
#include "updagent/stationinfo/stationinfo.h"
#include "updagent/updater/poll_loop.h"

namespace updagent {
namespace {

constexpr std::chrono::seconds kRestartDelay{300};
constexpr std::chrono::seconds kRetryDelay{60};
constexpr int kMaxRestarts = 3600;

// The local API's view of the process's network monitor.
class MonitorStatus final : public arvoserver::INetworkStatus {
 public:
  explicit MonitorStatus(std::shared_ptr<networkmonitor::Monitor> monitor) : monitor_(std::move(monitor)) {}
  arvoserver::NetworkReading Read() const override {
    const auto state = monitor_->State();
    return {state.online, state.lastUpdatedTime};
  }

 private:
  std::shared_ptr<networkmonitor::Monitor> monitor_;
};

// Null until the server client has started the monitor.
std::shared_ptr<arvoserver::INetworkStatus> ProcessNetworkStatus() {
  auto monitor = networkmonitor::NwMonitor();
  if (!monitor) return nullptr;
  return std::make_shared<MonitorStatus>(std::move(monitor));
}

void RealSleep(std::chrono::seconds d) { std::this_thread::sleep_for(d); }

std::function<void(std::chrono::seconds)> OrRealSleep(const std::function<void(std::chrono::seconds)>& sleep) {
  return sleep ? sleep : RealSleep;
}

// The fault's value in its text form.
std::string FaultText(std::exception_ptr fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const Error& e) {
    return e.Text();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s;
  } catch (...) {
    return "unknown fault";
  }
}

}  // namespace

ServiceHooks BuiltInServiceHooks() {
  // Packages plug their tasks in here as they are built into the program.
  ServiceHooks hooks;
  hooks.initializeStore = [](const std::string& clientDir, const std::vector<std::uint8_t>& distributionKey) {
    arvoservice::Initialize(clientDir, distributionKey);
  };
  hooks.registrationService = [] { return arvoservice::GetRegistrationService(); };
  hooks.serveArvoServer = [] {
    arvoservice::StationStore* store = arvoservice::GetStationStore();
    if (!store) return Error("arvo server: the station store is not open");
    arvoserver::ArvoServer::Options options;
    options.networkMonitor = ProcessNetworkStatus;
    options.packetModule = PacketModuleQueries;
    arvoserver::ArvoServer server(store->Registration(), store->OperatorDetails(), store->Station(), store->Packets(),
                                  std::move(options));
    return server.Start();
  };
  AddPacketServiceHooks(hooks);
  hooks.stationInfoService = [](ArvoClientPtr client) {
    return stationinfo::startStationInfoService(client, arvoservice::GetRegistrationService());
  };
  hooks.otaUpdateClient = updater::runOTAUpdateClient;
  return hooks;
}

void safeStart(const std::string& serviceName, int maxRetry, const std::function<void()>& f,
               const std::function<void(std::chrono::seconds)>& sleep) {
  auto wait = OrRealSleep(sleep);
  // Each restart is a fresh run of `f` on this thread; the faulted run has ended.
  for (;;) {
    std::exception_ptr fault;
    try {
      f();
      return;
    } catch (...) {
      fault = std::current_exception();
    }
    Error err = format::Errorf("panic from service start %v", FaultText(fault));
    applogger::Error(format::Sprintf("error starting %v, err: %v", serviceName, err));
    if (maxRetry == 0) {
      applogger::Error(format::Sprintf("reached max attempts starting %v, err: %v", serviceName, err));
      return;
    }
    applogger::Info(format::Sprintf("waiting for 5 minutes before attempting %v restart", serviceName));
    wait(kRestartDelay);
    --maxRetry;
    applogger::Info(format::Sprintf("starting %v, number of attempts remaining %d", serviceName, maxRetry));
  }
}

std::function<void()> startArvoServer(const ServiceHooks& hooks, const std::function<void(std::chrono::seconds)>& sleep) {
  auto serve = hooks.serveArvoServer;
  auto wait = OrRealSleep(sleep);
  return [serve, wait] {
    // Start logs its own failure; a clean return ends the task.
    while (serve()) wait(kRetryDelay);
  };
}

std::function<void()> startPacketService(const ServiceHooks& hooks, RegistrationServicePtr registrationDetailsProvider,
                                         const std::string& rootDir, ArvoClientPtr arvoClient) {
  auto module = hooks.packetModule;
  return [module, registrationDetailsProvider, rootDir, arvoClient] {
    module(rootDir, arvoClient, registrationDetailsProvider, applogger::GetLogger());
  };
}

ArvoClientPtr InitializeArvoClient(const ServiceHooks& hooks, const std::function<void(std::chrono::seconds)>& sleep) {
  auto wait = OrRealSleep(sleep);
  for (;;) {
    auto baseUrl = endpoint::GetServiceBaseURLString();
    if (!baseUrl.ok()) {
      applogger::Error(format::Sprintf("error parsing base url: %v", baseUrl.error()));
      wait(kRetryDelay);
      continue;
    }
    ArvoClientInputs inputs{customhttpclient::GetCustomHttpClient(), *baseUrl,
                            hooks.registrationService ? hooks.registrationService() : nullptr,
                            &clientinfo::GetClientVersionProviderInstance(), applogger::GetLogger()};
    auto client = hooks.createArvoClient(inputs);
    if (client.ok()) return *client;
    applogger::Error(format::Sprintf("error creating arvo client instance: %v", client.error()));
    wait(kRetryDelay);
  }
}

void runServiceWith(const std::vector<std::uint8_t>& distributionKey, const ServiceHooks& hooks,
                    const BodyWaits& waits) {
  auto config = config::GetParameters();
  if (!config.ok()) return;  // nothing can be logged yet
  const config::AppConfig cfg = *config;
  if (Error err = applogger::Initialize(cfg.LoggingConfigurationFilePath)) {
    std::fprintf(stderr, "%s\n", err.Text().c_str());
    return;
  }
  applogger::Info("Service started");
  if (hooks.initializeStore) hooks.initializeStore(cfg.VarnelEnrollmentClientDir, distributionKey);

  auto sleep = OrRealSleep(waits.sleep);
  std::vector<std::jthread> tasks;
  if (hooks.serveArvoServer) {
    tasks.emplace_back([f = startArvoServer(hooks, sleep), sleep] { safeStart("arvo server", kMaxRestarts, f, sleep); });
  }
  if (hooks.createArvoClient) {
    ArvoClientPtr arvoClient = InitializeArvoClient(hooks, sleep);
    RegistrationServicePtr regService = hooks.registrationService ? hooks.registrationService() : nullptr;
    if (hooks.stationInfoService) {
      tasks.emplace_back([f = hooks.stationInfoService(arvoClient), sleep] {
        safeStart("station info service", kMaxRestarts, f, sleep);
      });
    }
    if (hooks.otaUpdateClient) {
      tasks.emplace_back([ota = hooks.otaUpdateClient, cfg, arvoClient, regService] { ota(cfg, arvoClient, regService); });
    }
    if (hooks.packetModule) {
      tasks.emplace_back([f = startPacketService(hooks, regService, cfg.VarnelEnrollmentClientDir, arvoClient), sleep] {
        safeStart("packet service", kMaxRestarts, f, sleep);
      });
    }
  }
  if (waits.blockForever) {
    waits.blockForever();
  } else {
    for (;;) ::pause();
  }
}

void runService(const std::vector<std::uint8_t>& distributionKey, const std::vector<std::string>& /*args*/) {
  runServiceWith(distributionKey, BuiltInServiceHooks(), BodyWaits{});
}

}  // namespace updagent
