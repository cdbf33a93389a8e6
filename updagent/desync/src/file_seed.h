// Segments that copy a run of chunks from a file (an index seed's data file,
// or the target itself), and the longest-run search the two seeds share.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "updagent/desync/seed.h"

namespace updagent::desync {

class FileSeedSegment final : public SeedSegment {
 public:
  // REQUIRES: `chunks` (consecutive chunks of the file's index) outlive the segment.
  FileSeedSegment(std::string file, std::span<const IndexChunk> chunks, bool needValidation)
      : file_(std::move(file)), chunks_(chunks), needValidation_(needValidation) {}
  uint64_t Size() const override;
  SegmentWrite WriteInto(const File& dst, uint64_t offset, uint64_t length, uint64_t blocksize,
                         bool isBlank) override;

 private:
  Error validateAndCopy(const File& src, const File& dst, uint64_t offset, bool* copied);
  Error validateOneByOne(const File& src, size_t first, size_t end);
  Error checkDigest(std::span<const uint8_t> data, const IndexChunk& chunk) const;
  Error copy(const File& src, const File& dst, uint64_t offset, uint64_t length);

  std::string file_;
  std::span<const IndexChunk> chunks_;
  bool needValidation_;
};

// The best run of `wanted` in `have`, starting at one of `positions` and
// ending before `limit`: longest in chunks, the lowest position on a tie.
struct SeedRun {
  size_t position = 0;
  size_t length = 0;
};
SeedRun longestRun(std::span<const IndexChunk> wanted, std::span<const IndexChunk> have,
               const std::vector<size_t>& positions, size_t limit);

}  // namespace updagent::desync
