#include "null_chunk_seed.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace updagent::desync {

NullChunk NewNullChunk(uint64_t size) {
  NullChunk c{std::vector<uint8_t>(size), {}};
  c.ID = Digest(c.Data);
  return c;
}

Result<std::unique_ptr<NullChunkSeed>> newNullChunkSeed(const std::string& dstFile, uint64_t, uint64_t max) {
  size_t slash = dstFile.rfind('/');
  std::string dir = slash == std::string::npos ? "." : dstFile.substr(0, slash == 0 ? 1 : slash);
  std::string path = dir + (dir.ends_with("/") ? "" : "/") + ".tmp-blockXXXXXX";
  int fd = ::mkstemp(path.data());
  if (fd < 0) return OSError("open", path, errno);
  ::close(fd);
  Result<File> f = File::Open(path, O_RDWR);
  if (!f.ok()) {
    ::unlink(path.c_str());
    return f.error();
  }
  return std::make_unique<NullChunkSeed>(NewNullChunk(max).ID, std::move(*f), path);
}

Error NullChunkSeed::close() {
  if (blockPath_.empty()) return {};
  blockfile_.Close();
  std::string path = std::move(blockPath_);
  blockPath_.clear();
  if (::unlink(path.c_str()) != 0) return OSError("remove", path, errno);
  return {};
}

SeedMatch NullChunkSeed::LongestMatchWith(std::span<const IndexChunk> chunks) {
  size_t n = 0;
  while (n < chunks.size() && chunks[n].ID == id_) ++n;
  if (n == 0) return {};
  return {n, std::make_shared<NullChunkSection>(chunks[0].Start, chunks[n - 1].Start + chunks[n - 1].Size)};
}

SegmentWrite NullChunkSection::WriteInto(const File& dst, uint64_t offset, uint64_t length, uint64_t, bool isBlank) {
  if (length != Size()) {
    return {0, 0, Error("unable to copy " + std::to_string(length) + " bytes to " + dst.Name() + " : wrong size")};
  }
  if (isBlank) return {};  // the extended target already reads as zeros
  static const std::vector<uint8_t> zeros(65536);
  uint64_t done = 0;
  while (done < length) {
    uint64_t n = std::min<uint64_t>(length - done, zeros.size());
    if (Error err = dst.WriteAt(std::span(zeros).first(n), offset + done)) return {done, 0, err};
    done += n;
  }
  return {done, 0, {}};
}

}  // namespace updagent::desync
