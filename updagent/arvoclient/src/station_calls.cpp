// The station calls: update metadata, station report, station-key re-sealing and ping.
#include <charconv>

#include "call_support.h"
#include "updagent/arvoclient/arvo_client.h"
#include "updagent/format/sprintf.h"
#include "updagent/jsonkit/json.h"

namespace updagent::arvoclient {
namespace {

using apishared::NewCommunicationError;
using apishared::NewValidationError;

// The Content-Length the response declares, 0 when none or not a number.
std::int64_t DeclaredLength(const webclient::Response& response) {
  std::string text = response.http.HeaderValue("Content-Length");
  std::int64_t length = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
  return ec == std::errc() && end == text.data() + text.size() ? length : 0;
}

template <class T>
Result<T> ReadJson(const webclient::Response& response) {
  auto body = response.ReadBody();
  if (!body.ok()) return body.error();
  T record;
  if (Error err = jsonkit::Unmarshal(*body, record)) return err;
  return record;
}

}  // namespace

Result<apious::UpdateResponse> ArvoClient::GetMetadataResponse(const std::string& seedIndex, const std::string& hostOs,
                                                               const std::string& hostArch,
                                                               const std::string& version) const {
  const auto& registration = providers_.registration;
  if (!registration || !registration->IsRegistered()) return Error("client not registered");
  auto savedVersion = providers_.clientVersion ? providers_.clientVersion->GetArvoVersion()
                                               : Result<std::string>(Error("no client version provider"));
  if (!savedVersion.ok()) return savedVersion.error();
  std::map<std::string, std::string> query{
      {"registrar_id", registration->GetRegistrarId()}, {"agency_id", registration->GetAgencyId()},
      {"machine_code", registration->GetMachineCode()}, {"station_id", registration->GetStationId()},
      {"saved_version", *savedVersion},                  {"version", version},
      {"seed_index", seedIndex},                         {"host_os", hostOs},
      {"host_arch", hostArch}};
  auto response = webClient(metadataUrl_, std::nullopt).Get(query);
  if (!response.ok()) return format::Errorf("error making metadata call: %v", response.error());
  int code = response->StatusCode();
  if (code < 200 || code > 400) return format::Errorf("error making metadata call, status code: %v", response->Status());
  auto body = response->ReadBody();
  if (!body.ok()) return format::Errorf("error reading metadata call response body: %v", body.error());
  apious::UpdateResponse update;
  if (Error err = jsonkit::Unmarshal(*body, update)) {
    return format::Errorf("error unmarshalling metadata call response body: %v", err);
  }
  return update;
}

Error ArvoClient::SendStationInfo(const apious::StationInfoRequest& request) const {
  auto identification = GetClientIdentificationHeader();
  if (!identification.ok()) return format::Errorf("invalid client identification: %v", identification.error());
  webclient::Headers headers{detail::IdentificationHeader(*identification)};
  if (Error bad = detail::CheckHeaders(headers)) return bad;
  auto body = jsonkit::Marshal(request);
  if (!body.ok()) return body.error();
  auto response = webClient(stationInfoUrl_, std::move(headers)).Post(std::move(*body));
  if (!response.ok()) return format::Errorf("error reporting station info: %v", response.error());
  if (response->StatusCode() != 200) return format::Errorf("Error with http call: %v", response->Status());
  // An answer that never ended (or ran past the answer cap) is no acceptance.
  if (auto body = response->ReadBody(); !body.ok()) return format::Errorf("error reporting station info: %v", body.error());
  return {};
}

Result<apisession::UpdateStationKeyResponse> ArvoClient::GetUpdatedStationKey(
    const apisession::UpdateStationKey& request) const {
  auto identification = GetClientIdentificationHeader();
  if (!identification.ok()) return format::Errorf("invalid client identification: %s", identification.error());
  webclient::Headers headers{detail::IdentificationHeader(*identification),
                             detail::RequestIdHeader(apishared::GetRequestId())};
  if (Error bad = detail::CheckHeaders(headers)) return bad;
  auto body = jsonkit::Marshal(request);
  if (!body.ok()) return body.error();
  auto response = webClient(updateStationKeyUrl_, std::move(headers)).Post(std::move(*body));
  if (!response.ok()) return response.error();
  int code = response->StatusCode();
  if (code == 200) return ReadJson<apisession::UpdateStationKeyResponse>(*response);
  if (code != 422 && DeclaredLength(*response) <= 0) return format::Errorf("invalid status code from server: %d", code);
  auto failure = ReadJson<apisession::UpdateStationKeyErrorResponse>(*response);
  if (!failure.ok()) return failure.error();
  const apishared::RespError& error = failure->Error;
  if (code == 422) {
    return format::Errorf("business error received from server with shortname: %s and description: %s",
                          error.ShortName, error.Description);
  }
  return format::Errorf("invalid status code from server: %d with shortname: %s and description: %s", code,
                        error.ShortName, error.Description);
}

apishared::ApiError ArvoClient::Ping() const {
  auto identification = GetClientIdentificationHeader();
  if (!identification.ok()) {
    return detail::IdentificationFailure(identification.error());
  }
  webclient::Headers headers{detail::IdentificationHeader(*identification),
                             detail::RequestIdHeader(apishared::GetRequestId())};
  if (Error bad = detail::CheckHeaders(headers)) return NewValidationError(bad.Text(), "Validation");
  auto response = webClient(pingUrl_, std::move(headers)).Get(std::nullopt);
  if (!response.ok()) return NewCommunicationError("error making ping call", "ErrPostRequest", response.error());
  return {};
}

}  // namespace updagent::arvoclient
