#include "updagent/arvoserver/arvo_server.h"

#include "http_listener.h"
#include "updagent/applogger/applogger.h"
#include "updagent/arvostore/file_system.h"
#include "updagent/format/sprintf.h"

namespace updagent::arvoserver {

ArvoServer::ArvoServer(arvoservice::RegistrationService& registrationService,
                       arvoservice::OperatorDetailsService& operatorDetailsService,
                       arvoservice::StationService& stationService, arvoservice::PacketService& packetService,
                       Options options)
    : registrationService_(registrationService),
      operatorDetailsService_(operatorDetailsService),
      stationService_(stationService),
      packetService_(packetService),
      options_(std::move(options)) {
  if (!options_.fileSystem) options_.fileSystem = arvostore::NewPosixFileSystem();
  if (!options_.packetModule) options_.packetModule = [] { return std::shared_ptr<IEnrollmentSyncService>(); };
  if (!options_.networkMonitor) options_.networkMonitor = [] { return std::shared_ptr<INetworkStatus>(); };
}

ArvoServer::~ArvoServer() = default;

std::vector<Route> ArvoServer::Routes() {
  return {
      {"/updagent/ping", HandlePing()},
      {"/updagent/uploadactivity", HandleUploadActivity()},
      {"/updagent/registration", HandleRegistration()},
      {"/updagent/deregistration", HandleDeRegistration()},
      {"/updagent/operatordetails", HandleOperatorDetails()},
      {"/updagent/operatordetails/batch", HandleOperatorDetailsBatch()},
      {"/updagent/station/gps", HandleGpsData()},
      {"/updagent/station/scanner", HandleScannerData()},
      {"/updagent/packet/metadata/v2", HandlePacketMetadataWrite()},
      {"/updagent/lastpacket/signature", HandleLastPacketSignature()},
      {"/updagent/station/localisation", HandleLocalisationData()},
      {"/updagent/station/printvarnal", HandlePrintVarnalData()},
      {"/updagent/station/enrolment", HandleEnrolmentData()},
      {"/updagent/station/settings", HandleStationSettingsData()},
      {"/updagent/station/charges", HandleChargesData()},
      {"/updagent/station/checksum", HandleChecksumData()},
      {"/updagent/packetstatus/summary", HandlePacketStatusWiseSummary()},
      {"/updagent/enrollment/details", HandleEnrollmentDetails()},
  };
}

Error ArvoServer::Start() {
  auto listener = std::make_shared<HttpListener>(Routes(), options_.limits, options_.allowedOrigins);
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return {};
    listener_ = listener;
    bindDone_ = false;
  }
  auto port = listener->Bind(options_.port);
  bool stopped;
  {
    std::lock_guard lock(mutex_);
    boundPort_ = port.ok() ? *port : 0;
    bindDone_ = true;
    stopped = stopped_;
  }
  listening_.notify_all();
  if (options_.onBound) options_.onBound(port.ok() ? Error() : port.error());
  if (stopped) {
    listener->Stop();  // a Stop that came while binding
    return {};
  }
  Error error = port.ok() ? listener->Serve() : port.error();
  if (error) {
    applogger::Error(format::Sprintf("arvo server: listen failed on port: %d with err: %v", options_.port, error));
  }
  return error;
}

void ArvoServer::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  // While the listener binds, Start stops it once the bind returns, so that
  // its socket is never closed under the bind's own calls.
  if (listener_ && bindDone_) listener_->Stop();
}

int ArvoServer::WaitUntilListening() {
  std::unique_lock lock(mutex_);
  listening_.wait(lock, [this] { return bindDone_ || stopped_; });
  return boundPort_;
}

}  // namespace updagent::arvoserver
