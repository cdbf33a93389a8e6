// The packet upload: one multipart part streamed from the packet's content.
#include "call_support.h"
#include "updagent/arvoclient/arvo_client.h"
#include "updagent/arvoclient/multipart_body.h"
#include "updagent/format/sprintf.h"
#include "updagent/jsonkit/json.h"

namespace updagent::arvoclient {
namespace {

using apishared::ApiError;
using apishared::NewBusinessError;
using apishared::NewCommunicationError;
using apishared::NewSystemError;
using apishared::NewValidationError;

// The verdict of a readable 422 answer.
ApiError RefusalFor(std::int32_t outcome, const std::string& eid) {
  switch (outcome) {
    case apienrolment::kUploadHashMismatch:
      return NewBusinessError(format::Sprintf("failed with packet hash mismatch for EID: %v", eid),
                              "ErrPacketHashMismatch");
    case apienrolment::kUploadSyncNotFound:
      return NewBusinessError(format::Sprintf("failed with packet sync not found for EID: %v", eid),
                              "ErrPacketSyncNotFound");
    default:
      return NewBusinessError(
          format::Sprintf("unidentified response body status %v for status 422 for EID: %v", outcome, eid),
          "ErrUnknownShortname");
  }
}

}  // namespace

UploadResult ArvoClient::Upload(const std::string& eid, IPacketContent& packet) const {
  auto identification = GetClientIdentificationHeader();
  if (!identification.ok()) {
    return {{}, {}, NewCommunicationError(format::Sprintf("invalid client identification while uploading EID: %v", eid),
                                          "ErrInvalidClientIdentification", identification.error())};
  }
  auto body = MultipartBody::New(packet);
  if (!body.ok()) {
    return {{}, {}, NewCommunicationError(format::Sprintf("error while creating multipart body EID: %v", eid),
                                          "ErrCreateMultipartBody", body.error())};
  }
  std::string requestId = apishared::GetRequestId();
  webclient::Headers headers{detail::IdentificationHeader(*identification), detail::RequestIdHeader(requestId),
                             detail::AcceptJson(),
                             {"Content-Type", body->ContentType()},
                             {apishared::kPacketEidHeader, eid}};
  if (Error bad = detail::CheckHeaders(headers)) return {{}, {}, NewValidationError(bad.Text(), "Validation")};
  webclient::WebClient client(uploadHTTPClient_, uploadURL_, std::move(headers), monitor_);
  auto response = client.Post(body->Source());
  if (!response.ok()) {
    return {{}, requestId, NewCommunicationError(format::Sprintf("error while making upload request for EID: %v", eid),
                                                 "ErrPostRequest", response.error())};
  }
  auto text = response->ReadBody();
  if (!text.ok()) {
    return {{}, requestId,
            NewCommunicationError(format::Sprintf("error while reading upload response body for EID: %v", eid),
                                  "ErrResponseBodyRead", text.error())};
  }
  const std::string failed = format::Sprintf("upload request failed with %v status for EID: %v", response->Status(), eid);
  int code = response->StatusCode();
  if (code == 200 || code == 422) {
    apienrolment::UploadResponse answer;
    if (Error err = jsonkit::Unmarshal(*text, answer)) {
      return {{}, requestId,
              NewCommunicationError(format::Sprintf("failed response unmarshalling for status %d for EID: %v", code, eid),
                                    "ErrResponseBodyRead", err)};
    }
    if (code == 422) return {{}, requestId, RefusalFor(answer.Status, eid)};
    if (answer.Status == apienrolment::kUploadAccepted || answer.Status == apienrolment::kUploadAcceptedAgain) {
      return {answer.Message, requestId, {}};
    }
    return {{}, requestId,
            NewSystemError(
                format::Sprintf("unidentified response body status %v for status 200 for EID: %v", answer.Status, eid),
                "System")};
  }
  if (code == 400) return {{}, requestId, NewValidationError(failed, "Validation")};
  if (code == 500) return {{}, requestId, NewSystemError(failed, "System")};
  return {{}, requestId, NewCommunicationError(failed, "ErrUnknownStatusCode")};
}

}  // namespace updagent::arvoclient
