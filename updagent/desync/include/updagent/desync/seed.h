// Seeds: local sources of chunk data that spare a download. A seed answers
// which leading run of the wanted chunks it can supply, as a segment that
// writes itself into the target.
//
// LongestMatchWith runs on the assembly's dispatching thread; WriteInto on
// the download threads, several at once. Index seeds never change after
// construction.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "updagent/desync/file.h"
#include "updagent/desync/index.h"

namespace updagent::desync {

// A run of the new file's chunks, positions first..last (both included).
struct IndexSegment {
  const Index* index = nullptr;
  size_t first = 0;
  size_t last = 0;

  std::span<const IndexChunk> Chunks() const {
    return std::span(index->Chunks).subspan(first, last - first + 1);
  }
  uint64_t Start() const { return index->Chunks[first].Start; }
  uint64_t End() const { return index->Chunks[last].Start + index->Chunks[last].Size; }
  uint64_t LengthBytes() const { return End() - Start(); }
  size_t LengthChunks() const { return last - first + 1; }
};

struct SegmentWrite {
  uint64_t copied = 0;
  uint64_t cloned = 0;
  Error err;
};

class SeedSegment {
 public:
  virtual ~SeedSegment() = default;
  virtual uint64_t Size() const = 0;
  // Writes the run into dst at offset. REQUIRES: length == Size(). isBlank
  // says the target held only zeros where nothing was written yet.
  virtual SegmentWrite WriteInto(const File& dst, uint64_t offset, uint64_t length, uint64_t blocksize,
                                 bool isBlank) = 0;
};

struct SeedMatch {
  size_t count = 0;  // leading chunks the seed can supply
  std::shared_ptr<SeedSegment> segment;
};

class Seed {
 public:
  virtual ~Seed() = default;
  // `chunks` are the chunks still to be placed, from the current position.
  virtual SeedMatch LongestMatchWith(std::span<const IndexChunk> chunks) = 0;
};

// An index seed: a file whose chunk index is known. Every segment it hands
// out checks its chunks in the file before copying them.
class FileSeed final : public Seed {
 public:
  FileSeed(std::string srcFile, Index index);
  SeedMatch LongestMatchWith(std::span<const IndexChunk> chunks) override;

 private:
  std::string srcFile_;
  Index index_;
  std::unordered_map<ChunkID, std::vector<size_t>, ChunkIDHash> pos_;
};

// dstFile takes no part; the error is always nil.
Result<std::shared_ptr<Seed>> NewIndexSeed(const std::string& dstFile, const std::string& srcFile,
                                           const Index& index);

}  // namespace updagent::desync
