// Fixtures for the chunk store tests: temporary folders, generated data and
// indexes, an in-memory chunk store and a loopback HTTP chunk server.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/testsupport.h"
#include "updagent/desync/index.h"
#include "updagent/desync/store.h"

namespace updagent::desync::testing {

class TempDir {
 public:
  TempDir() : path_(dir_.path().string()) {}
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  platform::testsupport::TempDir dir_;
  std::string path_;
};

std::vector<uint8_t> RandomBytes(size_t n, uint64_t seed);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);
// zstd frame; with a content checksum, as the zstd tool writes it by default.
std::vector<uint8_t> Compress(std::span<const uint8_t> data, int level = 1, bool checksum = false);

// Splits data into chunks of pseudo-random sizes in [min, max].
Index MakeIndex(const std::vector<uint8_t>& data, uint64_t min, uint64_t max, uint64_t seed);
// An index over chunks of the given sizes.
Index IndexOfSizes(const std::vector<uint8_t>& data, const std::vector<uint64_t>& sizes, uint64_t max);
std::span<const uint8_t> ChunkData(const std::vector<uint8_t>& data, const IndexChunk& c);

// Chunk objects in memory; counts fetches.
class MemoryStore final : public Store {
 public:
  void Put(const ChunkID& id, std::vector<uint8_t> object);
  // Stores every chunk of the index, compressed.
  void AddAll(const std::vector<uint8_t>& data, const Index& index);
  Error Close() override { return {}; }
  Result<std::vector<uint8_t>> GetChunk(const ChunkID& id) override;
  bool HasChunk(const ChunkID& id) override;
  std::string String() const override { return "memory"; }
  int Fetches() const { return fetches_; }

 private:
  std::mutex mu_;
  std::map<std::string, std::vector<uint8_t>> objects_;
  std::atomic<int> fetches_{0};
};

// A loopback HTTP server of objects by path. Paths under /stall/ answer only
// when the server stops; a status set for a path replaces the answer.
class ObjectServer {
 public:
  ObjectServer();
  ~ObjectServer();
  ObjectServer(const ObjectServer&) = delete;
  ObjectServer& operator=(const ObjectServer&) = delete;

  std::string URL(const std::string& path = "/") const;
  void Put(const std::string& path, std::vector<uint8_t> body);
  void SetStatus(const std::string& path, int status);
  // Status and body for uploads (default 200, empty body).
  void SetUploadAnswer(int status, std::string body);
  std::vector<uint8_t> Uploaded(const std::string& path);
  int Requests(const std::string& path);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A chunk store's object tree on the server: every chunk at its object name.
void ServeChunks(ObjectServer& server, const std::string& prefix, const std::vector<uint8_t>& data,
                 const Index& index);

}  // namespace updagent::desync::testing
