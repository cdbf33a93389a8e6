// Chunk and index stores: the abstract interfaces and the object naming
// shared by every store.
//
// Implementations are safe for concurrent use once constructed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "updagent/desync/chunk_id.h"
#include "updagent/desync/index.h"
#include "updagent/desync/io.h"
#include "updagent/error.h"

namespace updagent::desync {

// A chunk store: compressed chunk objects by id.
class Store {
 public:
  virtual ~Store() = default;
  virtual Error Close() = 0;
  // The stored (compressed) object, unchanged.
  virtual Result<std::vector<uint8_t>> GetChunk(const ChunkID& id) = 0;
  virtual bool HasChunk(const ChunkID& id) = 0;
  // The store's location, for messages.
  virtual std::string String() const = 0;
};

// A store of index files by name.
class IndexStore {
 public:
  virtual ~IndexStore() = default;
  virtual Result<std::unique_ptr<Reader>> GetIndexReader(const std::string& name) = 0;
  virtual Result<Index> GetIndex(const std::string& name) = 0;
  virtual Error StoreIndex(const std::string& name, const Index& index) = 0;
  virtual Error Close() = 0;
  virtual std::string String() const = 0;
};

// "object <name> missing from store", short name "NoSuchObject".
Error NoSuchObject(const std::string& location);
// The same, followed by " (<url>)": the URL that was requested for it.
Error NoSuchObject(const std::string& location, const std::string& url);

// "<first 4 hex digits>/<64 hex digits>.cacnk".
std::string ChunkObjectName(const ChunkID& id);

}  // namespace updagent::desync
