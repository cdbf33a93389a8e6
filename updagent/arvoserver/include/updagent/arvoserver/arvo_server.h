// The local HTTP API: 18 routes under "/updagent/" on the loopback interface,
// through which the station's own applications read and write the station
// store and query the packet pipeline.
//
// Requests are served by a fixed pool of workers; handlers keep no state of
// their own, so the server is safe for concurrent requests. Start blocks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "updagent/arvoserver/sources.h"
#include "updagent/error.h"

namespace updagent::arvostore {
class FileSystem;
}
namespace updagent::arvoservice {
class RegistrationService;
class OperatorDetailsService;
class StationService;
class PacketService;
}  // namespace updagent::arvoservice

namespace updagent::arvoserver {

inline constexpr int kPort = 4421;

// A request as a route handler sees it: the body is read whole beforehand;
// `bodyError` says why it could not be.
struct Request {
  std::string method;
  std::string path;
  std::string rawQuery;  // the address's query part, still escaped
  std::string body;
  Error bodyError;
};

// What a handler answers. `written` (optional) learns whether the body reached
// the client: none, or the failure.
struct Reply {
  int status = 200;
  std::string body;
  std::function<void(const Error&)> written;
};

using RouteHandler = std::function<void(const Request&, Reply&)>;

struct Route {
  std::string path;
  RouteHandler handler;
};

class HttpListener;

// How the listener guards itself against slow, idle, oversized and too many
// requests. Tests shorten the times.
struct ListenerLimits {
  std::chrono::milliseconds headDeadline{10000};  // a whole request head, from its first byte
  std::chrono::milliseconds idleTimeout{5000};    // a request's first byte, on a new or kept-alive connection
  std::chrono::milliseconds bodyDeadline{30000};  // a whole body, once its head is read
  std::chrono::milliseconds writeTimeout{10000};  // a whole answer
  std::size_t workers = 64;                       // requests served at once
  std::size_t handlers = 4;                       // route handlers running at once
  std::size_t queued = 64;                        // whole heads waiting for a worker (503 beyond)
  std::size_t reading = 1024;                     // connections sending a head (503 beyond)
  std::size_t inFlightBytes = 32u << 20;          // bodies and answers held by requests in flight (503 beyond)
  std::size_t requestLine = 8192;                 // 431 beyond
  std::size_t headBytes = 65536;                  // request line and header lines; 431 beyond
  std::size_t headerFields = 100;                 // 431 beyond
};

class ArvoServer {
 public:
  struct Options {
    int port = kPort;  // 0: any free port
    // The packet sync module's facade and the network monitor, or null while
    // they are not set up; asked at each request.
    std::function<std::shared_ptr<IEnrollmentSyncService>()> packetModule;
    std::function<std::shared_ptr<INetworkStatus>()> networkMonitor;
    // Where the approved status file is written; the real file system when null.
    std::shared_ptr<arvostore::FileSystem> fileSystem;
    ListenerLimits limits;
    // Web origins ("http://localhost:8080") whose pages may call the API; a
    // request carrying any other Origin header is refused (403).
    std::vector<std::string> allowedOrigins;
    // Learns, at each Start, whether the bind succeeded (no error) or why not.
    std::function<void(const Error&)> onBound;
  };

  // REQUIRES: the services outlive the server.
  ArvoServer(arvoservice::RegistrationService& registrationService,
             arvoservice::OperatorDetailsService& operatorDetailsService,
             arvoservice::StationService& stationService, arvoservice::PacketService& packetService,
             Options options);
  ~ArvoServer();
  ArvoServer(const ArvoServer&) = delete;
  ArvoServer& operator=(const ArvoServer&) = delete;

  // Listens on "localhost" and serves on the calling task until listening fails
  // (logged and returned) or Stop is called (no error).
  Error Start();
  // Ends a running Start; safe from any task, also before Start listens.
  void Stop();
  // Blocks until Start listens or has failed; gives the port, or 0 after a failure.
  int WaitUntilListening();

  // The route table in its order.
  std::vector<Route> Routes();

  RouteHandler HandlePing();
  RouteHandler HandleUploadActivity();
  RouteHandler HandleRegistration();
  RouteHandler HandleDeRegistration();
  RouteHandler HandleOperatorDetails();
  RouteHandler HandleOperatorDetailsBatch();
  RouteHandler HandleGpsData();
  RouteHandler HandleScannerData();
  RouteHandler HandlePacketMetadataWrite();
  RouteHandler HandleLastPacketSignature();
  RouteHandler HandleLocalisationData();
  RouteHandler HandlePrintVarnalData();
  RouteHandler HandleEnrolmentData();
  RouteHandler HandleStationSettingsData();
  RouteHandler HandleChargesData();
  RouteHandler HandleChecksumData();
  RouteHandler HandlePacketStatusWiseSummary();
  RouteHandler HandleEnrollmentDetails();

 private:
  arvoservice::RegistrationService& registrationService_;
  arvoservice::OperatorDetailsService& operatorDetailsService_;
  arvoservice::StationService& stationService_;
  arvoservice::PacketService& packetService_;
  Options options_;
  std::mutex mutex_;  // guards the fields below
  std::condition_variable listening_;
  std::shared_ptr<HttpListener> listener_;
  int boundPort_ = 0;
  bool bindDone_ = false;
  bool stopped_ = false;
};

}  // namespace updagent::arvoserver
