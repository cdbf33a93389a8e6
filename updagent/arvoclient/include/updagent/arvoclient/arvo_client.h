// The station's client of the central server's API: ten endpoints under the
// server base URL, the station's identification on every identified call and
// every request sent through a WebClient, so that the network monitor sees
// each outcome. No call retries; the caller decides by the error's kind and
// short name.
//
// After construction the client is read-only: safe for concurrent use, each
// call keeps its own state.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "updagent/apienrolment/records.h"
#include "updagent/apienrolmentstatus/records.h"
#include "updagent/apious/records.h"
#include "updagent/apisession/records.h"
#include "updagent/apishared/api_error.h"
#include "updagent/arvoclient/ieid.h"
#include "updagent/arvoclient/packet_content.h"
#include "updagent/error.h"
#include "updagent/format/time.h"
#include "updagent/neturl/url.h"
#include "updagent/webclient/web_client.h"

namespace updagent::applogger {
class Logger;
}
namespace updagent::customhttpclient {
class HttpClient;
}
namespace updagent::networkmonitor {
class Monitor;
}

namespace updagent::arvoclient {

// The station's registration; texts are empty when not available.
class IRegistrationDetailsProvider {
 public:
  virtual ~IRegistrationDetailsProvider() = default;
  virtual std::string GetAgencyId() const = 0;
  virtual std::string GetMachineCode() const = 0;
  virtual std::string GetRegistrarId() const = 0;
  virtual std::string GetStationId() const = 0;
  virtual bool IsRegistered() const = 0;
};

class IClientVersionProvider {
 public:
  virtual ~IClientVersionProvider() = default;
  // The short client version.
  virtual Result<std::string> GetArvoVersion() = 0;
};

// A packet call's outcome: the record on success (absent on every error),
// the request id sent in X-Request-ID (empty where nothing was sent with one)
// and the error, if any.
template <class T>
struct CallResult {
  std::optional<T> response;
  std::string requestId;
  apishared::ApiError error;
};

struct UploadResult {
  std::string message;  // the server's message on acceptance, empty on error
  std::string requestId;
  apishared::ApiError error;
};

struct ReportResult {
  std::string requestId;
  apishared::ApiError error;
};

// The time limits of the calls.
struct Timeouts {
  std::chrono::milliseconds call{60000};
  std::chrono::milliseconds upload{300000};
};

// Endpoint paths under the server base URL.
namespace paths {
inline constexpr const char* kUpload = "/kxp/packetupload";
inline constexpr const char* kSync = "/kxp/packetsync";
inline constexpr const char* kStatusFrom = "/arvo/enrolment/statusFrom";
inline constexpr const char* kStatusByEids = "/arvo/enrolment/statusByEids";
inline constexpr const char* kRemediate = "/arvo/enrolment/v2/remediate";
inline constexpr const char* kSkipPacket = "/arvo/enrolment/packet/skip";
inline constexpr const char* kPing = "/arvo/ping";
inline constexpr const char* kMetadata = "/otaupdate/v2/metadata";
inline constexpr const char* kStationInfo = "/arvo/stationinfo";
inline constexpr const char* kUpdateStationKey = "/arvo/station/updatekey";
}  // namespace paths

class ArvoClient {
 public:
  struct Providers {
    std::shared_ptr<IRegistrationDetailsProvider> registration;
    std::shared_ptr<IClientVersionProvider> clientVersion;
  };

  // The process's client: made on the first successful call (which also
  // starts the network monitor with this client as its pinger); later calls
  // return it and ignore their arguments. Fails only when an endpoint URL does
  // not parse; the next call then tries again.
  static Result<std::shared_ptr<ArvoClient>> GetInstance(std::shared_ptr<const customhttpclient::HttpClient> httpClient,
                                                         const std::string& baseUrl, Providers providers,
                                                         std::shared_ptr<applogger::Logger> logger);

  // A client of its own, outcomes recorded in `monitor` (may be null).
  static Result<std::shared_ptr<ArvoClient>> New(std::shared_ptr<const customhttpclient::HttpClient> httpClient,
                                                 const std::string& baseUrl, Providers providers,
                                                 std::shared_ptr<networkmonitor::Monitor> monitor,
                                                 Timeouts timeouts = {});

  bool IsReady() const { return isReady_; }
  // The network monitor's flag; false without a monitor.
  bool IsOnline() const;
  Result<std::string> GetClientIdentificationHeader() const;

  // Station calls (plain errors, except Ping).
  Result<apious::UpdateResponse> GetMetadataResponse(const std::string& seedIndex, const std::string& hostOs,
                                                     const std::string& hostArch, const std::string& version) const;
  Error SendStationInfo(const apious::StationInfoRequest& request) const;
  Result<apisession::UpdateStationKeyResponse> GetUpdatedStationKey(const apisession::UpdateStationKey& request) const;
  apishared::ApiError Ping() const;

  // Packet calls.
  CallResult<apienrolment::SyncResponse> Sync(const apienrolment::EnrolmentPacketSyncRequest& batch) const;
  UploadResult Upload(const std::string& eid, IPacketContent& packet) const;
  CallResult<apienrolmentstatus::StatusResponse> GetPacketStatusFrom(const std::optional<format::Time>& fromTime,
                                                                     const std::string& fromEid) const;
  CallResult<apienrolmentstatus::StatusResponse> GetPacketStatusByEids(
      const std::vector<const IEid*>& eids) const;
  CallResult<apienrolment::ResendResponse> Remediate() const;
  ReportResult ReportSkippedPackets(const std::vector<apienrolment::SkippedEid>& skipped) const;

 private:
  ArvoClient() = default;
  webclient::WebClient webClient(const neturl::Url& url, std::optional<webclient::Headers> headers) const;
  CallResult<apienrolmentstatus::StatusResponse> fetchStatus(const neturl::Url& url,
                                                             const apienrolmentstatus::StatusRequest& request) const;

  neturl::Url uploadURL_;
  neturl::Url syncURL_;
  neturl::Url packetStatusFromURL_;
  neturl::Url packetStatusByEidsURL_;
  neturl::Url remediateUrl_;
  neturl::Url skipPacketUrl_;
  neturl::Url pingUrl_;
  neturl::Url updateStationKeyUrl_;
  neturl::Url metadataUrl_;
  neturl::Url stationInfoUrl_;
  webclient::HttpClient defaultHTTPClient_;
  webclient::HttpClient uploadHTTPClient_;
  bool isReady_ = false;
  Providers providers_;
  std::shared_ptr<networkmonitor::Monitor> monitor_;
};

}  // namespace updagent::arvoclient
