/*
 * Builds repeatable test data, cuts it into indexed chunks and serves the compressed chunks from
 * memory or over loopback HTTP. Data and chunk sizes come from seeded generators, so the same seed
 * gives the same input again. An index is made first; AddAll or ServeChunks then stores its chunks
 * under names made from their IDs. In the HTTP server one mutex guards the maps and answers shared
 * by the test thread and the request handlers.
 */
#include "test_support.h"

#include <httplib.h>
#include <stdlib.h>
#include <unistd.h>
#include <zstd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

namespace updagent::desync::testing {

// Fills eight bytes per draw, then spends one draw on each byte left over: n = 11 takes one draw
// for bytes 0 to 7 and three more for 8 to 10.
std::vector<uint8_t> RandomBytes(size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<uint8_t> out(n);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v = rng();
    std::memcpy(out.data() + i, &v, 8);
  }
  for (; i < n; ++i) out[i] = static_cast<uint8_t>(rng());
  return out;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  // Opening at the end makes tellg() the file size. A file that cannot be opened reads as an empty
  // vector.
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> out(f ? static_cast<size_t>(f.tellg()) : 0);
  f.seekg(0);
  f.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return out;
}

std::vector<uint8_t> Compress(std::span<const uint8_t> data, int level, bool checksum) {
  // The bound is zstd's worst case for this input size, so one call is enough; the buffer is cut
  // to the real length afterwards.
  std::vector<uint8_t> out(ZSTD_compressBound(data.size()));
  std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, checksum ? 1 : 0);
  size_t n = ZSTD_compress2(cctx.get(), out.data(), out.size(), data.data(), data.size());
  if (ZSTD_isError(n)) throw std::runtime_error("compress failed");
  out.resize(n);
  return out;
}

Index IndexOfSizes(const std::vector<uint8_t>& data, const std::vector<uint64_t>& sizes, uint64_t max) {
  Index index;
  index.Index = {{48, CaFormatIndex}, CaFormatSHA512_256, max / 4, max / 2, max};
  uint64_t start = 0;
  // Chunks lie back to back from offset 0: sizes {10, 20} give starts 0 and 10. The sizes must not
  // add up to more than the data, as subspan does not check its range.
  for (uint64_t size : sizes) {
    IndexChunk c{{}, start, size};
    c.ID = Digest(std::span(data).subspan(start, size));
    index.Chunks.push_back(c);
    start += size;
  }
  return index;
}

Index MakeIndex(const std::vector<uint8_t>& data, uint64_t min, uint64_t max, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<uint64_t> sizes;
  for (uint64_t left = data.size(); left > 0;) {
    // With min 16 and max 64 the remainder is 0 to 48, so sizes run from 16 to 64. The last chunk
    // takes what is left and may be shorter than min; empty data gives no chunks.
    uint64_t size = std::min(left, min + rng() % (max - min + 1));
    sizes.push_back(size);
    left -= size;
  }
  return IndexOfSizes(data, sizes, max);
}

std::span<const uint8_t> ChunkData(const std::vector<uint8_t>& data, const IndexChunk& c) {
  return std::span(data).subspan(c.Start, c.Size);
}

void MemoryStore::Put(const ChunkID& id, std::vector<uint8_t> object) {
  std::lock_guard lock(mu_);
  objects_[id.String()] = std::move(object);
}

void MemoryStore::AddAll(const std::vector<uint8_t>& data, const Index& index) {
  for (const IndexChunk& c : index.Chunks) Put(c.ID, Compress(ChunkData(data, c)));
}

Result<std::vector<uint8_t>> MemoryStore::GetChunk(const ChunkID& id) {
  // Counted before the lookup, so a miss is a fetch too. The counter is atomic because Fetches()
  // reads it without the mutex.
  ++fetches_;
  std::lock_guard lock(mu_);
  auto it = objects_.find(id.String());
  if (it == objects_.end()) return NoSuchObject(ChunkObjectName(id));
  return it->second;
}

bool MemoryStore::HasChunk(const ChunkID& id) {
  std::lock_guard lock(mu_);
  return objects_.count(id.String()) > 0;
}

struct ObjectServer::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex mu;
  std::condition_variable stopping;
  bool stopped = false;
  std::map<std::string, std::vector<uint8_t>> objects;
  std::map<std::string, int> statuses;
  std::map<std::string, int> requests;
  std::map<std::string, std::vector<uint8_t>> uploads;
  int uploadStatus = 200;
  std::string uploadBody;

  void get(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mu);
    ++requests[req.path];
    if (req.path.starts_with("/stall/")) {
      // Waiting gives up the mutex, so other requests and the test's own calls go on while this
      // one hangs.
      stopping.wait(lock, [&] { return stopped; });
      return;
    }
    if (auto s = statuses.find(req.path); s != statuses.end()) {
      res.status = s->second;
      return;
    }
    auto it = objects.find(req.path);
    if (it == objects.end()) {
      res.status = 404;
      return;
    }
    res.status = 200;
    res.set_content(std::string(it->second.begin(), it->second.end()), "application/octet-stream");
  }

  void put(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu);
    ++requests[req.path];
    // The body is kept whatever status is answered. It goes to a map of its own, so a later GET
    // does not find it.
    uploads[req.path] = std::vector<uint8_t>(req.body.begin(), req.body.end());
    res.status = uploadStatus;
    res.set_content(uploadBody, "text/plain");
  }
};

ObjectServer::ObjectServer() : impl_(std::make_unique<Impl>()) {
  impl_->server.Get(".*", [this](const httplib::Request& q, httplib::Response& r) { impl_->get(q, r); });
  impl_->server.Put(".*", [this](const httplib::Request& q, httplib::Response& r) { impl_->put(q, r); });
  // The port is known before the thread starts, and the constructor returns only once the server
  // runs, so a test can connect at once.
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ObjectServer::~ObjectServer() {
  {
    // Stalled handlers must be woken before the join, since the server thread waits for its
    // workers to finish. The inner scope frees the mutex first, because a woken handler has to
    // take it again to leave its wait.
    std::lock_guard lock(impl_->mu);
    impl_->stopped = true;
    impl_->stopping.notify_all();
  }
  impl_->server.stop();
  impl_->thread.join();
}

std::string ObjectServer::URL(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

void ObjectServer::Put(const std::string& path, std::vector<uint8_t> body) {
  std::lock_guard lock(impl_->mu);
  impl_->objects[path] = std::move(body);
}

void ObjectServer::SetStatus(const std::string& path, int status) {
  std::lock_guard lock(impl_->mu);
  impl_->statuses[path] = status;
}

void ObjectServer::SetUploadAnswer(int status, std::string body) {
  std::lock_guard lock(impl_->mu);
  impl_->uploadStatus = status;
  impl_->uploadBody = std::move(body);
}

std::vector<uint8_t> ObjectServer::Uploaded(const std::string& path) {
  std::lock_guard lock(impl_->mu);
  // A path without an upload gives an empty vector, the same as an upload with an empty body.
  return impl_->uploads[path];
}

int ObjectServer::Requests(const std::string& path) {
  std::lock_guard lock(impl_->mu);
  // GET and PUT requests share one count per path; a path not yet requested gives 0.
  return impl_->requests[path];
}

void ServeChunks(ObjectServer& server, const std::string& prefix, const std::vector<uint8_t>& data,
                 const Index& index) {
  // Prefix and object name are joined with nothing between them, so the prefix must bring any
  // slash it needs.
  for (const IndexChunk& c : index.Chunks) server.Put(prefix + ChunkObjectName(c.ID), Compress(ChunkData(data, c)));
}

}  // namespace updagent::desync::testing
