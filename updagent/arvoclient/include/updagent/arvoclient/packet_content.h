// A packet's bytes as the upload reads them: a known number of bytes pulled in
// pieces, so that a large packet is never held in memory whole.
// An instance is read by one upload at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "updagent/error.h"

namespace updagent::arvoclient {

class IPacketContent {
 public:
  virtual ~IPacketContent() = default;
  // The bytes left to read.
  virtual std::uint64_t Size() const = 0;
  // Fills up to `capacity` bytes; gives how many (0 only at the end).
  virtual Result<std::size_t> Read(char* buffer, std::size_t capacity) = 0;
};

// The unread rest of a caller's buffer; the buffer must outlive the content.
class BytesContent final : public IPacketContent {
 public:
  explicit BytesContent(std::string_view bytes) : rest_(bytes) {}
  std::uint64_t Size() const override { return rest_.size(); }
  Result<std::size_t> Read(char* buffer, std::size_t capacity) override;

 private:
  std::string_view rest_;
};

// A file's content from its start, its size taken at opening.
class FileContent final : public IPacketContent {
 public:
  static Result<std::unique_ptr<FileContent>> Open(const std::string& path);
  ~FileContent() override;
  FileContent(const FileContent&) = delete;
  FileContent& operator=(const FileContent&) = delete;

  std::uint64_t Size() const override { return left_; }
  Result<std::size_t> Read(char* buffer, std::size_t capacity) override;

 private:
  FileContent(std::string path, std::FILE* file, std::uint64_t size) : path_(std::move(path)), file_(file), left_(size) {}
  std::string path_;
  std::FILE* file_;
  std::uint64_t left_;
};

}  // namespace updagent::arvoclient
