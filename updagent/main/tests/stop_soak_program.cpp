// `updagent` for the stop soak test: the real service body with its tasks
// (local API over the station store, station report, poll loop, packet module,
// network monitor), except that the station is registered with fixed details,
// the server client talks to SOAK_SERVER_URL and the packet services' waits
// are shortened (a second of theirs is a millisecond), so that uploads run at
// once and a stop finds one in progress.
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "fixed_station.h"
#include "test_cipher.h"
#include "updagent/applogger/applogger.h"
#include "updagent/arvoclient/arvo_client.h"
#include "updagent/endpoint/endpoint.h"
#include "updagent/main/entrypoint.h"
#include "updagent/main/service_body.h"
#include "updagent/tq_enrollment_sync/enrollment_sync_service.h"

namespace {

using namespace updagent;
using tq_enrollment_sync::testing::FixedRegistration;
using tq_enrollment_sync::testing::FixedVersion;

tq_enrollment_sync::process::Sleeper ShortSleeper(std::stop_token stop) {
  return [stop](std::chrono::seconds d) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, std::chrono::milliseconds(d.count()), [] { return false; });
    return !stop.stop_requested();
  };
}

Error SoakBody(const Bytes& key, const std::vector<std::string>&, std::stop_token stop,
               const std::function<void()>& ready) {
  const char* url = std::getenv("SOAK_SERVER_URL");
  endpoint::GetServiceBaseURLString = [server = std::string(url ? url : "")]() -> Result<std::string> {
    return server;
  };
  auto station = std::make_shared<FixedRegistration>();
  ServiceHooks hooks = BuiltInServiceHooks();
  hooks.createArvoClient = [station](const ArvoClientInputs& inputs) -> Result<ArvoClientPtr> {
    return arvoclient::ArvoClient::GetInstance(inputs.httpClient, inputs.baseUrl,
                                               {station, std::make_shared<FixedVersion>()}, inputs.logger);
  };
  hooks.packetModule = [station](const std::string& rootDir, ArvoClientPtr client, RegistrationServicePtr,
                                 std::shared_ptr<applogger::Logger> logger) {
    tq_enrollment_sync::InitializeOptions options;
    options.sleepers = ShortSleeper;
    tq_enrollment_sync::Initialize(rootDir, std::move(client), station, std::move(logger), std::move(options));
    if (Error err = tq_enrollment_sync::Start()) throw std::runtime_error(err.Text());
  };
  return runServiceWith(key, hooks, BodyWaits{}, stop, ready);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  updagent::executeUpdagent(argv[1], updagent::GetEncryptedDistributionKey(updagent::testing::ProvideTestKey),
                            updagent::testing::DecryptCfb, SoakBody);
  return 0;
}
