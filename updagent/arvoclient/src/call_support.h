// Helpers shared by the client's calls.
#pragma once

#include <string>

#include "updagent/apishared/api_error.h"
#include "updagent/apishared/client_identification.h"
#include "updagent/error.h"
#include "updagent/webclient/web_client.h"

namespace updagent::arvoclient::detail {

inline customhttpclient::Header IdentificationHeader(const std::string& value) {
  return {apishared::kClientIdentificationHeader, value};
}
inline customhttpclient::Header RequestIdHeader(const std::string& id) { return {apishared::kRequestIdHeader, id}; }
inline customhttpclient::Header AcceptJson() { return {"Accept", "application/json"}; }

// A call that cannot identify the station sends nothing.
inline apishared::ApiError IdentificationFailure(const Error& cause) {
  return apishared::NewCommunicationError("invalid client identification", "ErrInvalidClientIdentification", cause);
}

// The first header whose value could split the header block, as a "Validation" error.
inline Error CheckHeaders(const webclient::Headers& headers) {
  for (const auto& header : headers) {
    if (Error bad = webclient::CheckHeaderValue(header)) return bad;
  }
  return {};
}

}  // namespace updagent::arvoclient::detail
