// Remote chunk and index stores over HTTP or HTTPS.
//
// Safe for concurrent use once SetTimeout/SetErrorRetry (if used) are done.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "updagent/desync/http_transport.h"
#include "updagent/desync/store.h"

namespace updagent::desync {

class RemoteHTTPBase {
 public:
  // REQUIRES: location's scheme is http or https (checked by the factories).
  RemoteHTTPBase(std::string location, std::unique_ptr<HttpTransport> client);
  RemoteHTTPBase(const RemoteHTTPBase&) = delete;
  RemoteHTTPBase& operator=(const RemoteHTTPBase&) = delete;

  Result<std::vector<uint8_t>> GetObject(const std::string& name);
  Error StoreObject(const std::string& name, Reader& rdr);
  // A HEAD request: true exactly for status 200; any failure answers false.
  bool HasObject(const std::string& name);
  void SetTimeout(std::chrono::milliseconds timeout) { client_->SetTimeout(timeout); }
  void SetErrorRetry(int n) { errorRetry_ = n; }
  std::string String() const { return location_; }
  Error Close() { return {}; }
  // The object's URL: the name resolved against the location (RFC 3986).
  std::string ObjectURL(const std::string& name) const;

 private:
  Result<HttpResponse> send(const HttpRequest& request);

  std::string location_;
  std::unique_ptr<HttpTransport> client_;
  int errorRetry_ = 0;
};

Result<std::shared_ptr<RemoteHTTPBase>> NewRemoteHTTPStoreBase(
    const std::string& location, int n, const std::string& cert, const std::string& key,
    const std::optional<std::string>& proxyUrl, const TransportLimits& limits = {});
// Over a transport of the caller's (the service's shared HTTP client).
Result<std::shared_ptr<RemoteHTTPBase>> NewRemoteHTTPStoreBase(const std::string& location,
                                                               std::unique_ptr<HttpTransport> client);

class RemoteHTTP final : public Store {
 public:
  explicit RemoteHTTP(std::shared_ptr<RemoteHTTPBase> base) : base_(std::move(base)) {}
  Error Close() override { return base_->Close(); }
  Result<std::vector<uint8_t>> GetChunk(const ChunkID& id) override;
  bool HasChunk(const ChunkID& id) override;
  std::string String() const override { return base_->String(); }
  Error StoreChunk(const ChunkID& id, std::span<const uint8_t> b);
  RemoteHTTPBase& Base() { return *base_; }

 private:
  std::shared_ptr<RemoteHTTPBase> base_;
};

class RemoteHTTPIndex final : public IndexStore {
 public:
  explicit RemoteHTTPIndex(std::shared_ptr<RemoteHTTPBase> base) : base_(std::move(base)) {}
  Result<std::unique_ptr<Reader>> GetIndexReader(const std::string& name) override;
  Result<Index> GetIndex(const std::string& name) override;
  // Streams the index file as the PUT body, written by a task of its own.
  Error StoreIndex(const std::string& name, const Index& index) override;
  Error Close() override { return base_->Close(); }
  std::string String() const override { return base_->String(); }
  RemoteHTTPBase& Base() { return *base_; }

 private:
  std::shared_ptr<RemoteHTTPBase> base_;
};

Result<std::unique_ptr<RemoteHTTP>> NewRemoteHTTPStore(const std::string& location, int n,
                                                       const std::string& cert, const std::string& key,
                                                       const std::optional<std::string>& proxyUrl,
                                                       const TransportLimits& limits = {});
Result<std::unique_ptr<RemoteHTTPIndex>> NewRemoteHTTPIndexStore(
    const std::string& location, int n, const std::string& cert, const std::string& key,
    const std::optional<std::string>& proxyUrl, const TransportLimits& limits = {});

}  // namespace updagent::desync
