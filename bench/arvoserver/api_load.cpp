// Requests per second and latency percentiles of the local API over loopback
// connections kept alive: GET /updagent/ping, and a POST/GET pair on
// /updagent/station/gps, at 1 and 16 connections. The service log is on, as in
// the service.
//
//   arvoserver_api_load [seconds per case, default 3]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testsupport.h"
#include "updagent/applogger/applogger.h"
#include "updagent/arvoserver/arvo_server.h"
#include "updagent/arvoservice/arvoservice.h"
#include "updagent/constant/constant.h"

namespace {

using namespace updagent;
using Clock = std::chrono::steady_clock;

class FixedVersion final : public arvoservice::IClientVersionProvider {
 public:
  Result<std::string> GetArvoFullVersion() override { return std::string("1-0-0-1"); }
};

class OnlineMonitor final : public arvoserver::INetworkStatus {
 public:
  arvoserver::NetworkReading Read() const override { return {true, format::Time::Now()}; }
};

// One step of a connection's loop; false when an answer was not 200.
using Step = std::function<bool(httplib::Client&)>;

struct Figures {
  double perSecond;
  double p50Ms, p99Ms, maxMs;
  long failures;
};

Figures Measure(int port, int connections, double seconds, const Step& step) {
  std::vector<std::vector<double>> latencies(connections);
  std::atomic<long> failures = 0;
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  {
    std::vector<std::jthread> workers;
    for (int c = 0; c < connections; ++c) {
      workers.emplace_back([&, c] {
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        while (Clock::now() < end) {
          const auto start = Clock::now();
          if (!step(client)) ++failures;
          latencies[c].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
      });
    }
  }
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  auto at = [&](double q) { return all.empty() ? 0.0 : all[std::min(all.size() - 1, std::size_t(q * all.size()))]; };
  return {all.size() / seconds, at(0.50), at(0.99), all.empty() ? 0.0 : all.back(), failures.load()};
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  platform::testsupport::TempDir dir;
  auto logger = applogger::Build(constant::DefaultLoggerConfig(), dir.path("svc-logs/tarnwick.log"),
                                 dir.path("svc-logs/tarnwick-error.log"));
  if (!logger.ok() || applogger::InitializeWith(*logger)) {
    std::fprintf(stderr, "cannot set the log up\n");
    return 1;
  }
  FixedVersion version;
  arvoservice::StationStore station(dir.path().string(), std::string(32, 'D'), version, {});
  arvoserver::ArvoServer::Options options;
  options.port = 0;
  auto monitor = std::make_shared<OnlineMonitor>();
  options.networkMonitor = [monitor] { return monitor; };
  arvoserver::ArvoServer server(station.Registration(), station.OperatorDetails(), station.Station(),
                                station.Packets(), options);
  std::jthread serving([&] { server.Start(); });
  const int port = server.WaitUntilListening();
  httplib::Client setup("127.0.0.1", port);
  auto registered = setup.Post("/updagent/registration",
                               R"({"RegistrationDetails":{"Id":{"RegistrarId":"R1","AgencyId":"A1","StationId":"S1"}}})",
                               "application/json");
  if (!registered || registered->status != 200) {
    std::fprintf(stderr, "registration failed\n");
    return 1;
  }

  const Step ping = [](httplib::Client& c) {
    auto r = c.Get("/updagent/ping");
    return r && r->status == 200;
  };
  const Step gpsPair = [](httplib::Client& c) {
    auto posted = c.Post("/updagent/station/gps",
                         R"({"latitude":12.9716,"longitude":77.5946,"altitude":920,"speed":3,"captureTime":1765000000})",
                         "application/json");
    auto read = c.Get("/updagent/station/gps");
    return posted && posted->status == 200 && read && read->status == 200;
  };
  std::printf("%-28s %6s %12s %9s %9s %9s %8s\n", "case", "conns", "per second", "p50 ms", "p99 ms", "max ms",
              "failed");
  for (const auto& [name, step] : {std::pair{"GET /updagent/ping", ping}, std::pair{"POST+GET station/gps (pair)", gpsPair}}) {
    for (int connections : {1, 16}) {
      Figures f = Measure(port, connections, seconds, step);
      std::printf("%-28s %6d %12.0f %9.3f %9.3f %9.3f %8ld\n", name, connections, f.perSecond, f.p50Ms, f.p99Ms,
                  f.maxMs, f.failures);
    }
  }
  server.Stop();
  return 0;
}
