#include "updagent/desync/remote_http.h"

#include <thread>

#include "pipe.h"
#include "url.h"

namespace updagent::desync {

Error NoSuchObject(const std::string& location) {
  return Error("object " + location + " missing from store", "NoSuchObject");
}

Error NoSuchObject(const std::string& location, const std::string& url) {
  return Error(NoSuchObject(location).Text() + " (" + url + ")", "NoSuchObject");
}

std::string ChunkObjectName(const ChunkID& id) {
  std::string hex = id.String();
  return hex.substr(0, 4) + "/" + hex + ".cacnk";
}

RemoteHTTPBase::RemoteHTTPBase(std::string location, std::unique_ptr<HttpTransport> client)
    : location_(std::move(location)), client_(std::move(client)) {}

std::string RemoteHTTPBase::ObjectURL(const std::string& name) const {
  return URL::Parse(location_).Resolve(name).String();
}

// Sends the request, trying a transport failure again while attempts remain;
// the last failure is wrapped with the URL.
Result<HttpResponse> RemoteHTTPBase::send(const HttpRequest& request) {
  int attempts = std::max(errorRetry_, 1);
  Error last;
  for (int i = 0; i < attempts; ++i) {
    Result<HttpResponse> response = client_->Do(request);
    if (response.ok()) return response;
    last = response.error();
  }
  return Error::Wrap(request.url, last);
}

Result<std::vector<uint8_t>> RemoteHTTPBase::GetObject(const std::string& name) {
  const std::string url = ObjectURL(name);
  Result<HttpResponse> response = send({"GET", url, nullptr});
  if (!response.ok()) return response.error();
  if (response->status == 200) return std::move(response->body);
  if (response->status == 404) return NoSuchObject(name, url);
  return Error("unexpected status code " + std::to_string(response->status) + " from " + name);
}

Error RemoteHTTPBase::StoreObject(const std::string& name, Reader& rdr) {
  std::string url = ObjectURL(name);
  int attempts = std::max(errorRetry_, 1);
  Result<HttpResponse> response = Error();
  for (int i = 0; i < attempts; ++i) {
    response = client_->Do({"PUT", url, &rdr});
    if (response.ok()) break;
  }
  if (!response.ok()) return response.error();
  if (response->status != 200) return Error(std::string(response->body.begin(), response->body.end()));
  return {};
}

bool RemoteHTTPBase::HasObject(const std::string& name) {
  Result<HttpResponse> response = send({"HEAD", ObjectURL(name), nullptr});
  return response.ok() && response->status == 200;
}

namespace {

Error checkScheme(const std::string& location) {
  std::string scheme = URL::Parse(location).scheme;
  if (scheme != "http" && scheme != "https") {
    return Error("unsupported scheme " + scheme + ", expected http or https");
  }
  return {};
}

}  // namespace

Result<std::shared_ptr<RemoteHTTPBase>> NewRemoteHTTPStoreBase(const std::string& location,
                                                               std::unique_ptr<HttpTransport> client) {
  if (Error err = checkScheme(location)) return err;
  return std::make_shared<RemoteHTTPBase>(location, std::move(client));
}

Result<std::shared_ptr<RemoteHTTPBase>> NewRemoteHTTPStoreBase(
    const std::string& location, int n, const std::string& cert, const std::string& key,
    const std::optional<std::string>& proxyUrl, const TransportLimits& limits) {
  if (Error err = checkScheme(location)) return err;
  CurlTransportOptions options{n, proxyUrl, cert, key, limits};
  Result<std::unique_ptr<HttpTransport>> client = NewCurlTransport(options);
  if (!client.ok()) return client.error();
  return std::make_shared<RemoteHTTPBase>(location, std::move(*client));
}

Result<std::vector<uint8_t>> RemoteHTTP::GetChunk(const ChunkID& id) {
  return base_->GetObject(ChunkObjectName(id));
}

bool RemoteHTTP::HasChunk(const ChunkID& id) { return base_->HasObject(ChunkObjectName(id)); }

Error RemoteHTTP::StoreChunk(const ChunkID& id, std::span<const uint8_t> b) {
  MemoryReader body(std::vector<uint8_t>(b.begin(), b.end()));
  return base_->StoreObject(ChunkObjectName(id), body);
}

Result<std::unique_ptr<Reader>> RemoteHTTPIndex::GetIndexReader(const std::string& name) {
  Result<std::vector<uint8_t>> bytes = base_->GetObject(name);
  if (!bytes.ok()) return bytes.error();
  return std::unique_ptr<Reader>(std::make_unique<MemoryReader>(std::move(*bytes)));
}

Result<Index> RemoteHTTPIndex::GetIndex(const std::string& name) {
  Result<std::unique_ptr<Reader>> reader = GetIndexReader(name);
  if (!reader.ok()) return reader.error();
  return IndexFromReader(**reader);
}

Error RemoteHTTPIndex::StoreIndex(const std::string& name, const Index& index) {
  Pipe pipe;
  std::jthread writer([&] {
    WriteTo(index, pipe.WriteEnd());  // a failure only ends the stream early
    pipe.CloseWrite();
  });
  Error err = base_->StoreObject(name, pipe.ReadEnd());
  pipe.CloseRead();  // lets the writer finish if the request stopped reading
  return err;
}

template <class Store>
static Result<std::unique_ptr<Store>> newRemote(const std::string& location, int n, const std::string& cert,
                                                const std::string& key,
                                                const std::optional<std::string>& proxyUrl,
                                                const TransportLimits& limits) {
  Result<std::shared_ptr<RemoteHTTPBase>> base = NewRemoteHTTPStoreBase(location, n, cert, key, proxyUrl, limits);
  if (!base.ok()) return base.error();
  return std::make_unique<Store>(std::move(*base));
}

Result<std::unique_ptr<RemoteHTTP>> NewRemoteHTTPStore(const std::string& location, int n,
                                                       const std::string& cert, const std::string& key,
                                                       const std::optional<std::string>& proxyUrl,
                                                       const TransportLimits& limits) {
  return newRemote<RemoteHTTP>(location, n, cert, key, proxyUrl, limits);
}

Result<std::unique_ptr<RemoteHTTPIndex>> NewRemoteHTTPIndexStore(
    const std::string& location, int n, const std::string& cert, const std::string& key,
    const std::optional<std::string>& proxyUrl, const TransportLimits& limits) {
  return newRemote<RemoteHTTPIndex>(location, n, cert, key, proxyUrl, limits);
}

}  // namespace updagent::desync
