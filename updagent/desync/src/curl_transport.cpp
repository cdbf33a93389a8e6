#include <curl/curl.h>
#include <openssl/pem.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "updagent/desync/http_transport.h"

namespace updagent::desync {
namespace {

// A client certificate and key must both parse before they are handed to curl.
Error checkClientCertificate(const std::string& cert, const std::string& key) {
  Error failed("failed to load client certificate from " + cert);
  FILE* cf = std::fopen(cert.c_str(), "r");
  if (!cf) return failed;
  X509* x = PEM_read_X509(cf, nullptr, nullptr, nullptr);
  std::fclose(cf);
  FILE* kf = x ? std::fopen(key.c_str(), "r") : nullptr;
  EVP_PKEY* k = kf ? PEM_read_PrivateKey(kf, nullptr, nullptr, nullptr) : nullptr;
  if (kf) std::fclose(kf);
  bool ok = x && k && X509_check_private_key(x, k) == 1;
  X509_free(x);
  EVP_PKEY_free(k);
  return ok ? Error() : failed;
}

// An answer body being received, up to its cap.
struct CappedBody {
  std::vector<uint8_t>* body;
  std::size_t max;
  bool over = false;
};

size_t collectBody(char* data, size_t size, size_t count, void* user) {
  auto* capped = static_cast<CappedBody*>(user);
  if (size * count > capped->max - capped->body->size()) {
    capped->over = true;
    return 0;
  }
  capped->body->insert(capped->body->end(), data, data + size * count);
  return size * count;
}

size_t supplyBody(char* buffer, size_t size, size_t count, void* user) {
  auto* body = static_cast<Reader*>(user);
  Result<size_t> n = body->Read(std::span(reinterpret_cast<uint8_t*>(buffer), size * count));
  if (n.ok()) return *n;
  return n.error().ShortName() == "EOF" ? 0 : CURL_READFUNC_ABORT;
}

class CurlTransport final : public HttpTransport {
 public:
  explicit CurlTransport(CurlTransportOptions options) : options_(std::move(options)) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (options_.maxIdlePerHost <= 0) options_.maxIdlePerHost = 2;
  }

  ~CurlTransport() override {
    for (CURL* h : idle_) curl_easy_cleanup(h);
  }

  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  Result<HttpResponse> Do(const HttpRequest& request) override {
    CURL* h = acquire();
    if (!h) return Error("curl: unable to create a transfer handle", "ErrTransport");
    HttpResponse response;
    char errbuf[CURL_ERROR_SIZE] = {};
    CappedBody capped{&response.body, options_.limits.maxBodyBytes};
    configure(h, request, capped, errbuf);
    CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    release(h, rc == CURLE_OK);
    if (capped.over) {
      return Error("answer body larger than the cap of " + std::to_string(capped.max) + " bytes", "ErrTransport");
    }
    if (rc != CURLE_OK) return Error(errbuf[0] ? errbuf : curl_easy_strerror(rc), "ErrTransport");
    response.status = static_cast<int>(status);
    return response;
  }

  void SetTimeout(std::chrono::milliseconds timeout) override { timeoutMs_ = timeout.count(); }

 private:
  void configure(CURL* h, const HttpRequest& request, CappedBody& body, char* errbuf) {
    const TransportLimits& lim = options_.limits;
    curl_easy_reset(h);  // keeps the handle's open connections
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(lim.connectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, lim.lowSpeedBytes);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(lim.lowSpeedTime.count()));
    curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, static_cast<long>(lim.idleConnectionTimeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs_.load()));
    if (options_.proxyUrl) curl_easy_setopt(h, CURLOPT_PROXY, options_.proxyUrl->c_str());
    if (!options_.cert.empty() && !options_.key.empty()) {
      curl_easy_setopt(h, CURLOPT_SSLCERT, options_.cert.c_str());
      curl_easy_setopt(h, CURLOPT_SSLKEY, options_.key.c_str());
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    if (request.method == "HEAD") {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (request.method == "PUT") {
      curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(h, CURLOPT_READFUNCTION, supplyBody);
      curl_easy_setopt(h, CURLOPT_READDATA, request.body);
    } else if (request.method != "GET") {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
  }

  // Handles are pooled so that each keeps its connection between requests.
  CURL* acquire() {
    {
      std::lock_guard lock(mu_);
      if (!idle_.empty()) {
        CURL* h = idle_.back();
        idle_.pop_back();
        return h;
      }
    }
    return curl_easy_init();
  }

  void release(CURL* h, bool reusable) {
    {
      std::lock_guard lock(mu_);
      if (reusable && idle_.size() < static_cast<size_t>(options_.maxIdlePerHost)) {
        idle_.push_back(h);
        return;
      }
    }
    curl_easy_cleanup(h);
  }

  CurlTransportOptions options_;
  std::atomic<long long> timeoutMs_{0};
  std::mutex mu_;
  std::vector<CURL*> idle_;
};

}  // namespace

Result<std::unique_ptr<HttpTransport>> NewCurlTransport(const CurlTransportOptions& options) {
  if (!options.cert.empty() && !options.key.empty()) {
    if (Error err = checkClientCertificate(options.cert, options.key)) return err;
  }
  return std::unique_ptr<HttpTransport>(std::make_unique<CurlTransport>(options));
}

}  // namespace updagent::desync
