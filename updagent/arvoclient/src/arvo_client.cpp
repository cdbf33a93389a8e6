#include "updagent/arvoclient/arvo_client.h"

#include <mutex>

#include "call_support.h"
#include "updagent/apishared/client_identification.h"
#include "updagent/customhttpclient/http_client.h"
#include "updagent/format/sprintf.h"
#include "updagent/networkmonitor/monitor.h"

namespace updagent::arvoclient {
namespace {

std::mutex gInstanceMutex;
std::shared_ptr<ArvoClient> gArvoClient;

struct Endpoint {
  neturl::Url* field;
  const char* path;
  const char* parseMessage;
};

}  // namespace

Result<std::shared_ptr<ArvoClient>> ArvoClient::New(std::shared_ptr<const customhttpclient::HttpClient> httpClient,
                                                    const std::string& baseUrl, Providers providers,
                                                    std::shared_ptr<networkmonitor::Monitor> monitor,
                                                    Timeouts timeouts) {
  std::shared_ptr<ArvoClient> client(new ArvoClient());
  client->defaultHTTPClient_ = {httpClient, timeouts.call};
  client->uploadHTTPClient_ = {httpClient, timeouts.upload};
  const Endpoint endpoints[] = {
      {&client->uploadURL_, paths::kUpload, "error while parsing uploadURL: %v "},
      {&client->syncURL_, paths::kSync, "error while parsing syncURL: %v "},
      {&client->packetStatusFromURL_, paths::kStatusFrom, "error while parsing packetStatusFromURL: %v "},
      {&client->packetStatusByEidsURL_, paths::kStatusByEids, "error while parsing packetStatusByEidsURL: %v "},
      {&client->remediateUrl_, paths::kRemediate, "error while parsing remediateURL: %v "},
      {&client->skipPacketUrl_, paths::kSkipPacket, "error while parsing skip packet url: %v "},
      {&client->pingUrl_, paths::kPing, "error while parsing ping url: %v "},
      {&client->metadataUrl_, paths::kMetadata, "error while parsing metadata url: %v "},
      {&client->stationInfoUrl_, paths::kStationInfo, "error while parsing stationinfo url: %v"},
      {&client->updateStationKeyUrl_, paths::kUpdateStationKey, "error while parsing update station key url: %v"},
  };
  for (const Endpoint& endpoint : endpoints) {
    std::string text = baseUrl + endpoint.path;
    auto url = neturl::Parse(text);
    if (!url.ok()) return format::Errorf(endpoint.parseMessage, text);
    *endpoint.field = std::move(*url);
  }
  client->providers_ = std::move(providers);
  client->isReady_ = true;
  client->monitor_ = std::move(monitor);
  return client;
}

Result<std::shared_ptr<ArvoClient>> ArvoClient::GetInstance(
    std::shared_ptr<const customhttpclient::HttpClient> httpClient, const std::string& baseUrl, Providers providers,
    std::shared_ptr<applogger::Logger> logger) {
  std::lock_guard lock(gInstanceMutex);
  if (gArvoClient) return gArvoClient;
  auto client = New(std::move(httpClient), baseUrl, std::move(providers), nullptr);
  if (!client.ok()) return client;
  std::weak_ptr<const ArvoClient> pinger = *client;
  networkmonitor::Initialize(
      [pinger]() -> Error {
        auto self = pinger.lock();
        if (!self) return Error("no server client");
        apishared::ApiError error = self->Ping();
        return error ? Error(error.Error(), error.ShortName()) : Error();
      },
      std::move(logger));
  (*client)->monitor_ = networkmonitor::NwMonitor();
  gArvoClient = *client;
  return client;
}

bool ArvoClient::IsOnline() const { return monitor_ && monitor_->Online(); }

Result<std::string> ArvoClient::GetClientIdentificationHeader() const {
  const auto& registration = providers_.registration;
  if (!registration || !registration->IsRegistered()) return Error("client not registered");
  if (!providers_.clientVersion) return Error("no client version provider");
  auto version = providers_.clientVersion->GetArvoVersion();
  if (!version.ok()) return version.error();
  apishared::ClientIdentification identification{registration->GetRegistrarId(), registration->GetAgencyId(),
                                                 registration->GetStationId(), *version,
                                                 registration->GetMachineCode()};
  if (!identification.IsValid()) return format::Errorf("invalid client identification: %s", identification.Header());
  return identification.Header();
}

webclient::WebClient ArvoClient::webClient(const neturl::Url& url, std::optional<webclient::Headers> headers) const {
  return webclient::WebClient(defaultHTTPClient_, url, std::move(headers), monitor_);
}

}  // namespace updagent::arvoclient
