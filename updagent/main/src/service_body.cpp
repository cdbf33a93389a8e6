#include "updagent/main/service_body.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "updagent/applogger/applogger.h"
#include "updagent/arvoserver/arvo_server.h"
#include "updagent/arvoservice/arvoservice.h"
#include "updagent/clientinfo/clientinfo.h"
#include "updagent/config/config.h"
#include "updagent/constant/constant.h"
#include "updagent/customhttpclient/http_client.h"
#include "updagent/endpoint/endpoint.h"
#include "updagent/format/sprintf.h"
#include "updagent/networkmonitor/monitor.h"
#include "packet_service_hooks.h"
#include "updagent/stationinfo/stationinfo.h"
#include "updagent/updater/poll_loop.h"
#include "updagent/win_svc/win_svc.h"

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

// The local API's port: its own, or UPDAGENT_LOCAL_API_PORT (0: any free
// port), so that tests can run services side by side.
int LocalApiPort() {
  const char* text = std::getenv("UPDAGENT_LOCAL_API_PORT");
  if (!text || !*text) return arvoserver::kPort;
  char* end = nullptr;
  const long port = std::strtol(text, &end, 10);
  return *end == '\0' && port >= 0 && port <= 65535 ? static_cast<int>(port) : arvoserver::kPort;
}

void RealSleep(std::chrono::seconds d) { std::this_thread::sleep_for(d); }

std::function<void(std::chrono::seconds)> OrRealSleep(const std::function<void(std::chrono::seconds)>& sleep) {
  return sleep ? sleep : RealSleep;
}

// Blocks until `stop` is requested or `d` has passed.
void WaitUnlessStopped(std::stop_token stop, std::optional<std::chrono::seconds> d) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  if (d) {
    wake.wait_for(lock, stop, *d, [] { return false; });
  } else {
    wake.wait(lock, stop, [] { return false; });
  }
}

// The real clock's wait, cut short by the service's stop.
std::function<void(std::chrono::seconds)> StoppableSleep(std::stop_token stop) {
  return [stop](std::chrono::seconds d) { WaitUnlessStopped(stop, d); };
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

// The first of the results a task reports, for the thread that waits for it.
class FirstResult {
 public:
  void Set(const Error& result) {
    {
      std::lock_guard lock(mutex_);
      if (result_) return;
      result_ = result;
    }
    set_.notify_all();
  }
  // None when `stop` came first.
  std::optional<Error> Wait(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    set_.wait(lock, stop, [this] { return result_.has_value(); });
    return result_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any set_;
  std::optional<Error> result_;
};

}  // namespace

ServiceHooks BuiltInServiceHooks() {
  // Packages plug their tasks in here as they are built into the program.
  ServiceHooks hooks;
  hooks.initializeStore = [](const std::string& clientDir, const std::vector<std::uint8_t>& distributionKey) {
    arvoservice::Initialize(clientDir, distributionKey);
  };
  hooks.registrationService = [] { return arvoservice::GetRegistrationService(); };
  hooks.serveArvoServer = [](std::stop_token stop, const std::function<void(const Error&)>& bound) {
    arvoservice::StationStore* store = arvoservice::GetStationStore();
    if (!store) {
      Error closed("arvo server: the station store is not open");
      if (bound) bound(closed);
      return closed;
    }
    arvoserver::ArvoServer::Options options;
    options.port = LocalApiPort();
    options.onBound = bound;
    options.networkMonitor = ProcessNetworkStatus;
    options.packetModule = PacketModuleQueries;
    if (auto config = config::GetParameters(); config.ok()) options.allowedOrigins = config->LocalApiAllowedOrigins;
    arvoserver::ArvoServer server(store->Registration(), store->OperatorDetails(), store->Station(), store->Packets(),
                                  std::move(options));
    // Called at once when the stop came before; Start then returns without serving.
    std::stop_callback onStop(stop, [&server] { server.Stop(); });
    return server.Start();
  };
  AddPacketServiceHooks(hooks);
  hooks.stationInfoService = [](ArvoClientPtr client) {
    return stationinfo::startStationInfoService(client, arvoservice::GetRegistrationService());
  };
  hooks.otaUpdateClient = updater::runOTAUpdateClient;
  hooks.stopNetworkMonitor = networkmonitor::Stop;
  return hooks;
}

void safeStart(const std::string& serviceName, int maxRetry, const std::function<void()>& f,
               const std::function<void(std::chrono::seconds)>& sleep, std::stop_token stop) {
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
    if (stop.stop_requested()) return;
    applogger::Info(format::Sprintf("waiting for 5 minutes before attempting %v restart", serviceName));
    wait(kRestartDelay);
    if (stop.stop_requested()) return;
    --maxRetry;
    applogger::Info(format::Sprintf("starting %v, number of attempts remaining %d", serviceName, maxRetry));
  }
}

std::function<void(std::stop_token)> startArvoServer(const ServiceHooks& hooks,
                                                     const std::function<void(std::chrono::seconds)>& sleep,
                                                     std::function<void(const Error&)> bound) {
  auto serve = hooks.serveArvoServer;
  auto wait = OrRealSleep(sleep);
  return [serve, wait, bound](std::stop_token stop) {
    // Start logs its own failure; a clean return ends the task.
    while (!stop.stop_requested() && serve(stop, bound)) wait(kRetryDelay);
  };
}

std::function<void()> startPacketService(const ServiceHooks& hooks, RegistrationServicePtr registrationDetailsProvider,
                                         const std::string& rootDir, ArvoClientPtr arvoClient) {
  auto module = hooks.packetModule;
  return [module, registrationDetailsProvider, rootDir, arvoClient] {
    module(rootDir, arvoClient, registrationDetailsProvider, applogger::GetLogger());
  };
}

ArvoClientPtr InitializeArvoClient(const ServiceHooks& hooks, const std::function<void(std::chrono::seconds)>& sleep,
                                   std::stop_token stop) {
  auto wait = OrRealSleep(sleep);
  while (!stop.stop_requested()) {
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
  return nullptr;
}

Error runServiceWith(const std::vector<std::uint8_t>& distributionKey, const ServiceHooks& hooks,
                     const BodyWaits& waits, std::stop_token serviceStop, const std::function<void()>& ready) {
  auto config = config::GetParameters();
  if (!config.ok()) {
    // Nothing can be logged yet: the cause goes to the caller (the service's event log).
    return Error::Wrap(format::Sprintf("configuration file %v cannot be read", constant::ConfigFilePath()),
                       config.error());
  }
  const config::AppConfig cfg = *config;
  if (Error err = applogger::Initialize(cfg.LoggingConfigurationFilePath)) {
    applogger::Error(format::Sprintf("%v; the built-in logging configuration is used", err));
  }
  applogger::Info("Service started");
  if (hooks.initializeStore) hooks.initializeStore(cfg.VarnelEnrollmentClientDir, distributionKey);

  // The service's stop, or the body's own when its local API cannot listen.
  std::stop_source bodyStop;
  std::stop_callback forward(serviceStop, [&bodyStop] { bodyStop.request_stop(); });
  const std::stop_token stop = bodyStop.get_token();
  auto sleep = waits.sleep ? waits.sleep : StoppableSleep(stop);
  auto guarded = [sleep, stop](const char* name, std::function<void(std::stop_token)> task) {
    return std::jthread([name, task = std::move(task), sleep, stop] {
      safeStart(name, kMaxRestarts, [&] { task(stop); }, sleep, stop);
    });
  };
  // All see the stop at once and are joined before the packet module's own
  // tasks are stopped, so no local API request reaches those while they stop.
  std::vector<std::jthread> tasks;
  if (hooks.serveArvoServer) {
    auto firstBind = std::make_shared<FirstResult>();
    tasks.push_back(guarded("arvo server", startArvoServer(hooks, sleep, [firstBind](const Error& e) { firstBind->Set(e); })));
    std::optional<Error> bound = firstBind->Wait(stop);
    if (bound && *bound) {
      bodyStop.request_stop();
      for (std::jthread& task : tasks) task.join();
      return Error::Wrap("the local API cannot listen", *bound, win_svc::kListenFailure);
    }
  }
  if (ready && !stop.stop_requested()) ready();
  ArvoClientPtr arvoClient = hooks.createArvoClient ? InitializeArvoClient(hooks, sleep, stop) : nullptr;
  if (hooks.createArvoClient && !stop.stop_requested()) {
    RegistrationServicePtr regService = hooks.registrationService ? hooks.registrationService() : nullptr;
    if (hooks.stationInfoService) {
      tasks.push_back(guarded("station info service", hooks.stationInfoService(arvoClient)));
    }
    if (hooks.otaUpdateClient) {
      tasks.emplace_back([ota = hooks.otaUpdateClient, cfg, arvoClient, regService, stop] {
        ota(cfg, arvoClient, regService, stop);
      });
    }
    if (hooks.packetModule) {
      auto packets = startPacketService(hooks, regService, cfg.VarnelEnrollmentClientDir, arvoClient);
      tasks.push_back(guarded("packet service", [packets](std::stop_token) { packets(); }));
    }
  }
  if (waits.untilStopped) {
    waits.untilStopped();
  } else {
    WaitUnlessStopped(stop, std::nullopt);
  }
  // Each task ends after its current step (a file write is finished, not cut).
  for (std::jthread& task : tasks) task.join();
  if (hooks.stopPacketModule) hooks.stopPacketModule();
  if (hooks.stopNetworkMonitor) hooks.stopNetworkMonitor();
  return {};
}

Error runService(const std::vector<std::uint8_t>& distributionKey, const std::vector<std::string>& /*args*/,
                 std::stop_token stop, const std::function<void()>& ready) {
  return runServiceWith(distributionKey, BuiltInServiceHooks(), BodyWaits{}, stop, ready);
}

}  // namespace updagent
