#include "updagent/customhttpclient/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

#include "updagent/config/config.h"
#include "updagent/constant/constant.h"
#include "updagent/proxyprop/proxyprop.h"

namespace updagent::customhttpclient {
namespace {

std::once_flag gCurlInit;

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string ReasonPhrase(int code) {
  switch (code) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 409: return "Conflict";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

// "Get", "Post": how a failed request names its method.
std::string MethodWord(std::string_view method) {
  std::string word;
  for (char c : method) word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!word.empty()) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  return word;
}

struct Transfer {
  const Request* request;
  std::size_t maxAnswerBytes;
  Response response;
  bool stoppedByCaller = false;
  bool overCap = false;
  bool headersComplete = false;
  std::uint64_t bodySent = 0;
  Error bodySourceError;
};

std::size_t OnRead(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::uint64_t left = t->request->bodySize - t->bodySent;
  std::size_t capacity = static_cast<std::size_t>(std::min<std::uint64_t>(size * count, left));
  if (capacity == 0) return 0;
  auto filled = t->request->bodySource(buffer, capacity);
  if (!filled.ok()) {
    t->bodySourceError = filled.error();
    return CURL_READFUNC_ABORT;
  }
  if (*filled == 0 || *filled > capacity) {
    t->bodySourceError = Error("request body ended after " + std::to_string(t->bodySent) + " of " +
                               std::to_string(t->request->bodySize) + " bytes");
    return CURL_READFUNC_ABORT;
  }
  t->bodySent += *filled;
  return *filled;
}

// The status code, and the status text with a reason phrase when the server gave none.
void setStatus(CURL* h, Response& response) {
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  response.statusCode = static_cast<int>(status);
  if (response.status.size() <= 4) response.status = std::to_string(status) + " " + ReasonPhrase(static_cast<int>(status));
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view piece(data, size * count);
  if (t->request->onBody) {
    if (!t->request->onBody(piece)) {
      t->stoppedByCaller = true;
      return 0;
    }
  } else {
    if (piece.size() > t->maxAnswerBytes - t->response.body.size()) {
      t->overCap = true;
      return 0;
    }
    t->response.body += piece;
  }
  return piece.size();
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new status line (after a redirect or a 100 Continue) starts a new header set.
    t->response.headers.clear();
    t->headersComplete = false;
    std::size_t space = line.find(' ');
    std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    t->response.status = std::string(rest);
  } else if (line.empty()) {
    t->headersComplete = true;
  } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    t->response.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  }
  return size * count;
}

}  // namespace

// Connections, name look-ups and TLS sessions shared by the client's requests.
struct HttpClient::Pool {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  Pool() {
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~Pool() { curl_share_cleanup(share); }
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Pool*>(user)->locks[data].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) { static_cast<Pool*>(user)->locks[data].unlock(); }
};

std::string Response::HeaderValue(std::string_view name) const {
  for (const auto& h : headers) {
    if (SameName(h.name, name)) return h.value;
  }
  return {};
}

HttpClient::HttpClient(Options options) : options_(std::move(options)) {
  std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  pool_ = std::make_unique<Pool>();
}

HttpClient::~HttpClient() = default;

namespace {

using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

void SetTransferOptions(CURL* h, const Options& options, const Request& request, CURLSH* share, char* errorText) {
  curl_easy_setopt(h, CURLOPT_SHARE, share);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.value_or(options.timeout).count()));
  curl_easy_setopt(h, CURLOPT_MAXCONNECTS, static_cast<long>(options.maxIdleConnections));
  curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, static_cast<long>(options.idleConnectionTimeout.count()));
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Go-http-client/1.1");
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
}

// The configured proxy or none: the environment's proxy settings are never used.
void SetProxy(CURL* h, const std::optional<neturl::Url>& configured) {
  std::string proxy, user, password;
  if (configured) {
    neturl::Url bare = *configured;
    bare.User.reset();
    proxy = bare.String();
    if (configured->User) {
      user = configured->User->username;
      password = configured->User->password;
    }
  }
  curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(h, CURLOPT_NOPROXY, "");
  if (configured && configured->User) {
    curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, user.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, password.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
  }
}

void SetMethodAndBody(CURL* h, const Request& request, Transfer& transfer) {
  if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.bodySource) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.bodySize));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &OnRead);
    curl_easy_setopt(h, CURLOPT_READDATA, &transfer);
  } else if (!request.body.empty() || request.method == "POST" || request.method == "PUT" || request.method == "PATCH") {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  }
}

HeaderList RequestHeaders(const Request& request) {
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  bool contentTypeGiven = false, acceptGiven = false;
  for (const auto& header : request.headers) {
    std::string line = header.name + (header.value.empty() ? ";" : ": " + header.value);
    headers = curl_slist_append(headers, line.c_str());
    contentTypeGiven = contentTypeGiven || SameName(header.name, "Content-Type");
    acceptGiven = acceptGiven || SameName(header.name, "Accept");
  }
  // Only the caller's headers: no "Accept: */*" of curl's own.
  if (!acceptGiven) headers = curl_slist_append(headers, "Accept:");
  // A body without a declared type goes without one (no form type of curl's own).
  if (!contentTypeGiven) headers = curl_slist_append(headers, "Content-Type:");
  return HeaderList(headers, &curl_slist_free_all);
}

std::string FailureReason(CURLcode code, const Transfer& transfer, const char* errorText) {
  if (transfer.overCap) {
    return "answer body larger than the cap of " + std::to_string(transfer.maxAnswerBytes) +
           " bytes (maxServerAnswerBytes); reading stopped";
  }
  std::string reason = transfer.stoppedByCaller           ? "body reading stopped by the caller"
                       : transfer.bodySourceError ? transfer.bodySourceError.Text()
                       : errorText[0]                     ? errorText
                                                          : curl_easy_strerror(code);
  if (code == CURLE_OPERATION_TIMEDOUT) reason += " (Client.Timeout exceeded)";
  return reason;
}

}  // namespace

Result<Response> HttpClient::Do(const Request& request) const {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return Error(MethodWord(request.method) + " \"" + request.url + "\": cannot start a transfer");
  CURL* h = curl.get();
  Transfer transfer{&request, options_.maxAnswerBytes, {}, false, false, false, 0, {}};
  char errorText[CURL_ERROR_SIZE] = {};
  SetTransferOptions(h, options_, request, pool_->share, errorText);
  SetProxy(h, options_.proxy);
  SetMethodAndBody(h, request, transfer);
  const HeaderList headerList = RequestHeaders(request);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);

  CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    Error error(MethodWord(request.method) + " \"" + request.url + "\": " + FailureReason(code, transfer, errorText));
    if (!transfer.headersComplete) return error;
    setStatus(h, transfer.response);
    return Result<Response>(std::move(transfer.response), std::move(error));
  }
  setStatus(h, transfer.response);
  return std::move(transfer.response);
}

std::shared_ptr<HttpClient> GetCustomHttpClient() {
  Options options;
  options.timeout = std::chrono::seconds(constant::HTTPClientTimeoutSecs());
  if (auto config = config::GetParameters(); config.ok() && config->MaxServerAnswerBytes > 0) {
    options.maxAnswerBytes = static_cast<std::size_t>(config->MaxServerAnswerBytes);
  }
  options.proxy = proxyprop::GetProxyUrl();
  return std::make_shared<HttpClient>(std::move(options));
}

}  // namespace updagent::customhttpclient
