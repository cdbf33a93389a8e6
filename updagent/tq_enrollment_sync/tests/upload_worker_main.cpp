// A separate process that runs the upload service over a packet folder until
// it is killed: `upload_worker <client root> <server base URL>`.
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "fixed_station.h"
#include "updagent/applogger/logger.h"
#include "updagent/applogger/memory_sink.h"
#include "updagent/arvoclient/arvo_client.h"
#include "updagent/customhttpclient/http_client.h"
#include "updagent/networkmonitor/monitor.h"
#include "updagent/tq_enrollment_sync/logger/logger.h"
#include "updagent/tq_enrollment_sync/process/upload_service.h"

namespace {

using namespace updagent;

using Registration = tq_enrollment_sync::testing::FixedRegistration;
using Version = tq_enrollment_sync::testing::FixedVersion;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  auto sink = std::make_shared<applogger::MemorySink>();
  tq_enrollment_sync::logger::SetLogger(
      std::make_shared<applogger::Logger>(applogger::EncoderConfig{}, "json", applogger::Level::kError, sink, sink));
  auto registration = std::make_shared<Registration>();
  tq_enrollment_sync::ps::PacketStore store(argv[1], registration);
  if (store.scan(false, false)) return 3;
  auto client = arvoclient::ArvoClient::New(std::make_shared<customhttpclient::HttpClient>(customhttpclient::Options{}),
                                            argv[2], {registration, std::make_shared<Version>()},
                                            std::make_shared<networkmonitor::Monitor>(nullptr));
  if (!client.ok()) return 4;
  tq_enrollment_sync::process::PacketUploadService service(
      store, std::make_shared<tq_enrollment_sync::process::RetryQueue>(50), *client, 0, registration);
  service.Start([](std::chrono::seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  });
  return 0;
}
