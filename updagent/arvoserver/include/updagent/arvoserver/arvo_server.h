// The local HTTP API: 18 routes under "/updagent/" on the loopback interface,
// through which the station's own applications read and write the station
// store and query the packet pipeline.
//
// Each connection is served on a task of its own; handlers keep no state of
// their own, so the server is safe for concurrent requests. Start blocks.
#pragma once

#include <condition_variable>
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
