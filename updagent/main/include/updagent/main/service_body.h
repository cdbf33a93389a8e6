// The service body: reads the configuration, sets up the log, opens the
// station store and starts the service's long-running tasks (local API,
// station report, update loop, packet service), three of them under the
// restart guard safeStart. Runs once per service run, on its own thread, until
// it is stopped: then it stops and joins every task before it returns.
//
// The tasks of packages that are built later are plug-in points
// (ServiceHooks): the body starts what is plugged in and skips the rest.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "updagent/error.h"

namespace updagent::config {
struct AppConfig;
}
namespace updagent::applogger {
class Logger;
}
namespace updagent::clientinfo {
class ClientVersionProvider;
}
namespace updagent::customhttpclient {
class HttpClient;
}
namespace updagent::arvoclient {
class ArvoClient;
}
namespace updagent::arvoservice {
class RegistrationService;
}

namespace updagent {

using ArvoClientPtr = std::shared_ptr<arvoclient::ArvoClient>;
using RegistrationServicePtr = std::shared_ptr<arvoservice::RegistrationService>;

// What the server client is made from (GetInstance of arvoclient).
struct ArvoClientInputs {
  std::shared_ptr<customhttpclient::HttpClient> httpClient;
  std::string baseUrl;
  RegistrationServicePtr registrationDetails;
  clientinfo::ClientVersionProvider* versionProvider = nullptr;
  std::shared_ptr<applogger::Logger> logger;
};

// The service's tasks that come from other packages. BuiltInServiceHooks
// fills every hook; an empty one leaves its task out (tests run the body so).
struct ServiceHooks {
  // Opens the station store and its services (arvoservice Initialize).
  std::function<void(const std::string& clientDir, const std::vector<std::uint8_t>& distributionKey)> initializeStore;
  // The store's registration service (arvoservice GetRegistrationService).
  std::function<RegistrationServicePtr()> registrationService;
  // One run of a new local API server: listens and serves until it fails or
  // `stop` is requested (then no error). `bound` learns, once, whether it
  // listens (no error) or why it cannot.
  std::function<Error(std::stop_token stop, const std::function<void(const Error&)>& bound)> serveArvoServer;
  // Creates the server client (arvoclient GetInstance).
  std::function<Result<ArvoClientPtr>(const ArvoClientInputs&)> createArvoClient;
  // The station report task (startStationInfoService); it returns once stopped.
  std::function<std::function<void(std::stop_token)>(ArvoClientPtr)> stationInfoService;
  // The update poll loop (runOTAUpdateClient); returns once stopped.
  std::function<void(const config::AppConfig&, ArvoClientPtr, RegistrationServicePtr, std::stop_token)> otaUpdateClient;
  // The packet module's Initialize and Start, with the service's structured logger.
  std::function<void(const std::string& rootDir, ArvoClientPtr, RegistrationServicePtr,
                     std::shared_ptr<applogger::Logger>)>
      packetModule;
  // Stops and joins the packet module's own tasks (scan, sync, upload, status).
  std::function<void()> stopPacketModule;
  // Stops and joins the network monitor's task, which the server client started.
  std::function<void()> stopNetworkMonitor;
};

// The hooks of the packages built into this program.
ServiceHooks BuiltInServiceHooks();

// How the body waits; tests replace both so that they run in milliseconds.
struct BodyWaits {
  std::function<void(std::chrono::seconds)> sleep;  // default: the real clock, cut short by the stop
  std::function<void()> untilStopped;               // default: returns once the stop is requested
};

// The service function: the start arguments are not used. Returns the cause
// at once when the configuration cannot be read (then nothing runs; the
// cause names the file, and the line or field) or the local API cannot listen
// at its first start (its tasks are stopped again; short name "ErrListen").
// A logging configuration that cannot be read is logged and the built-in one
// used. Otherwise calls `ready` once the local API listens, runs the tasks
// until `stop` is requested, then stops them in turn (local API first, packet
// module and network monitor last), each after its current step, and returns
// once all have ended.
Error runService(const std::vector<std::uint8_t>& distributionKey, const std::vector<std::string>& args,
                 std::stop_token stop, const std::function<void()>& ready);
Error runServiceWith(const std::vector<std::uint8_t>& distributionKey, const ServiceHooks& hooks,
                     const BodyWaits& waits, std::stop_token stop = {}, const std::function<void()>& ready = {});

// Runs `f` under the restart guard: a fatal fault (an exception) is logged,
// and after 300 seconds `f` runs again, up to `maxRetry` more times. A task
// that returns is not restarted, nor one whose wait was ended by `stop`.
void safeStart(const std::string& serviceName, int maxRetry, const std::function<void()>& f,
               const std::function<void(std::chrono::seconds)>& sleep = {}, std::stop_token stop = {});

// The local-API task: a new server each time, 60 seconds after a failed start.
// `bound` learns the result of each start's bind.
std::function<void(std::stop_token)> startArvoServer(const ServiceHooks& hooks,
                                                     const std::function<void(std::chrono::seconds)>& sleep,
                                                     std::function<void(const Error&)> bound = {});
// The packet-module task.
std::function<void()> startPacketService(const ServiceHooks& hooks, RegistrationServicePtr registrationDetailsProvider,
                                         const std::string& rootDir, ArvoClientPtr arvoClient);
// The server client, once it could be created; retried every 60 seconds until
// then. Null when `stop` came first.
ArvoClientPtr InitializeArvoClient(const ServiceHooks& hooks, const std::function<void(std::chrono::seconds)>& sleep,
                                   std::stop_token stop = {});

}  // namespace updagent
