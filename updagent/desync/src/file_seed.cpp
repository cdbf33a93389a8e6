#include "file_seed.h"

#include <algorithm>


namespace updagent::desync {
namespace {

// Seed data moves through a per-thread window; a segment that fits in one is
// read once, checked and written from memory.
constexpr uint64_t kWindow = 4 << 20;

std::vector<uint8_t>& scratch(uint64_t size) {
  thread_local std::vector<uint8_t> buf;
  if (buf.size() < size) buf.resize(size);
  return buf;
}

}  // namespace

SeedRun longestRun(std::span<const IndexChunk> wanted, std::span<const IndexChunk> have,
               const std::vector<size_t>& positions, size_t limit) {
  SeedRun best;
  limit = std::min(limit, have.size());
  for (size_t p : positions) {
    size_t n = 0;
    while (n < wanted.size() && p + n < limit && wanted[n].ID == have[p + n].ID) ++n;
    if (n > best.length) best = {p, n};
  }
  return best;
}

FileSeed::FileSeed(std::string srcFile, Index index) : srcFile_(std::move(srcFile)), index_(std::move(index)) {
  for (size_t i = 0; i < index_.Chunks.size(); ++i) pos_[index_.Chunks[i].ID].push_back(i);
}

SeedMatch FileSeed::LongestMatchWith(std::span<const IndexChunk> chunks) {
  if (chunks.empty() || index_.Chunks.empty()) return {};
  auto it = pos_.find(chunks.front().ID);
  if (it == pos_.end()) return {};
  SeedRun run = longestRun(chunks, index_.Chunks, it->second, index_.Chunks.size());
  if (run.length == 0) return {};
  auto segment = std::make_shared<FileSeedSegment>(
      srcFile_, std::span(index_.Chunks).subspan(run.position, run.length), true);
  return {run.length, std::move(segment)};
}

Result<std::shared_ptr<Seed>> NewIndexSeed(const std::string&, const std::string& srcFile, const Index& index) {
  return std::shared_ptr<Seed>(std::make_shared<FileSeed>(srcFile, index));
}

uint64_t FileSeedSegment::Size() const {
  if (chunks_.empty()) return 0;
  return chunks_.back().Start + chunks_.back().Size - chunks_.front().Start;
}

SegmentWrite FileSeedSegment::WriteInto(const File& dst, uint64_t offset, uint64_t length, uint64_t, bool) {
  if (length != Size()) {
    return {0, 0, Error("unable to copy " + std::to_string(length) + " bytes from " + file_ + " to " +
                        dst.Name() + " : wrong size")};
  }
  Result<File> src = File::Open(file_, O_RDONLY);
  if (!src.ok()) return {0, 0, src.error()};
  bool copied = false;
  if (needValidation_) {
    if (Error err = validateAndCopy(*src, dst, offset, &copied)) return {0, 0, err};
  }
  if (!copied) {
    if (Error err = copy(*src, dst, offset, length)) return {0, 0, err};
  }
  return {length, 0, {}};
}

// Checks every chunk's digest in the file before anything reaches the
// target, a window of chunks per read. A segment within one window is
// written from the checked bytes.
Error FileSeedSegment::validateAndCopy(const File& src, const File& dst, uint64_t offset, bool* copied) {
  size_t i = 0;
  bool wholeSegmentInWindow = true;
  std::vector<uint8_t>* window = nullptr;
  while (i < chunks_.size()) {
    size_t j = i;
    uint64_t bytes = 0;
    while (j < chunks_.size() && (j == i || bytes + chunks_[j].Size <= kWindow)) bytes += chunks_[j++].Size;
    if (i > 0 || j < chunks_.size()) wholeSegmentInWindow = false;
    window = &scratch(bytes);
    if (Error err = src.ReadAt(std::span(*window).first(bytes), chunks_[i].Start)) {
      // A short file: find which comes first, a changed chunk or the end.
      return err.ShortName() == "EOF" ? validateOneByOne(src, i, j) : err;
    }
    for (uint64_t at = 0; i < j; at += chunks_[i++].Size) {
      if (Error err = checkDigest(std::span(*window).subspan(at, chunks_[i].Size), chunks_[i])) return err;
    }
  }
  if (wholeSegmentInWindow && window) {
    *copied = true;
    return dst.WriteAt(std::span(*window).first(Size()), offset);
  }
  return {};
}

Error FileSeedSegment::validateOneByOne(const File& src, size_t first, size_t end) {
  for (size_t i = first; i < end; ++i) {
    std::vector<uint8_t>& buf = scratch(chunks_[i].Size);
    std::span<uint8_t> chunk = std::span(buf).first(chunks_[i].Size);
    if (Error err = src.ReadAt(chunk, chunks_[i].Start)) {
      return Error::Wrap("reading seed " + file_ + " at offset " + std::to_string(chunks_[i].Start), err,
                         err.ShortName());
    }
    if (Error err = checkDigest(chunk, chunks_[i])) return err;
  }
  return {};
}

Error FileSeedSegment::checkDigest(std::span<const uint8_t> data, const IndexChunk& chunk) const {
  if (Digest(data) != chunk.ID) return Error("seed index for " + file_ + " doesn't match its data");
  return {};
}

Error FileSeedSegment::copy(const File& src, const File& dst, uint64_t offset, uint64_t length) {
  std::vector<uint8_t>& buf = scratch(std::min(length, kWindow));
  uint64_t from = chunks_.empty() ? 0 : chunks_.front().Start;
  for (uint64_t done = 0; done < length;) {
    uint64_t n = std::min<uint64_t>(length - done, kWindow);
    std::span<uint8_t> block = std::span(buf).first(n);
    if (Error err = src.ReadAt(block, from + done)) return err.ShortName() == "EOF" ? ErrUnexpectedEOF() : err;
    if (Error err = dst.WriteAt(block, offset + done)) return err;
    done += n;
  }
  return {};
}

}  // namespace updagent::desync
