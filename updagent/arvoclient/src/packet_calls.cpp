// The packet calls: sync, processing status, remediation and skipped packets.
#include <functional>

#include "call_support.h"
#include "updagent/arvoclient/arvo_client.h"
#include "updagent/format/sprintf.h"
#include "updagent/jsonkit/json.h"

namespace updagent::arvoclient {
namespace {

using apishared::ApiError;
using apishared::NewBusinessError;
using apishared::NewCommunicationError;
using apishared::NewSystemError;
using apishared::NewValidationError;

ApiError HeaderError(const Error& bad) { return NewValidationError(bad.Text(), "Validation"); }

template <class T>
CallResult<T> Failure(ApiError error, std::string requestId = {}) {
  return {std::nullopt, std::move(requestId), std::move(error)};
}

// Reads the whole body and decodes it into `out`; the messages name the call.
// `decodeMessage` gets the body's text.
template <class T>
ApiError DecodeBody(const webclient::Response& response, T& out, const std::string& readMessage,
                    const std::function<std::string(const std::string&)>& decodeMessage) {
  auto text = response.ReadBody();
  if (!text.ok()) return NewCommunicationError(readMessage, "ErrResponseBodyRead", text.error());
  if (Error err = jsonkit::Unmarshal(*text, out)) {
    return NewCommunicationError(decodeMessage(*text), "ErrBadResponseBody", err);
  }
  return {};
}

// The record on success, else the error; the request id either way.
template <class T>
CallResult<T> Decoded(const webclient::Response& response, std::string requestId, const std::string& readMessage,
                      const std::function<std::string(const std::string&)>& decodeMessage) {
  T record;
  if (ApiError error = DecodeBody(response, record, readMessage, decodeMessage)) {
    return Failure<T>(std::move(error), std::move(requestId));
  }
  return {std::move(record), std::move(requestId), {}};
}

std::function<std::string(const std::string&)> Fixed(std::string message) {
  return [message](const std::string&) { return message; };
}

}  // namespace

CallResult<apienrolment::SyncResponse> ArvoClient::Sync(const apienrolment::EnrolmentPacketSyncRequest& batch) const {
  using Out = apienrolment::SyncResponse;
  auto identification = GetClientIdentificationHeader();
  if (!identification.ok()) {
    return Failure<Out>(detail::IdentificationFailure(identification.error()));
  }
  auto body = jsonkit::Marshal(batch.Packet);
  if (!body.ok()) {
    return Failure<Out>(
        NewValidationError(format::Sprintf("error while constructing sync request %v", body.error()), "Validation"));
  }
  std::string requestId = apishared::GetRequestId();
  webclient::Headers headers{detail::IdentificationHeader(*identification), detail::RequestIdHeader(requestId),
                             detail::AcceptJson(), {"Content-Type", "application/json"}};
  if (Error bad = detail::CheckHeaders(headers)) return Failure<Out>(HeaderError(bad));
  auto response = webClient(syncURL_, std::move(headers)).Post(std::move(*body));
  if (!response.ok()) {
    return Failure<Out>(NewCommunicationError("error while making sync call", "ErrPostRequest", response.error()),
                        requestId);
  }
  int code = response->StatusCode();
  if (code == 400) {
    return Failure<Out>(NewValidationError(format::Sprintf("error making sync call, status code: %v", code), "Validation"),
                        requestId);
  }
  if (code != 200) {
    return Failure<Out>(NewSystemError(format::Sprintf("error making sync call, status code: %v", code), "System"),
                        requestId);
  }
  return Decoded<Out>(*response, requestId, "error while reading response body from sync call",
                      [](const std::string& text) {
                        return format::Sprintf("error un marshalling response from sync call, response rec: %s", text);
                      });
}

CallResult<apienrolmentstatus::StatusResponse> ArvoClient::GetPacketStatusFrom(const std::optional<format::Time>& fromTime,
                                                                               const std::string& fromEid) const {
  apienrolmentstatus::StatusRequest request;
  request.FromTime = fromTime;
  request.FromEid = fromEid == std::string(28, '0') ? std::string() : fromEid;
  return fetchStatus(packetStatusFromURL_, request);
}

CallResult<apienrolmentstatus::StatusResponse> ArvoClient::GetPacketStatusByEids(
    const std::vector<const IEid*>& eids) const {
  apienrolmentstatus::StatusRequest request;
  request.StatusEids.emplace();
  for (const IEid* eid : eids) request.StatusEids->push_back(eid->String());
  return fetchStatus(packetStatusByEidsURL_, request);
}

CallResult<apienrolmentstatus::StatusResponse> ArvoClient::fetchStatus(
    const neturl::Url& url, const apienrolmentstatus::StatusRequest& request) const {
  using Out = apienrolmentstatus::StatusResponse;
  auto identification = GetClientIdentificationHeader();
  if (!identification.ok()) {
    return Failure<Out>(detail::IdentificationFailure(identification.error()));
  }
  std::string requestId = apishared::GetRequestId();
  webclient::Headers headers{detail::IdentificationHeader(*identification), detail::AcceptJson(),
                             detail::RequestIdHeader(requestId)};
  auto body = jsonkit::Marshal(request);
  if (!body.ok()) {
    return Failure<Out>(NewCommunicationError("error creating fetch status request", "ErrPostRequest", body.error()));
  }
  if (Error bad = detail::CheckHeaders(headers)) return Failure<Out>(HeaderError(bad));
  auto response = webClient(url, std::move(headers)).Post(std::move(*body));
  if (!response.ok()) {
    return Failure<Out>(NewCommunicationError("error making fetch status call", "ErrPostRequest", response.error()));
  }
  int code = response->StatusCode();
  if (code == 200) {
    return Decoded<Out>(*response, requestId, "error reading response body while fetch status call is 200",
                        Fixed("error un marshalling while fetch status response"));
  }
  if (code == 400) {
    return Failure<Out>(
        NewValidationError(format::Sprintf("error making fetch status call, status code: %v", code), "Validation"),
        requestId);
  }
  if (code == 422) {
    apishared::ErrorResponse verdict;
    ApiError unreadable = DecodeBody(*response, verdict, "error reading response body while fetch status call, status code: 422",
                                     Fixed("error un marshalling while fetch status response, status code: 422"));
    return Failure<Out>(unreadable ? unreadable : NewBusinessError(verdict.Message, verdict.Shortname), requestId);
  }
  return Failure<Out>(NewSystemError(format::Sprintf("error making fetch status call, status code: %v", code), "System"),
                      requestId);
}

CallResult<apienrolment::ResendResponse> ArvoClient::Remediate() const {
  using Out = apienrolment::ResendResponse;
  auto identification = GetClientIdentificationHeader();
  if (!identification.ok()) {
    return Failure<Out>(detail::IdentificationFailure(identification.error()));
  }
  std::string requestId = apishared::GetRequestId();
  webclient::Headers headers{detail::IdentificationHeader(*identification), detail::AcceptJson(),
                             detail::RequestIdHeader(requestId)};
  if (Error bad = detail::CheckHeaders(headers)) return Failure<Out>(HeaderError(bad));
  auto response = webClient(remediateUrl_, std::move(headers)).Get(std::nullopt);
  if (!response.ok()) {
    return Failure<Out>(NewCommunicationError("error making remediate call", "ErrPostRequest", response.error()));
  }
  int code = response->StatusCode();
  if (code == 400) {
    return Failure<Out>(
        NewValidationError(format::Sprintf("error making remediate call, status code: %v", code), "Validation"),
        requestId);
  }
  if (code != 200) {
    return Failure<Out>(NewSystemError(format::Sprintf("error making remediate call, status code: %v", code), "System"),
                        requestId);
  }
  return Decoded<Out>(*response, requestId, "error reading response from remediate call",
                      Fixed("error un marshalling remediate response"));
}

ReportResult ArvoClient::ReportSkippedPackets(const std::vector<apienrolment::SkippedEid>& skipped) const {
  auto identification = GetClientIdentificationHeader();
  if (!identification.ok()) {
    return {{}, detail::IdentificationFailure(identification.error())};
  }
  std::string requestId = apishared::GetRequestId();
  webclient::Headers headers{detail::IdentificationHeader(*identification), detail::AcceptJson(),
                             detail::RequestIdHeader(requestId)};
  auto body = jsonkit::Marshal(apienrolment::SkipPacketRequest{skipped});
  if (!body.ok()) {
    return {{}, NewValidationError(format::Sprintf("error creating report skip packets request, %v ", body.error()),
                                   "Validation")};
  }
  if (Error bad = detail::CheckHeaders(headers)) return {{}, HeaderError(bad)};
  auto response = webClient(skipPacketUrl_, std::move(headers)).Post(std::move(*body));
  if (!response.ok()) {
    return {{}, NewCommunicationError("error making report skip packet call", "ErrPostRequest", response.error())};
  }
  int code = response->StatusCode();
  if (code == 200) return {requestId, {}};
  if (code == 400) {
    return {requestId, NewValidationError(
                           format::Sprintf("error making report skip packet call, status code: %v", code), "Validation")};
  }
  return {requestId,
          NewSystemError(format::Sprintf("error making report skip packet call, status code: %v", code), "System")};
}

}  // namespace updagent::arvoclient
