#include "updagent/webclient/web_client.h"

#include <cctype>

#include "updagent/format/time.h"
#include "updagent/networkmonitor/monitor.h"

namespace updagent::webclient {
namespace {

void AppendQueryEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0f];
    }
  }
}

}  // namespace

Result<std::string> Response::ReadBody() const {
  if (bodyError) return bodyError;
  return http.body;
}

std::string EncodeQuery(const std::map<std::string, std::string>& parameters) {
  std::string query;
  for (const auto& [key, value] : parameters) {
    if (!query.empty()) query += '&';
    AppendQueryEscaped(query, key);
    query += '=';
    AppendQueryEscaped(query, value);
  }
  return query;
}

Error CheckHeaderValue(const customhttpclient::Header& header) {
  if (header.value.find_first_of("\r\n") == std::string::npos &&
      header.name.find_first_of("\r\n:") == std::string::npos) {
    return {};
  }
  return Error("header " + header.name + " holds a line break", "Validation");
}

WebClient::WebClient(HttpClient httpClient, neturl::Url url, std::optional<Headers> headers,
                     std::shared_ptr<networkmonitor::Monitor> monitor)
    : httpClient_(std::move(httpClient)),
      url_(std::move(url)),
      headers_(std::move(headers)),
      monitor_(std::move(monitor)) {}

Result<Response> WebClient::Post(std::string body) const {
  customhttpclient::Request request;
  request.method = "POST";
  request.url = url_.String();
  request.body = std::move(body);
  return send(std::move(request));
}

Result<Response> WebClient::Post(BodySource body) const {
  customhttpclient::Request request;
  request.method = "POST";
  request.url = url_.String();
  request.bodySource = std::move(body.read);
  request.bodySize = body.size;
  return send(std::move(request));
}

Result<Response> WebClient::Get(const std::optional<std::map<std::string, std::string>>& parameters) const {
  neturl::Url url = url_;
  if (parameters) url.RawQuery = EncodeQuery(*parameters);
  customhttpclient::Request request;
  request.method = "GET";
  request.url = url.String();
  return send(std::move(request));
}

Result<Response> WebClient::send(customhttpclient::Request request) const {
  format::Time start = format::Time::Now();
  Result<Response> outcome = [&]() -> Result<Response> {
    if (headers_) {
      for (const auto& header : *headers_) {
        if (Error bad = CheckHeaderValue(header)) return bad;
      }
      request.headers = *headers_;
    }
    if (!httpClient_.client) return Error("no HTTP client");
    request.timeout = httpClient_.timeout;
    auto sent = httpClient_.client->Do(request);
    if (!sent.has_value()) {
      return Error("error occurred while making request to server, error: " + sent.error().Text());
    }
    // The headers arrived: an answer, even when its body then broke off.
    return Response{std::move(sent.value()), sent.error()};
  }();
  if (monitor_) monitor_->AddNewMetric({start, format::Time::Now(), outcome.error()});
  return outcome;
}

}  // namespace updagent::webclient
