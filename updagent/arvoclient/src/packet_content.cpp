#include "updagent/arvoclient/packet_content.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace updagent::arvoclient {

Result<std::size_t> BytesContent::Read(char* buffer, std::size_t capacity) {
  std::size_t n = std::min(capacity, rest_.size());
  std::memcpy(buffer, rest_.data(), n);
  rest_.remove_prefix(n);
  return n;
}

Result<std::unique_ptr<FileContent>> FileContent::Open(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return Error("open " + path + ": " + std::strerror(errno));
  struct stat info {};
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
    std::fclose(file);
    return Error("open " + path + ": not a regular file");
  }
  return std::unique_ptr<FileContent>(new FileContent(path, file, static_cast<std::uint64_t>(info.st_size)));
}

FileContent::~FileContent() { std::fclose(file_); }

Result<std::size_t> FileContent::Read(char* buffer, std::size_t capacity) {
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left_));
  if (want == 0) return std::size_t{0};
  std::size_t n = std::fread(buffer, 1, want, file_);
  if (n == 0) {
    if (std::ferror(file_)) return Error("read " + path_ + ": " + std::strerror(errno));
    return Error("read " + path_ + ": file shorter than when it was opened");
  }
  left_ -= n;
  return n;
}

}  // namespace updagent::arvoclient
