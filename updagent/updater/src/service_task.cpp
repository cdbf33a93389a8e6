#include <condition_variable>
#include <mutex>

#include "updagent/applogger/applogger.h"
#include "updagent/arvoservice/registration_service.h"
#include "updagent/clientinfo/clientinfo.h"
#include "updagent/constant/constant.h"
#include "updagent/customhttpclient/http_client.h"
#include "updagent/endpoint/endpoint.h"
#include "updagent/proxyprop/proxyprop.h"
#include "updagent/updater/adapters.h"
#include "updagent/updater/poll_loop.h"

namespace updagent::updater {

namespace {

bool SleepFor(std::chrono::steady_clock::duration span, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, span, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace

void runOTAUpdateClient(const config::AppConfig& cfg, std::shared_ptr<arvoclient::ArvoClient> client,
                        std::shared_ptr<arvoservice::RegistrationService> registration, std::stop_token stop) {
  if (!registration) {
    applogger::Error("update poll loop not started: no registration service");
    return;
  }
  auto registrationView = std::make_shared<RegistrationServiceAdapter>(*registration);
  PollLoopOptions options;
  options.readConfig = [] { return config::GetParameters(); };
  options.server = std::make_shared<ArvoClientAdapter>(client);
  options.isRegistered = [registration] { return registration->IsRegistered(); };
  options.metadata.systemInfo = config::GetSystemInfo();
  options.metadata.fullVersion = [] { return clientinfo::GetClientVersionProviderInstance().GetArvoFullVersion(); };
  options.metadata.updateServiceBaseUrl = [] { return endpoint::GetOTAUpdateServiceBaseURL(); };
  InstallerOptions installer;
  installer.services = NewManagerServiceControl();
  installer.registration = registrationView.get();
  options.installer = std::make_shared<Installer>(std::move(installer));
  options.download.http = customhttpclient::GetCustomHttpClient();
  options.download.workers = static_cast<int>(constant::DesyncNoOfWorkers());
  if (std::optional<neturl::Url> proxy = proxyprop::GetProxyUrl()) options.download.proxyUrl = proxy->String();
  options.sleepFor = SleepFor;
  PollLoop loop(std::move(options));
  loop.Run(cfg, stop);
}

}  // namespace updagent::updater
